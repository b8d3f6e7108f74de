// Grid export benchmark (all-rows mode): 1,000,000 rows of 22 cells (numbers, dates, texts with accents, some
// nulls) built straight into a RowStore (no database) and exported to .xlsx through the grid
// view, against a bare libxlsxwriter loop (constant memory) writing the same cells from plain
// vectors with the same formats. Target: export <= 1.3x the bare loop. Prints the ratio, asserts
// nothing.
//
//   export_store_bench [rows] [folder]

#include "data/ExportaGridExcel.h"
#include "db/RowStore.h"
#include "ui/grid/GridView.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

#include "FloorWorkbook.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Fills a RowStore and a set of plain vectors with the same generated cells, then times two ways
// of writing them to .xlsx. Both copies share one column layout: indexes 0 to 13 are numbers, 14
// to 17 dates and 18 to 21 texts, and the loops tell the kinds apart by these bounds alone. The
// store goes out through the grid view and the vectors through bareLoop, so a change to a cell's
// value or position must reach both copies or the ratio compares different work.
constexpr int kNumbers = 14, kDates = 4, kTexts = 4, kColumns = kNumbers + kDates + kTexts;

// Column-major copy of the cells: the outer index is the column, the inner one the row. Dates sit
// after the numbers as Excel day serials, and a null cell is a nullopt entry, so every column
// keeps one entry per row.
struct Plain {
    std::vector<std::vector<std::optional<double>>> numbers;       // kNumbers + kDates columns
    std::vector<std::vector<std::optional<std::string>>> texts;    // kTexts columns
};

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rows form the outer loop because libxlsxwriter's constant memory mode needs them in ascending
// order: a row already passed can't be written again. Data starts at sheet row 1, after the
// caption row.
void bareLoop(const Plain& plain, int rows, const QString& path)
{
    QStringList captions;
    for (int c = 0; c < kColumns; ++c)
        captions << QStringLiteral("Coluna %1").arg(c);
    const bench::FloorSheet floor = bench::openFloorSheet(path, captions);
    lxw_workbook* wb = floor.book;
    lxw_worksheet* ws = floor.sheet;
    lxw_format* date = floor.date;
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < kNumbers + kDates; ++c) {
            const auto& v = plain.numbers[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            // A null writes no cell at all. Only the columns from kNumbers on get the date format,
            // without which the serial would show as a plain number.
            if (v)
                worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), *v, c >= kNumbers ? date : nullptr);
        }
        for (int t = 0; t < kTexts; ++t) {
            const auto& v = plain.texts[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)];
            if (v)
                worksheet_write_string(ws, row, static_cast<lxw_col_t>(kNumbers + kDates + t), v->c_str(), nullptr);
        }
    }
    // Closing is what assembles the .xlsx file and frees the workbook, so it belongs inside the
    // timed call.
    workbook_close(wb);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first; it
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();

    static const char* words[] = {"Alcatra", "Picanha", "Maminha", "Costela", "Fraldinha", "Cupim",
                                  "Lombo", "Pernil", "Linguiça", "Acém", "Músculo", "Contrafilé"};
    // The fixed seed repeats the same cells on every run of one build, which keeps runs
    // comparable.
    std::mt19937_64 rng(20250314);
    std::uniform_real_distribution<double> value(-50000.0, 150000.0);
    // The range of pick must match the twelve entries of words. nullChance hits 0 once in 20
    // draws, so about 5% of the cells are null.
    std::uniform_int_distribution<int> pick(0, 11), day(0, 3000), nullChance(0, 19);

    std::vector<db::RowStore::ColumnInfo> infos;
    for (int c = 0; c < kColumns; ++c)
        infos.push_back({QStringLiteral("C%1").arg(c),
                         c < kNumbers ? db::FieldType::Float : c < kNumbers + kDates ? db::FieldType::DateTime
                                                                                   : db::FieldType::Text});
    db::RowStore store(infos);
    Plain plain;
    plain.numbers.resize(kNumbers + kDates);
    plain.texts.resize(kTexts);
    for (auto& v : plain.numbers)
        v.reserve(static_cast<std::size_t>(rows));
    for (auto& v : plain.texts)
        v.reserve(static_cast<std::size_t>(rows));
    const double epochDays = 45292;   // 2024-01-01
    for (int r = 0; r < rows; ++r) {
        store.beginRow();
        for (int c = 0; c < kColumns; ++c) {
            // A null must be added to both copies before moving on; skipping one would shift the
            // later rows of that column against the store.
            if (nullChance(rng) == 0) {
                store.appendCell(nullptr, 0);
                if (c < kNumbers + kDates)
                    plain.numbers[static_cast<std::size_t>(c)].push_back(std::nullopt);
                else
                    plain.texts[static_cast<std::size_t>(c - kNumbers - kDates)].push_back(std::nullopt);
                continue;
            }
            std::string text;
            if (c < kNumbers) {
                // The value is rounded to cents, printed and parsed back, so the vector holds
                // exactly the double that the store's text stands for: 1234.567 becomes 1234.57 in
                // both.
                const double v = std::round(value(rng) * 100) / 100;
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.2f", v);
                text = buf;
                plain.numbers[static_cast<std::size_t>(c)].push_back(std::strtod(buf, nullptr));
            } else if (c < kNumbers + kDates) {
                const int d = day(rng);
                const QDate date = QDate(2024, 1, 1).addDays(d);
                text = date.toString(Qt::ISODate).toStdString();
                // The store gets ISO text and the vector the serial of the same day: d = 31 gives
                // 2024-02-01 and 45323.
                plain.numbers[static_cast<std::size_t>(c)].push_back(epochDays + d);
            } else {
                text = std::string(words[pick(rng)]) + " " + std::to_string(r % 977) + " " + words[pick(rng)];
                plain.texts[static_cast<std::size_t>(c - kNumbers - kDates)].push_back(text);
            }
            // The length is in bytes, not characters, so an accented letter counts for more than
            // one in UTF-8.
            store.appendCell(text.data(), static_cast<int>(text.size()));
        }
        store.endRow();
    }
    ui::GridView view;
    // The view gets a pointer to the store, which is declared earlier and so destroyed after the
    // view.
    view.setRowStore(&store);
    // The field names must be the ones given to the store's columns above, C0 to C21.
    for (int c = 0; c < kColumns; ++c)
        view.addColumn(QStringLiteral("C%1").arg(c), QStringLiteral("Coluna %1").arg(c));

    const QString barePath = QDir(folder).filePath(QStringLiteral("export_bench_bare.xlsx"));
    const QString gridPath = QDir(folder).filePath(QStringLiteral("export_bench_grid.xlsx"));
    // The bare loop runs before and after the export; the faster of its two runs counts, so
    // neither side pays alone for a cold disk cache or another process's load.
    auto start = std::chrono::steady_clock::now();
    bareLoop(plain, rows, barePath);
    double bare = seconds(start);
    start = std::chrono::steady_clock::now();
    data::exportGridToXlsx(view, gridPath);
    const double grid = seconds(start);
    start = std::chrono::steady_clock::now();
    bareLoop(plain, rows, barePath);
    bare = std::min(bare, seconds(start));
    QFile::remove(barePath);
    QFile::remove(gridPath);
    std::printf("rows %d x %d cells\n", rows, kColumns);
    std::printf("bare libxlsxwriter loop: %.2f s\n", bare);
    std::printf("grid export (.xlsx):     %.2f s\n", grid);
    // With 5.00 s for the faster bare run and 6.00 s for the export this prints 1.20x.
    std::printf("ratio: %.2fx (target <= 1.3x)\n", grid / bare);
    return 0;
}
