#include "ui/grid/GridFooter.h"

#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QPainter>

#include <map>

namespace ui {

GridFooter::GridFooter(GridView* view)
    : QWidget(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("GridFooter"));
    setAutoFillBackground(false);
}

int GridFooter::preferredHeight() const
{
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
        for (int i = 0; i < m_view->footerItemCount(); ++i) {
            const QString text = m_view->footerText(i);
            if (!text.isEmpty())
                texts[m_view->footerItemColumn(i)] << text;
        }
        const QHeaderView* header = m_view->horizontalHeader();
        p.setPen(palette().color(QPalette::ButtonText));
        for (const auto& [column, list] : texts) {
            if (column < 0 || column >= m_view->columnCount() || header->isSectionHidden(column))
                continue;
            const int x = header->sectionViewportPosition(column);
            const int w = header->sectionSize(column);
            const QRect cell(x + 1, 2, w - 2, height() - 4);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::ButtonText));
            Qt::Alignment align = m_view->column(column)->alignment();
            if (!align)
                align = Qt::AlignRight;
            align = (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            p.drawText(cell.adjusted(3, 0, -3, 0), int(align), list.join(QLatin1Char(' ')));
        }
    });
}

} // namespace ui
