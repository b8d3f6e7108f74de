/*
 * Turns the columns of an on-screen grid into a printable listing. Imprime drives the work: it
 * builds a report, lets CriaRelatorio walk the grid and call AdicionaColuna per column, sets the
 * title and PDF name, fetches the rows and opens the preview. A column is a pair of items, a
 * caption in columnHeader and a field in detail, which share left, width and alignment. The two
 * lists must stay the same length.
 */
#include "framework/TF_Listagem5.h"

#include "db/Query.h"
#include "db/RowStore.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/ProgressWindow.h"

#include <memory>
#include <optional>

namespace {

constexpr int kFooterShift = 328;  // footer items' move when the page turns to landscape

// Gives no value when the field is unknown or its index lies outside the row store. Comparing that
// empty result with a type is false, so such a column ends up left-aligned.
std::optional<db::FieldType> fieldType(db::Query* query, const QString& field)
{
    const int col = query->fieldIndex(field);
    if (col < 0 || col >= query->rows().columnCount())
        return std::nullopt;
    return query->rows().column(col).type;
}

} // namespace

// The base constructor has already filled the header and footer, so this one only adjusts them.
// Items are looked up by name and used without a null check, so the names must match those given
// in the base.
TF_Listagem5::TF_Listagem5(QObject* parent) : TF_Relatorio_Default5(parent)
{
    pageHeader.height = 66;
    QRImage1().height = 61;
    ui::ReportItem& title = QRLabel1();
    title.top = 40;
    pageHeader.item(QStringLiteral("QRShape2"))->enabled = false;

    columnHeader.name = QStringLiteral("ColumnHeaderBand1");
    columnHeader.height = 20;
    columnHeader.background = QColor(192, 192, 192);
    detail.name = QStringLiteral("DetailBand1");
    detail.height = 17;
    detail.background = Qt::white;

    pageFooter.item(QStringLiteral("ShapeRodape"))->enabled = false;
    // Works on a copy, which then goes in front of the other footer items. The copy inherits
    // enabled = false from the line above, hence the explicit true below.
    ui::ReportItem line = *pageFooter.item(QStringLiteral("ShapeRodape"));
    line.name = QStringLiteral("QRShape1");
    line.top = 0;
    line.enabled = true;
    pageFooter.items.insert(pageFooter.items.begin(), line);
    // Lines keep their own top, and the texts move up to 4, just below the new line at 0.
    for (ui::ReportItem& item : pageFooter.items) {
        if (item.kind != ui::ReportItem::Kind::Line)
            item.top = 4;
    }
    pageFooter.item(QStringLiteral("QRLabel4"))->left = 0;
    pageFooter.item(QStringLiteral("QRLabel5"))->left = 393;
    pageFooter.item(QStringLiteral("QRSysData1"))->left = 451;
    pageFooter.item(QStringLiteral("QRLabel6"))->left = 624;
}

TF_Listagem5::~TF_Listagem5() = default;

// Both items are added first and the fit is tested afterwards, so a column that does not fit has
// to be taken out of both bands again.
bool TF_Listagem5::AdicionaColuna(const QString& caption, int width, const QString& field, bool alignRight)
{
    const Qt::Alignment alignment = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    ui::ReportItem label;
    label.name = QStringLiteral("QRLabel_%1").arg(columnHeader.items.size() + 1);
    label.left = columnHeader.nextLeft();
    label.top = 2;
    label.autoSize = false;
    label.text = caption;
    label.width = width;
    label.font.setBold(true);
    label.alignment = alignment;
    label.transparent = true;
    columnHeader.items.push_back(label);

    ui::ReportItem value;
    value.name = QStringLiteral("QRDBText_%1").arg(detail.items.size() + 1);
    value.kind = ui::ReportItem::Kind::Field;
    value.autoSize = false;
    value.field = field;
    value.width = label.width;
    value.left = label.left;
    value.alignment = alignment;
    value.height = 15;
    value.top = 1;
    detail.items.push_back(value);

    // The orientation test lets the footer shift happen once: QRLabel5, for example, goes from 393
    // to 721 and stays there for later columns. The page remains landscape even if the column that
    // caused the turn is dropped below.
    if (value.right() > bandWidth() && orientation() == Orientation::Portrait) {
        setOrientation(Orientation::Landscape);
        for (const char* name : {"QRLabel5", "QRSysData1", "QRLabel6", "QRSysData2"})
            pageFooter.item(QLatin1String(name))->left += kFooterShift;
    }
    // The band width is read again because the turn above may have changed it.
    if (value.right() > bandWidth()) {
        columnHeader.items.pop_back();
        detail.items.pop_back();
        return false;
    }
    return true;
}

// Without a grid or a query the data set is cleared and no column is added. A false result from
// AdicionaColuna is ignored, so the loop goes on to the next column.
void TF_Listagem5::CriaRelatorio(ui::DataGrid* grid)
{
    db::Query* query = grid != nullptr ? grid->query() : nullptr;
    setDataSet(query);
    if (query == nullptr)
        return;
    for (int i = 0; i < grid->columnCount(); ++i) {
        const QString field = grid->columnFieldName(i);
        const bool number = fieldType(query, field) == db::FieldType::Float;
        AdicionaColuna(grid->columnTitle(i), grid->columnWidth(i), field, number);
    }
}

void TF_Listagem5::CriaRelatorio(ui::GridView* view, bool banded)
{
    db::Query* query = view != nullptr ? view->query() : nullptr;
    setDataSet(query);
    if (query == nullptr)
        return;
    for (int i = 0; i < view->columnCount(); ++i) {
        const ui::GridColumn* column = view->column(i);
        // Hidden columns are left out of banded views only; a table view lists them too.
        if (banded && !column->isVisible())
            continue;
        const std::optional<db::FieldType> type = fieldType(query, column->fieldName());
        // Text and date columns are right-aligned here, whereas the plain grid version
        // right-aligns Float alone.
        const bool right = type == db::FieldType::Float || type == db::FieldType::Text
                           || type == db::FieldType::DateTime;
        AdicionaColuna(column->caption(), column->width(), column->fieldName(), right);
    }
}

QStringList TF_Listagem5::captions() const
{
    QStringList result;
    for (const ui::ReportItem& item : columnHeader.items)
        result << item.text;
    return result;
}

void TF_Listagem5::Imprime(TF_EntryGrid5& screen, const TF_EntryGrid5::ListingRequest& request)
{
    // The unique_ptr frees the report on every way out, so preview must not return while the
    // report is still in use.
    auto report = std::make_unique<TF_Listagem5>();
    switch (request.kind) {
    case TF_EntryGrid5::ListingRequest::Kind::PlainGrid:
        report->CriaRelatorio(request.grid);
        break;
    case TF_EntryGrid5::ListingRequest::Kind::TableView:
        report->CriaRelatorio(request.view, false);
        break;
    case TF_EntryGrid5::ListingRequest::Kind::BandedView:
        report->CriaRelatorio(request.view, true);
        break;
    }
    report->QRLabel1().text = request.title;
    // A file name from the title, without what a folder name or a shell would read.
    QString name;
    // Accented letters are kept, and dots become underscores as well. "Vendas 01/02" gives "Vendas
    // 01_02.pdf", and a blank title falls back to "Listagem.pdf".
    for (const QChar ch : request.title.trimmed())
        name += ch.isLetterOrNumber() || ch == QLatin1Char(' ') || ch == QLatin1Char('-') ? ch : QLatin1Char('_');
    report->setPdfFileName((name.isEmpty() ? QStringLiteral("Listagem") : name) + QStringLiteral(".pdf"));
    // Every row is read first (progress and Cancel), so painting pages never touches the database.
    db::Query* rows = report->dataSet();
    // With no data set there is nothing to fetch and the preview still opens. When fetching
    // returns false, the listing is abandoned without a preview.
    if (rows != nullptr && !ui::fetchAllRows(*rows, &screen, request.title))
        return;
    report->preview(&screen);
}
