// The grid's sort and filter against a plain stable sort and a plain loop over the same cells.

#include "FuzzInput.h"

#include "db/RowStore.h"
#include "ui/grid/RowOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

namespace {

// The plain copy of one cell the store was given. NULL is both members empty, which keeps it apart
// from an empty text; a filled cell sets exactly one of them.
struct Cell {
    std::optional<double> number;
    std::optional<std::string> text;
};

// -1, 0, 1 as the grid promises to order numbers: NaN after +infinity.
int compareNumbers(double a, double b)
{
    // Every < or > with a NaN is false, so without this step NaN would tie with all numbers and
    // std::stable_sort would get no consistent order. Two NaNs tie here.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareTexts(const std::string& a, const std::string& b)
{
    // The sort key decides first and the bytes break a tie, so 0 is left for identical texts
    // alone; only those keep their row order.
    const int k = ui::RowOrder::sortKey(a).compare(ui::RowOrder::sortKey(b));
    if (k != 0)
        return k < 0 ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const bool numbers = choice & 1;
    const bool descending = choice & 2;
    const bool filtered = choice & 4;

    db::RowStore store({{QStringLiteral("C"), numbers ? db::FieldType::Float : db::FieldType::Text}});
    std::vector<Cell> cells;
    while (!in.empty() && cells.size() < 2000) {
        const std::uint8_t kind = in.byte();
        Cell cell;
        store.beginRow();
        if (kind % 5 == 0) {
            // NULL goes in as a null pointer, and the cell in the plain copy stays empty.
            store.appendCell(nullptr, 0);
        } else if (numbers) {
            double v = (kind % 5 == 1) ? std::nan("") : double(std::int8_t(in.byte())) / 4;
            // This overrides the value chosen above: kind 31 would be NaN (31 % 5 is 1), but 31 %
            // 7 is 3 and bit 8 is set, so it becomes +infinity.
            if (kind % 7 == 3)
                v = (kind & 8) ? INFINITY : -INFINITY;
            // Quarters are exact in std::to_string's six decimals, so the text loses nothing: byte
            // 0xFE is -2, giving -0.5 and "-0.500000".
            const std::string text = std::isnan(v) ? "NaN" : (std::isinf(v) ? (v > 0 ? "Infinity" : "-Infinity")
                                                                              : std::to_string(v));
            store.appendCell(text.data(), int(text.size()));
            cell.number = v;
        } else {
            std::string text;
            // Zero to three bytes make repeated texts likely. Kind 4 gives an empty text, which is
            // not NULL.
            const int len = kind % 4;
            for (int i = 0; i < len; ++i)
                text += char(in.byte());
            store.appendCell(text.data(), int(text.size()));
            cell.text = text;
        }
        store.endRow();
        cells.push_back(cell);
    }

    ui::RowOrder order(&store);
    order.setSort(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    std::vector<int> expected(cells.size());
    std::iota(expected.begin(), expected.end(), 0);
    if (filtered && !cells.empty()) {
        const Cell& pick = cells[choice % cells.size()];
        QVariant value;
        if (pick.number)
            value = *pick.number;
        else if (pick.text)
            value = QString::fromUtf8(*pick.text);
        order.setFilter(0, value);
        // The filter compares texts byte for byte; a text that is not valid UTF-8 comes back
        // changed through QString, so the plain loop compares what the grid was given.
        const std::string wanted = pick.text ? value.toString().toUtf8().toStdString() : std::string();
        // The predicate names the rows to drop. A NULL pick keeps only the NULL rows.
        std::erase_if(expected, [&](int r) {
            const Cell& c = cells[std::size_t(r)];
            if (!pick.number && !pick.text)
                return c.number || c.text;
            // NaN never equals itself under ==, so a NaN pick needs the explicit test to keep the
            // NaN rows.
            if (pick.number)
                return !c.number || !(*c.number == *pick.number || (std::isnan(*c.number) && std::isnan(*pick.number)));
            return !c.text || *c.text != wanted;
        });
    }
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const Cell& x = cells[std::size_t(a)];
        const Cell& y = cells[std::size_t(b)];
        const bool xNull = !x.number && !x.text;
        const bool yNull = !y.number && !y.text;
        int c;
        if (xNull || yNull)
            c = xNull == yNull ? 0 : (xNull ? -1 : 1);
        else
            c = numbers ? compareNumbers(*x.number, *y.number) : compareTexts(*x.text, *y.text);
        // Descending flips the comparison instead of reversing the result, so equal rows stay in
        // store order both ways and NULLs move from first to last.
        return descending ? c > 0 : c < 0;
    });
    order.apply();
    fuzz::check(order.rows() == expected, "the grid's rows are the plain stable sort's");
    return 0;
}
