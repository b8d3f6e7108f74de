// Grid view benchmark, all-rows mode, 1,000,000 rows built straight into a RowStore (no
// database): sorting by a number column and by a text column, and filtering by one column's
// value, each through the view (index permutation over the column storage, the model's update,
// focus and header; the repaint is timed apart) against the floor of a plain loop over the same
// values:
//  - number sort: std::sort of an index over a std::vector<double>            target <= 2x
//  - text sort:   std::sort of an index over a std::vector<std::string>       target <= 3x
//                 by operator< (bytes); the view sorts in dictionary order, which costs more
//  - filter:      a loop collecting the rows equal to the value               target <= 3x
// "cold" is the first sort or filter of a column after its cached keys were dropped (a sort
// builds them from the store, dictionary keys included; a filter reads the store in blocks and
// needs none); "warm" is a later one. Best of several runs each. Prints the ratios; asserts
// nothing.
//
//   grid_bench [rows]

#include "db/RowStore.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}


struct Data {
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<std::string> kinds;  // few distinct values, the filter's column
    std::vector<double> codes;       // few distinct numbers
};

Data makeData(int rows)
{
    static const char* words[] = {"Alcatra", "Picanha", "Maminha", "Costela", "Fraldinha", "Cupim",
                                  "Lombo", "Pernil", "Bisteca", "Linguiça", "Toucinho", "Acém",
                                  "Patinho", "Músculo", "Coxão Mole", "Contrafilé"};
    std::mt19937_64 rng(20250314);
    std::uniform_real_distribution<double> value(-50000.0, 150000.0);
    std::uniform_int_distribution<int> word(0, 15);
    std::uniform_int_distribution<int> number(0, 999999);
    Data d;
    d.numbers.reserve(rows);
    d.texts.reserve(rows);
    d.kinds.reserve(rows);
    d.codes.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        d.numbers.push_back(std::round(value(rng) * 1000.0) / 1000.0);
        d.texts.push_back(std::string(words[word(rng)]) + " " + words[word(rng)] + " " + std::to_string(number(rng)));
        d.kinds.push_back(r % 3 == 0 ? "S" : (r % 3 == 1 ? "E" : "T"));
        d.codes.push_back(static_cast<double>(1000 + r % 50));
    }
    return d;
}

db::RowStore makeStore(const Data& d)
{
    db::RowStore store({{"VALOR", db::FieldType::Float},
                        {"DESCRICAO", db::FieldType::Text},
                        {"OPERACAO", db::FieldType::Text},
                        {"CODIGO", db::FieldType::Float}});
    char buffer[64];
    for (std::size_t r = 0; r < d.numbers.size(); ++r) {
        store.beginRow();
        int n = std::snprintf(buffer, sizeof buffer, "%.3f", d.numbers[r]);
        store.appendCell(buffer, n);
        store.appendCell(d.texts[r].data(), static_cast<int>(d.texts[r].size()));
        store.appendCell(d.kinds[r].data(), static_cast<int>(d.kinds[r].size()));
        n = std::snprintf(buffer, sizeof buffer, "%.0f", d.codes[r]);
        store.appendCell(buffer, n);
        store.endRow();
    }
    return store;
}

void report(const char* what, double view, double floor, double target)
{
    std::printf("%-34s view %8.1f ms   floor %8.1f ms   ratio %5.2fx  (target <= %.0fx)\n", what, view * 1e3,
                floor * 1e3, view / floor, target);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    constexpr int runs = 5;

    std::printf("grid_bench: %d rows, all-rows mode, best of %d\n", rows, runs);
    const Data data = makeData(rows);
    const db::RowStore store = makeStore(data);

    ui::GridView view;
    view.resize(900, 600);
    view.setRowStore(&store);
    for (const char* field : {"VALOR", "DESCRICAO", "OPERACAO", "CODIGO"})
        view.addColumn(QString::fromLatin1(field), {}, 150);
    view.addFooterItem(0, ui::SummaryKind::Sum, QStringLiteral("VALOR"), QStringLiteral("#,##0.00"));
    view.show();
    QApplication::processEvents();
    ui::RowOrder& order = view.gridModel()->order();

    // A timed step is the view's call: the permutation, the model's update, the focus and the
    // header. The repaint that follows (about thirty visible rows and the footer, the same for
    // any number of rows) is timed apart.
    double repaint = 1e30;
    auto settle = [&] { repaint = std::min(repaint, seconds([] { QApplication::processEvents(); })); };
    auto unsort = [&](int column) {
        view.setSortOrder(column, ui::SortOrder::None);
        QApplication::processEvents();
    };
    auto unfilter = [&] {
        view.clearFilters();
        QApplication::processEvents();
    };
    auto cold = [&] { order.invalidate(); };

    // Floors.
    std::vector<int> index(static_cast<std::size_t>(rows));
    auto resetIndex = [&] { std::iota(index.begin(), index.end(), 0); };
    auto floorNumberSort = [&] {
        const double* v = data.numbers.data();
        std::sort(index.begin(), index.end(), [v](int a, int b) { return v[a] < v[b]; });
    };
    auto floorTextSort = [&] {
        const std::string* t = data.texts.data();
        std::sort(index.begin(), index.end(), [t](int a, int b) { return t[a] < t[b]; });
    };
    std::vector<int> out;
    auto clearOut = [&] { out = {}; };
    auto floorTextFilter = [&] {
        const std::string wanted = "S";
        for (int r = 0; r < rows; ++r)
            if (data.kinds[r] == wanted)
                out.push_back(r);
    };
    auto floorNumberFilter = [&] {
        for (int r = 0; r < rows; ++r)
            if (data.codes[r] == 1017.0)
                out.push_back(r);
    };

    struct Line {
        const char* what;
        double view;
        double floor;
        double target;
    };
    std::vector<Line> lines;
    auto measure = [&](const char* what, double target, const std::function<void()>& prepareView,
                       const std::function<void()>& viewWork, const std::function<void()>& prepareFloor,
                       const std::function<void()>& floorWork) {
        // Interleaved, so a busy machine weighs on both sides alike.
        double v = 1e30, f = 1e30;
        for (int i = 0; i < runs; ++i) {
            prepareFloor();
            f = std::min(f, seconds(floorWork));
            prepareView();
            v = std::min(v, seconds(viewWork));
            settle();
        }
        lines.push_back({what, v, f, target});
    };

    measure("sort by number, cold", 2, [&] { unsort(0); cold(); },
            [&] { view.setSortOrder(0, ui::SortOrder::Ascending); }, resetIndex, floorNumberSort);
    measure("sort by number, warm", 2, [&] { unsort(0); },
            [&] { view.setSortOrder(0, ui::SortOrder::Ascending); }, resetIndex, floorNumberSort);
    measure("sort by text, cold", 3, [&] { unsort(1); cold(); },
            [&] { view.setSortOrder(1, ui::SortOrder::Ascending); }, resetIndex, floorTextSort);
    measure("sort by text, warm", 3, [&] { unsort(1); },
            [&] { view.setSortOrder(1, ui::SortOrder::Ascending); }, resetIndex, floorTextSort);
    unsort(1);
    measure("filter by text value, cold", 3, [&] { unfilter(); cold(); },
            [&] { view.setColumnFilter(2, QStringLiteral("S")); }, clearOut, floorTextFilter);
    measure("filter by text value, warm", 3, unfilter,
            [&] { view.setColumnFilter(2, QStringLiteral("S")); }, clearOut, floorTextFilter);
    measure("filter by number value, cold", 3, [&] { unfilter(); cold(); },
            [&] { view.setColumnFilter(3, 1017.0); }, clearOut, floorNumberFilter);
    measure("filter by number value, warm", 3, unfilter,
            [&] { view.setColumnFilter(3, 1017.0); }, clearOut, floorNumberFilter);
    const int kept = view.rowCount();
    // A sorted view filtered: the filter walks the sorted order, which stays cached.
    unfilter();
    view.setSortOrder(0, ui::SortOrder::Ascending);
    QApplication::processEvents();
    measure("filter a sorted view by number", 3, unfilter,
            [&] { view.setColumnFilter(3, 1017.0); }, clearOut, floorNumberFilter);

    for (const Line& l : lines)
        report(l.what, l.view, l.floor, l.target);
    std::printf("repaint after a change (visible rows and footer): %.1f ms\n", repaint * 1e3);
    std::printf("rows kept by the number filter: %d (footer %s)\n", kept, qPrintable(view.footerText(0)));
    return 0;
}
