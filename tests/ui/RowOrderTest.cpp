// Sorting and filtering of the all-rows mode over the column storage.

#include "StoreBuilder.h"

#include "ui/RowOrder.h"

#include <QDateTime>

#include <gtest/gtest.h>

using uitest::Cell;
using uitest::makeStore;

namespace {

const std::nullopt_t null = std::nullopt;

db::RowStore sample()
{
    // N: number with a null and ties; T: text with accents, a null and an empty text; D: dates.
    return makeStore({{"N", db::FieldType::Float}, {"T", db::FieldType::Text}, {"D", db::FieldType::DateTime}},
                     {
                         {"3", "banana", "2025-03-14"},
                         {"1", "Ábaco", "2025-01-02"},
                         {null, "abacaxi", "2025-03-14 10:30:00"},
                         {"2", null, null},
                         {"1", "", "2024-12-31"},
                         {"-5.5", "Banana", "2025-01-02"},
                     });
}

std::vector<int> rowsOf(const ui::RowOrder& order)
{
    return order.rows();
}

} // namespace

TEST(RowOrder, UnsortedUnfilteredIsTheSourceOrder)
{
    const db::RowStore store = sample();
    ui::RowOrder order(&store);
    order.apply();
    EXPECT_TRUE(order.isIdentity());
    EXPECT_EQ(rowsOf(order), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(order.viewRow(4), 4);
    EXPECT_EQ(order.sourceRow(9), -1);
}

TEST(RowOrder, SortsEachKindWithNullsFirstAndTiesInSourceOrder)
{
    const db::RowStore store = sample();
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        // numbers: null first; the two 1s keep their source order both ways
        {0, Qt::AscendingOrder, {2, 5, 1, 4, 3, 0}},
        {0, Qt::DescendingOrder, {0, 3, 1, 4, 5, 2}},
        // texts byte for byte: "" < "Banana" < "abacaxi" < "banana" < "Ábaco" (UTF-8 after ASCII)
        {1, Qt::AscendingOrder, {3, 4, 5, 2, 0, 1}},
        {1, Qt::DescendingOrder, {1, 0, 2, 5, 4, 3}},
        // date-times, time of day included
        {2, Qt::AscendingOrder, {3, 4, 1, 5, 0, 2}},
        {2, Qt::DescendingOrder, {2, 0, 1, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        ui::RowOrder order(&store);
        order.setSort(c.column, c.order);
        order.apply();
        EXPECT_EQ(rowsOf(order), c.expected) << "column " << c.column << " order " << c.order;
        for (int v = 0; v < order.rowCount(); ++v)
            EXPECT_EQ(order.viewRow(order.sourceRow(v)), v);
    }
}

TEST(RowOrder, FiltersByValueOfEachKindAndCombines)
{
    const db::RowStore store = sample();
    struct Case {
        int column;
        QVariant value;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {0, 1.0, {1, 4}},
        {0, QVariant(), {2}},                       // null cells
        {1, QStringLiteral("Ábaco"), {1}},
        {1, QStringLiteral(""), {4}},               // the empty text is not null
        {1, QVariant(), {3}},
        {1, QStringLiteral("BANANA"), {}},          // byte for byte
        {2, QDateTime(QDate(2025, 3, 14), QTime(10, 30)), {2}},
        {2, QDateTime(QDate(2025, 1, 2), QTime(0, 0)), {1, 5}},
        {2, QDate(2025, 3, 14), {0}},
    };
    for (const Case& c : cases) {
        ui::RowOrder order(&store);
        order.setFilter(c.column, c.value);
        order.apply();
        EXPECT_EQ(rowsOf(order), c.expected) << "column " << c.column << " value " << c.value.toString().toStdString();
    }

    ui::RowOrder order(&store);
    order.setFilter(2, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    order.setFilter(0, -5.5);
    order.setSort(1, Qt::DescendingOrder);
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{5}));
    EXPECT_EQ(order.viewRow(1), -1);  // filtered out
    order.clearFilter(0);
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{1, 5}));  // "Ábaco" after "Banana" descending
}

TEST(RowOrder, FilterOfASortedViewKeepsTheSortAndRefreshesAfterInvalidate)
{
    db::RowStore store = sample();
    ui::RowOrder order(&store);
    order.setSort(0, Qt::AscendingOrder);
    order.setFilter(1, QStringLiteral("banana"));
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{0}));
    order.clearFilters();
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{2, 5, 1, 4, 3, 0}));

    // An edit of the local copy: the cached keys must not survive it.
    store.setValue(0, 0, -10.0);
    order.invalidate();
    order.apply();
    EXPECT_EQ(order.sourceRow(1), 0);
}

TEST(RowOrder, DistinctValuesFollowTheOtherFilters)
{
    const db::RowStore store = sample();
    ui::RowOrder order(&store);
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{2, 5, 1, 3, 0}));  // null, -5.5, 1, 2, 3
    order.setFilter(2, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    order.setFilter(0, 1.0);  // a filter on the column itself does not narrow its own list
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{5, 1}));
    EXPECT_EQ(order.distinctRows(1), (std::vector<int>{1}));  // only row 1 passes N = 1 and D
}

TEST(RowOrder, EmptyAndMissingStores)
{
    ui::RowOrder none;
    none.setSort(0);
    none.setFilter(0, 1.0);
    none.apply();
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_TRUE(none.distinctRows(0).empty());

    const db::RowStore empty({{"N", db::FieldType::Float}});
    ui::RowOrder order(&empty);
    order.setSort(0, Qt::DescendingOrder);
    order.apply();
    EXPECT_EQ(order.rowCount(), 0);
}

TEST(RowOrder, SortedAndFilteredAgreesWithABruteForceOrderWhateverTheFilterKeeps)
{
    // 2,000 rows: a number with ties and nulls, a code with few values, a code with many.
    std::vector<std::vector<Cell>> rows;
    for (int r = 0; r < 2000; ++r)
        rows.push_back({r % 13 == 0 ? Cell() : Cell(std::to_string((r * 7919) % 101)), std::to_string(r % 3),
                        std::to_string(r % 500)});
    const db::RowStore store = makeStore(
        {{"V", db::FieldType::Float}, {"FEW", db::FieldType::Text}, {"MANY", db::FieldType::Float}}, rows);
    auto expected = [&](int filterColumn, const std::string& value, bool descending) {
        std::vector<int> out;
        for (int r = 0; r < 2000; ++r)
            if (filterColumn == 1 ? rows[r][1] == value : rows[r][2] == value)
                out.push_back(r);
        auto key = [&](int r) { return rows[r][0] ? std::stod(*rows[r][0]) : -1e300; };
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return descending ? key(a) > key(b) : key(a) < key(b);
        });
        return out;
    };
    for (bool descending : {false, true}) {
        for (bool cached : {false, true}) {
            ui::RowOrder order(&store);
            order.setSort(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            if (cached)
                order.apply();  // the sorted order of every row is now at hand
            order.setFilter(1, QStringLiteral("2"));  // keeps a third
            order.apply();
            EXPECT_EQ(order.rows(), expected(1, "2", descending)) << descending << cached;
            order.clearFilters();
            order.setFilter(2, 77.0);  // keeps four rows
            order.apply();
            EXPECT_EQ(order.rows(), expected(2, "77", descending)) << descending << cached;
        }
    }
}
