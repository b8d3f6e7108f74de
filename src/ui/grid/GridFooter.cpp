/*
 * Computes and paints the summary row below the grid. Items are only stored when added; in
 * all-rows mode their totals are taken together on the first read after invalidate() and kept in
 * m_sums until the next one. In load-on-demand mode value() skips the sums and returns what
 * setValue() stored. Painting goes from text() through value(), so a repaint is what usually
 * triggers the summing.
 */
#include "ui/grid/GridFooter.h"

#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"
#include "db/Format.h"
#include "db/RowStore.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QPainter>

#include <map>

namespace ui {

GridFooter::GridFooter(GridView* view, GridModel* model)
    : QWidget(view)
    , m_view(view)
    , m_model(model)
{
    setObjectName(QStringLiteral("GridFooter"));
    setAutoFillBackground(false);
    ui::connect(model, &QAbstractItemModel::rowsInserted, this, [this] { invalidate(); });
    ui::connect(model, &GridModel::valuesChanged, this, [this] { invalidate(); });
}

int GridFooter::addItem(int column, SummaryKind kind, const QString& fieldName, const QString& format)
{
    Item item;
    item.column = column;
    item.kind = kind;
    item.fieldName = fieldName;
    item.format = format;
    m_items.push_back(item);
    invalidate();
    // The index stays valid until clearItems(), as items are only appended.
    return static_cast<int>(m_items.size()) - 1;
}

void GridFooter::clearItems()
{
    m_items.clear();
    invalidate();
}

int GridFooter::itemCount() const
{
    return static_cast<int>(m_items.size());
}

int GridFooter::itemColumn(int item) const
{
    return item >= 0 && item < itemCount() ? m_items[static_cast<std::size_t>(item)].column : -1;
}

void GridFooter::setValue(int item, const QVariant& value)
{
    if (item < 0 || item >= itemCount())
        return;
    // Kept apart from the sums, so a change of data mode does not lose it.
    m_items[static_cast<std::size_t>(item)].external = value;
    update();
}

void GridFooter::invalidate()
{
    m_dirty = true;
    update();
}

QVariant GridFooter::value(int item) const
{
    if (item < 0 || item >= itemCount())
        return {};
    if (m_model->dataMode() != DataMode::AllRows)
        return m_items[static_cast<std::size_t>(item)].external;
    // The size test keeps the index below within m_sums even if the item list has changed.
    if (m_dirty || m_sums.size() != m_items.size())
        sum();
    return m_sums[static_cast<std::size_t>(item)];
}

void GridFooter::sum() const
{
    m_sums.assign(m_items.size(), QVariant());
    const db::RowStore* store = m_model->rowStore();
    const int rows = m_model->rowCount();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& it = m_items[i];
        const int fi = m_model->fieldIndex(it.fieldName);
        const bool valid = store && fi >= 0 && fi < store->columnCount();
        double total = 0;
        // A count without a usable field, whether the name is empty or unknown, takes all rows
        // held.
        if (it.kind == SummaryKind::Count && !valid) {
            total = rows;
        } else if (valid) {
            // Text and blob fields add nothing to a sum, which then stays 0.
            const bool number = store->column(fi).type != db::FieldType::Text
                && store->column(fi).type != db::FieldType::Blob;
            for (int v = 0; v < rows; ++v) {
                // Going through the view's rows leaves filtered-out rows out of the total.
                const int s = m_model->sourceRow(v);
                if (store->isNull(s, fi))
                    continue;
                // For the values 10, null and 5, Sum gives 15 and Count gives 2; a Count without a
                // field gives 3.
                if (it.kind == SummaryKind::Count)
                    total += 1;
                else if (number)
                    total += store->number(s, fi);
            }
        }
        // A total is stored even when nothing was added, so a sum over no rows reads 0 rather than
        // empty.
        m_sums[i] = total;
    }
    m_dirty = false;
}

QString GridFooter::text(int item) const
{
    const QVariant v = value(item);
    if (!v.isValid() || v.isNull())
        return {};
    bool ok = false;
    const double number = v.toDouble(&ok);
    // A value set from outside may be plain text, which is shown without the number pattern.
    if (!ok)
        return v.toString();
    return db::formatFloat(m_items[static_cast<std::size_t>(item)].format, number);
}

int GridFooter::preferredHeight() const
{
    // With a font height of 16 this gives 24; paintEvent() leaves 2 pixels above and below, so the
    // cell is 20 high.
    return fontMetrics().height() + 8;
}

void GridFooter::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    guard(this, [&] {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);

        // Items under the same column share its cell.
        std::map<int, QStringList> texts;
        for (int i = 0; i < itemCount(); ++i) {
            const QString shown = text(i);
            if (!shown.isEmpty())
                texts[itemColumn(i)] << shown;
        }
        const QHeaderView* header = m_view->horizontalHeader();
        p.setPen(palette().color(QPalette::ButtonText));
        for (const auto& [column, list] : texts) {
            // Items under a hidden or unknown column are not drawn, though value() still answers
            // for them.
            if (column < 0 || column >= m_view->columnCount() || header->isSectionHidden(column))
                continue;
            // The viewport position already includes the horizontal scroll, which keeps the cell
            // under its column.
            const int x = header->sectionViewportPosition(column);
            const int w = header->sectionSize(column);
            const QRect cell(x + 1, 2, w - 2, height() - 4);
            p.setPen(palette().color(QPalette::Mid));
            // drawRect() draws its right and bottom lines one pixel beyond the size, hence the
            // reduction.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::ButtonText));
            Qt::Alignment align = m_view->column(column)->alignment();
            if (!align)
                align = Qt::AlignRight;
            // Only the horizontal part of the column's alignment is used; the text is centred
            // vertically in any case.
            align = (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            p.drawText(cell.adjusted(3, 0, -3, 0), int(align), list.join(QLatin1Char(' ')));
        }
    });
}

} // namespace ui
