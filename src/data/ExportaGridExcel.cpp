#include "data/ExportaGridExcel.h"

#include "data/BiffWriter.h"
#include "data/SheetSource.h"
#include "data/XlsxWriter.h"
#include "db/Format.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "db/Value.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"
#include "ui/ReplacingFile.h"
#include "ui/SaveFileDialog.h"

#include <QFontMetricsF>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Thrown out of a writer when the user cancels: the writers then leave no file behind.
struct ExportCancelled {};

constexpr int kXlsMaxRows = 65535;

// Reads the grid's held rows and visible columns straight from its row store where a column is
// bound to one (no variant per cell), through the view's values otherwise. With a progress
// window it reports the rows written and throws ExportCancelled once the user cancels.
class GridSource final : public data::SheetSource {
public:
    explicit GridSource(const ui::GridView& view, ui::ProgressWindow* window = nullptr)
        : m_view(view)
        , m_store(view.rowStore())
        , m_window(window)
    {
        // Widths go as digits of the grid's font, not as pixels: the sheet's font is larger, and
        // a number that fits on screen must not turn into #### there.
        const double digit = std::max(1.0, QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0')));
        const int padding = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
        for (int i = 0; i < view.columnCount(); ++i) {
            const ui::GridColumn* column = view.column(i);
            if (!column->isVisible())
                continue;
            Column c;
            c.viewColumn = i;
            c.storeColumn = m_store ? column->fieldIndex() : -1;
            if (c.storeColumn >= 0 && c.storeColumn < m_store->columnCount())
                c.type = m_store->column(c.storeColumn).type;
            else
                c.storeColumn = -1;
            m_columns.push_back(c);
            m_header << column->caption();

            data::SheetColumn look;
            const int pixels = view.columnAutoWidth() ? view.columnWidth(i) : column->width();
            if (pixels > 0)
                look.width = std::clamp((pixels - padding) / digit, 1.0, data::kMaxColumnWidth);
            if (c.storeColumn >= 0)
                showAsOnScreen(look, c.type, view.gridModel()->displayFormat(c.storeColumn));
            m_looks.push_back(look);
        }
        m_rows = view.rowCount();
    }

    QStringList header() const override { return m_header; }
    int rowCount() const override { return m_rows; }
    data::SheetColumn column(int column) const override { return m_looks[static_cast<std::size_t>(column)]; }

    data::CellKind cell(int row, int column, double& number, std::string_view& text) override
    {
        const Column& c = m_columns[static_cast<std::size_t>(column)];
        if (c.storeColumn < 0) {
            if (row != m_cachedRow)
                enterRow(row);
            return fromVariant(m_view.value(row, c.viewColumn), number, text);
        }
        if (row != m_cachedRow)
            enterRow(row);
        if (m_sourceRow < 0 || m_store->isNull(m_sourceRow, c.storeColumn))
            return data::CellKind::Empty;
        switch (c.type) {
        case db::FieldType::Float:
            number = m_store->number(m_sourceRow, c.storeColumn);
            return data::CellKind::Number;
        case db::FieldType::DateTime:
            number = m_store->number(m_sourceRow, c.storeColumn);
            return dateKind(number);
        case db::FieldType::Text:
            return setText(m_store->bytes(m_sourceRow, c.storeColumn), text);
        case db::FieldType::Blob:
            break;
        }
        return data::CellKind::Empty;
    }

private:
    // The column's display format as the sheet's format code; a date column without one shows
    // the short date, with the time of day where there is one, as the screen does.
    static void showAsOnScreen(data::SheetColumn& look, db::FieldType type, const QString& pattern)
    {
        if (type == db::FieldType::Float) {
            look.numberFormat = db::spreadsheetNumberFormat(pattern);
        } else if (type == db::FieldType::DateTime && !pattern.isEmpty()) {
            look.dateFormat = look.dateTimeFormat = db::spreadsheetDateFormat(pattern);
        } else if (type == db::FieldType::DateTime) {
            look.dateFormat = db::spreadsheetDateFormat(db::shortDateFormat());
            look.dateTimeFormat = db::spreadsheetDateFormat(db::shortDateFormat() + QStringLiteral(" hh:mm:ss"));
        }
    }

    void enterRow(int row)
    {
        m_cachedRow = row;
        m_sourceRow = m_view.sourceRow(row);
        if (m_window && (row & 255) == 0 && !m_window->step(row, m_rows))
            throw ExportCancelled{};
    }

    struct Column {
        int viewColumn = 0;
        int storeColumn = -1;
        db::FieldType type = db::FieldType::Text;
    };

    static data::CellKind dateKind(double days)
    {
        return days == std::floor(days) ? data::CellKind::Date : data::CellKind::DateTime;
    }

    data::CellKind fromVariant(const QVariant& value, double& number, std::string_view& text)
    {
        if (!value.isValid() || value.isNull())
            return data::CellKind::Empty;
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            number = value.toDouble();
            return data::CellKind::Number;
        case QMetaType::QDateTime:
            number = db::toDays(value.toDateTime());
            return dateKind(number);
        case QMetaType::QDate:
            number = db::toDays(value.toDate().startOfDay());
            return data::CellKind::Date;
        case QMetaType::QByteArray:
            return data::CellKind::Empty;
        default:
            break;
        }
        m_utf8 = value.toString().toUtf8();
        return setText(std::string_view(m_utf8.constData(), static_cast<std::size_t>(m_utf8.size())), text);
    }

    // Copies the text NUL-terminated, cut to what a cell holds.
    data::CellKind setText(std::string_view bytes, std::string_view& text)
    {
        if (bytes.empty())
            return data::CellKind::Empty;   // as the .xlsx writer leaves it: no cell
        // A UTF-8 text no longer in bytes than the limit is within it in UTF-16 units too.
        if (bytes.size() <= static_cast<std::size_t>(data::kMaxCellText)) {
            m_text.assign(bytes.data(), bytes.size());
        } else {
            QString s = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            if (s.size() > data::kMaxCellText) {
                s.truncate(data::kMaxCellText);
                if (s.back().isHighSurrogate())
                    s.chop(1);
            }
            const QByteArray utf8 = s.toUtf8();
            m_text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        text = m_text;
        return data::CellKind::Text;
    }

    const ui::GridView& m_view;
    const db::RowStore* m_store;
    ui::ProgressWindow* m_window;
    std::vector<Column> m_columns;
    std::vector<data::SheetColumn> m_looks;
    QStringList m_header;
    int m_rows = 0;
    int m_cachedRow = -1;
    int m_sourceRow = -1;
    std::string m_text;
    QByteArray m_utf8;
};

enum class Format { Xls, Xlsx };

// Writes the grid: in load-on-demand mode every row of its data set (the rest fetched first, in
// the data set's order), in all-rows mode the rows the view holds in its order. Returns false
// when the user cancelled: then nothing is written and an earlier file stays as it was.
bool exportGrid(const ui::GridView& grid, const QString& path, Format format, ui::ProgressWindow* window)
{
    db::Query* query = grid.query();
    if (grid.dataMode() == ui::DataMode::LoadOnDemand && query && query->isActive() && !query->allFetched()) {
        // An .xls refuses more rows than it holds: reading one row past the limit decides it.
        const int enough = format == Format::Xls ? kXlsMaxRows : -1;
        if (window) {
            if (!ui::fetchAllRows(*query, *window, enough))
                return false;
        } else {
            query->fetchAll();
        }
    }
    GridSource source(grid, window);
    if (window)
        window->setStage(ui::languageText("Gravando o arquivo", "Grabando el archivo", "Writing the file"));
    try {
        if (format == Format::Xls)
            data::writeXls(source, path);
        else
            data::writeXlsx(source, path);
    } catch (const ExportCancelled&) {
        return false;
    }
    return true;
}

} // namespace

QString EscolheArquivoExportacao()
{
    ui::SaveFileRequest request;
    request.title = ui::languageText("Exportar dados do grid", "Exportar datos de la grilla", "Export grid data");
    request.types = {{QStringLiteral("Excel XLSX (*.xlsx)"), QStringLiteral("xlsx")},
                     {QStringLiteral("Excel XLS (*.xls)"), QStringLiteral("xls")}};
    return ui::chooseSaveFile(request);
}

void ExportaGridExcel(ui::GridView* grid)
{
    const QString name = EscolheArquivoExportacao();
    if (name.isEmpty())
        return;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension = dot < 0 ? QString() : name.mid(dot);
    for (QChar& ch : extension) {
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 'a' + 'A');
    }
    Format format;
    if (extension == QLatin1String(".XLS"))
        format = Format::Xls;
    else if (extension == QLatin1String(".XLSX"))
        format = Format::Xlsx;
    else
        throw std::runtime_error("Extensão de arquivo não suportada!");
    // A folder that is not there is refused before anything is read.
    ui::checkFolderExists(name);
    {
        ui::ProgressWindow window(
            ui::languageText("Exportar dados do grid", "Exportar datos de la grilla", "Export grid data"),
            grid->window());
        if (!exportGrid(*grid, name, format, &window))
            return;   // cancelled: the user knows, nothing more to say
    }
    ui::messageDlg(ui::languageText("Exportação do grid concluída.", "Exportación de la grilla concluida.",
                                    "Grid export completed."),
                   ui::DialogKind::Information, ui::Button::Ok);
}

namespace data {

void exportGridToXlsx(const ui::GridView& grid, const QString& path)
{
    exportGrid(grid, path, Format::Xlsx, nullptr);
}

void exportGridToXls(const ui::GridView& grid, const QString& path)
{
    exportGrid(grid, path, Format::Xls, nullptr);
}

} // namespace data
