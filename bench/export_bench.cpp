// Export benchmark: the ledger of a warehouse with 1,000,000 movements, loaded in load-on-demand
// mode (the load answered No, so the grid holds the first batch only), exported to .xlsx by the
// ledger's own export (the rest of the rows read first, with the progress window), against the
// floor: raw libpq streaming the same result in single-row mode straight into a bare
// libxlsxwriter loop (constant memory) that writes the same cells with the same formats.
// Target: export <= 1.3x the floor. Also counts the progress window's refreshes. Prints the
// figures, asserts nothing.
//
//   export_bench [movements] [folder]
// The database (the PG* environment) must hold the reference ERP database (scripts/bench loads
// it); warehouse 10 gets the movements from erp/generate when it does not have that many.

#include "data/ExportaGridExcel.h"
#include "db/OracleBridge.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "framework/ToolBand.h"
#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "module/Module.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"
#include "ui/SaveFileDialog.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include "BenchDb.h"
#include "FloorWorkbook.h"
#include "RawFetch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Conn;
using bench::exec;
using bench::now;
using bench::Result;

constexpr int kWarehouse = 10;

// Days since 1899-12-30 of "yyyy-mm-dd[ hh:mm:ss]" (the server's ISO output).
double excelDays(const char* s)
{
    const int y = std::atoi(s), m = std::atoi(s + 5), d = std::atoi(s + 8);
    // Days from civil (proleptic Gregorian), then shifted to the spreadsheet epoch.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    double days = double(era * 146097 + doe - 719468) + 25569.0;
    if (std::strlen(s) >= 19)
        days += (std::atoi(s + 11) * 3600 + std::atoi(s + 14) * 60 + std::atoi(s + 17)) / 86400.0;
    return days;
}

struct FloorColumn {
    int resultColumn = -1;
    db::FieldType type = db::FieldType::Text;
};

// The floor: one pass of libpq single-row streaming into a bare libxlsxwriter loop.
double floorExport(PGconn* conn, const std::string& sql, const QStringList& captions,
                   const std::vector<QString>& fields, const std::vector<db::FieldType>& types, const QString& path,
                   long long& rows)
{
    const double t0 = now();
    const bench::FloorSheet floor = bench::openFloorSheet(path, captions);
    lxw_workbook* wb = floor.book;
    lxw_worksheet* ws = floor.sheet;
    lxw_format* date = floor.date;
    if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn))
        throw std::runtime_error(PQerrorMessage(conn));
    std::vector<FloorColumn> columns;
    rows = 0;
    while (PGresult* raw = PQgetResult(conn)) {
        const Result r(raw);
        if (PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE)
            continue;
        if (columns.empty()) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                columns.push_back({PQfnumber(r.get(), fields[i].toLower().toUtf8().constData()), types[i]});
        }
        const auto row = static_cast<lxw_row_t>(++rows);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int rc = columns[c].resultColumn;
            if (rc < 0 || PQgetisnull(r.get(), 0, rc))
                continue;
            const char* v = PQgetvalue(r.get(), 0, rc);
            const auto col = static_cast<lxw_col_t>(c);
            switch (columns[c].type) {
            case db::FieldType::Float:
                worksheet_write_number(ws, row, col, std::strtod(v, nullptr), nullptr);
                break;
            case db::FieldType::DateTime:
                worksheet_write_number(ws, row, col, excelDays(v), date);
                break;
            default:
                if (*v)
                    worksheet_write_string(ws, row, col, v, nullptr);
                break;
            }
        }
    }
    workbook_close(wb);
    return now() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long movements = argc > 1 ? std::atol(argv[1]) : 1000000;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    try {
        Conn host(PQconnectdb(""));
        if (PQstatus(host.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(host.get()));
        PGconn* c = host.get();
        bench::ensureMovements(c, kWarehouse, movements);
        exec(c, "CALL talvo.set_nls_parameters()");
        exec(c, "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
        module::LibInit();
        module::DBSync(c);
        ui::setExceptionHandler([](QObject*, const std::exception& e) {
            std::fprintf(stderr, "export_bench: %s\n", e.what());
        });

        const auto screen = std::make_unique<TF_Conta_Corrente_Produto>(nullptr, nullptr);  // no lookup is asked for
        screen->resize(1366, 768);
        screen->show();
        ui::processEvents();
        {
            const ui::ScopedResponder no([](const ui::MessageRequest&) { return ui::Button::No; });
            screen->Edit1->setText(QString());
            screen->EdAlmoxarifado->setValue(kWarehouse);
            screen->DateEdit1->setDate(QDate(2026, 1, 1));
            screen->DateEdit2->setDate(QDate(2026, 12, 31));
            screen->b_executaClick();
        }
        ui::GridView& grid = *screen->cxGrid1DBTVMainTable;
        db::Query& table = *screen->MainTable;
        if (!table.isActive() || table.allFetched())
            throw std::runtime_error("the ledger did not open in load-on-demand mode");
        const std::string sql = db::oracle::translate(table.sqlText().toStdString()).statements.at(0).text;

        // The same cells for the floor: the grid's visible columns, by field and type.
        QStringList captions;
        std::vector<QString> fields;
        std::vector<db::FieldType> types;
        for (int i = 0; i < grid.columnCount(); ++i) {
            const ui::GridColumn* column = grid.column(i);
            if (!column->isVisible())
                continue;
            captions << column->caption();
            fields.push_back(column->fieldName());
            const int fi = table.fieldIndex(column->fieldName());
            types.push_back(fi >= 0 ? table.rows().column(fi).type : db::FieldType::Text);
        }

        const QString modulePath = QDir(folder).filePath(QStringLiteral("export_bench_ledger.xlsx"));
        const QString floorPath = QDir(folder).filePath(QStringLiteral("export_bench_floor.xlsx"));
        int refreshes = 0;
        ui::ProgressWindow::setObserver([&](ui::ProgressWindow&) { ++refreshes; });
        ui::setSaveFileChooser([modulePath](const ui::SaveFileRequest&) { return modulePath; });
        QFile::remove(modulePath);

        // The floor runs before and after the export; the faster run counts.
        long long floorRows = 0;
        double floor = floorExport(c, sql, captions, fields, types, floorPath, floorRows);
        const double t0 = now();
        {
            const ui::ScopedResponder ok([](const ui::MessageRequest&) { return ui::Button::Ok; });
            screen->btnExportaExcel->click();
        }
        const double exported = now() - t0;
        floor = std::min(floor, floorExport(c, sql, captions, fields, types, floorPath, floorRows));
        if (table.recordCount() != floorRows || !QFile::exists(modulePath))
            throw std::runtime_error("the export did not write every row (" + std::to_string(table.recordCount())
                                     + " of " + std::to_string(floorRows) + ")");
        const double fileMb = double(QFile(modulePath).size()) / 1e6;
        QFile::remove(modulePath);
        QFile::remove(floorPath);
        std::printf("export of the ledger from load-on-demand mode: %lld rows x %lld cells, %.0f MB .xlsx\n",
                    floorRows, static_cast<long long>(captions.size()), fileMb);
        std::printf("floor: raw libpq single-row streaming into a bare libxlsxwriter loop: %.2f s\n", floor);
        std::printf("module: ledger export button (rest of the rows read, then written): %.2f s\n", exported);
        std::printf("ratio: %.2fx (target <= 1.3x); progress window refreshes: %d (%.1f per second)\n",
                    exported / floor, refreshes, refreshes / exported);
        screen->MainTable->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_bench: %s\n", e.what());
        module::LibExit();
        return 1;
    }
    module::LibExit();
    return 0;
}
