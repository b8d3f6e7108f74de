// Sorting and filtering of the all-rows mode over the column storage.

#include "../StoreBuilder.h"

#include "ui/grid/RowOrder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>

using uitest::Cell;
using uitest::makeStore;

namespace {

// Lets the row tables below spell a missing cell as null. That differs from an empty string, which
// is a present text with no characters.
const std::nullopt_t null = std::nullopt;

// Every test that uses these rows names them by position, so moving or editing one changes many
// expected lists. Rows 1 and 4 tie on N, rows 1 and 5 tie on D, and rows 0 and 5 differ in T only
// by case. A date written without a time counts as midnight.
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

// Returns by value, so the result is a snapshot that a later apply() on the same order cannot
// change.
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
    // viewRow maps a source row to its position on screen and sourceRow maps the other way.
    // Without sort or filter both give back the row they get.
    EXPECT_EQ(order.viewRow(4), 4);
    // Position 9 lies past the six rows, and the answer is -1 rather than a clamped row.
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
    // Descending is not the ascending list reversed. Rows 1 and 4 both hold 1 and stay as 1, 4 in
    // both directions, while null moves from the first place to the last.
    const std::vector<Case> cases = {
        // numbers: null first; the two 1s keep their source order both ways
        {0, Qt::AscendingOrder, {2, 5, 1, 4, 3, 0}},
        {0, Qt::DescendingOrder, {0, 3, 1, 4, 5, 2}},
        // texts in dictionary order: "" < "abacaxi" < "Ábaco" < "Banana" < "banana" (bytes break the tie)
        {1, Qt::AscendingOrder, {3, 4, 2, 1, 5, 0}},
        {1, Qt::DescendingOrder, {0, 5, 1, 2, 4, 3}},
        // date-times, time of day included
        {2, Qt::AscendingOrder, {3, 4, 1, 5, 0, 2}},
        {2, Qt::DescendingOrder, {2, 0, 1, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        ui::RowOrder order(&store);
        order.setSort(c.column, c.order);
        order.apply();
        EXPECT_EQ(rowsOf(order), c.expected) << "column " << c.column << " order " << c.order;
        // The two mappings must be inverses at each position. With column 0 ascending,
        // sourceRow(1) is 5, so viewRow(5) has to be 1.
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
    // A date matches one exact moment, not a whole day: QDate(2025, 3, 14) finds row 0 at midnight
    // but not row 2, which is at 10:30 on the same day. An invalid QVariant selects the null
    // cells.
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
        // A new order for each case, so that no filter from the case before stays in force on
        // another column.
        ui::RowOrder order(&store);
        order.setFilter(c.column, c.value);
        order.apply();
        EXPECT_EQ(rowsOf(order), c.expected) << "column " << c.column << " value " << c.value.toString().toStdString();
    }

    ui::RowOrder order(&store);
    // Filters on different columns must all pass. The date keeps rows 1 and 5, then N = -5.5
    // leaves only row 5.
    order.setFilter(2, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    order.setFilter(0, -5.5);
    order.setSort(1, Qt::DescendingOrder);
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{5}));
    EXPECT_EQ(order.viewRow(1), -1);  // filtered out
    // Removes the filter of column 0 alone. The date filter and the sort on T stay set, so row 1
    // comes back in its sorted place.
    order.clearFilter(0);
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{5, 1}));  // "Banana" before "Ábaco" descending
}

TEST(RowOrder, FilterOfASortedViewKeepsTheSortAndRefreshesAfterInvalidate)
{
    db::RowStore store = sample();
    ui::RowOrder order(&store);
    order.setSort(0, Qt::AscendingOrder);
    order.setFilter(1, QStringLiteral("banana"));
    order.apply();
    // The filter compares exact text, so row 5 with "Banana" is left out although it sorts right
    // next to row 0.
    EXPECT_EQ(rowsOf(order), (std::vector<int>{0}));
    order.clearFilters();
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{2, 5, 1, 4, 3, 0}));

    // An edit of the local copy: the cached keys must not survive it.
    store.setValue(0, 0, -10.0);
    // The order does not learn of the edit through setValue, so invalidate() has to come between
    // the edit and the next apply().
    order.invalidate();
    order.apply();
    // Row 0 now holds -10, the smallest number, and follows only the null of row 2. Before the
    // edit it stood last and position 1 belonged to row 5.
    EXPECT_EQ(order.sourceRow(1), 0);
}

// distinctRows gives one source row for each different value, the first one in source order,
// sorted by value. It takes the filters as they are set, so no apply() is needed here.
TEST(RowOrder, DistinctValuesFollowTheOtherFilters)
{
    const db::RowStore store = sample();
    ui::RowOrder order(&store);
    // Row 1 stands for both rows holding 1, which is why row 4 is absent.
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{2, 5, 1, 3, 0}));  // null, -5.5, 1, 2, 3
    order.setFilter(2, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    order.setFilter(0, 1.0);  // a filter on the column itself does not narrow its own list
    // The date filter leaves rows 1 and 5, with N at 1 and -5.5. Had the filter N = 1 counted too,
    // row 5 would be missing from the list.
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{5, 1}));
    EXPECT_EQ(order.distinctRows(1), (std::vector<int>{1}));  // only row 1 passes N = 1 and D
}

TEST(RowOrder, EmptyAndMissingStores)
{
    // An order without a store must accept a sort, a filter and apply(), and then report no rows.
    ui::RowOrder none;
    none.setSort(0);
    none.setFilter(0, 1.0);
    none.apply();
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_TRUE(none.distinctRows(0).empty());

    // Here the store exists and has a column to sort, but holds no rows.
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
    // Every thirteenth number is null. The others run from 0 to 100, so over 2,000 rows each value
    // repeats many times and the order of ties is really tested.
    for (int r = 0; r < 2000; ++r)
        rows.push_back({r % 13 == 0 ? Cell() : Cell(std::to_string((r * 7919) % 101)), std::to_string(r % 3),
                        std::to_string(r % 500)});
    const db::RowStore store = makeStore(
        {{"V", db::FieldType::Float}, {"FEW", db::FieldType::Text}, {"MANY", db::FieldType::Float}}, rows);
    // The reference result: collect the matching rows in source order, then sort them stably.
    // Filter column 1 compares FEW, and any other number compares MANY.
    auto expected = [&](int filterColumn, const std::string& value, bool descending) {
        std::vector<int> out;
        for (int r = 0; r < 2000; ++r)
            if (filterColumn == 1 ? rows[r][1] == value : rows[r][2] == value)
                out.push_back(r);
        // Nulls get a key far below the real values of 0 to 100, which puts them first ascending
        // and last descending.
        auto key = [&](int r) { return rows[r][0] ? std::stod(*rows[r][0]) : -1e300; };
        // Descending flips the comparison instead of reversing the result, so equal keys keep
        // their source order in both directions.
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return descending ? key(a) > key(b) : key(a) < key(b);
        });
        return out;
    };
    for (bool descending : {false, true}) {
        // The filtered result must be the same whether or not a full sort came first. Only the
        // cached run applies the sort before any filter is set.
        for (bool cached : {false, true}) {
            ui::RowOrder order(&store);
            order.setSort(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            if (cached)
                order.apply();  // the sorted order of every row is now at hand
            order.setFilter(1, QStringLiteral("2"));  // keeps a third
            order.apply();
            EXPECT_EQ(order.rows(), expected(1, "2", descending)) << descending << cached;
            order.clearFilters();
            // Rows 77, 577, 1077 and 1577 match, with V at 26, 23, 20 and 17. Ascending therefore
            // lists them from 1577 down to 77, and descending the other way round.
            order.setFilter(2, 77.0);  // keeps four rows
            order.apply();
            EXPECT_EQ(order.rows(), expected(2, "77", descending)) << descending << cached;
        }
    }
}

TEST(RowOrder, DictionaryKeysFoldCaseAndMarksAndPutSymbolsBeforeDigitsBeforeLetters)
{
    // Case and accents vanish and the space becomes byte 1, below the bytes of digits and letters.
    // The literal is split after \x01 because the hex escape would otherwise swallow the letters
    // "ace" that follow.
    EXPECT_EQ(ui::RowOrder::sortKey("Linguiça Ácém"), std::string("linguica\x01" "acem"));
    // Same asks for identical keys, not merely neighbours in the order. Before asks for a strictly
    // smaller key.
    enum Relation { Same, Before };
    struct Case {
        const char* a;
        const char* b;
        Relation relation;
    };
    // Keys compare character by character, so "10 kg" comes before "9 kg" because 1 is below 9,
    // with no regard to the numeric value. "Ação" precedes "acaso" since the folded keys first
    // differ at o against s.
    const Case table[] = {
        {"Ábaco", "abaco", Same},
        {"AÇÃO", "acao", Same},
        {"ÀÉÎÕÜÑÝ", "aeiouny", Same},
        {"a\xcc\x81" "baco", "ábaco", Same},  // the accent written apart from its letter
        {"1ª", "1a", Same},
        {"ﬁm", "fim", Same},
        {"a\xc2\xa0" "b", "a b", Same},      // no-break space
        {"a\tb", "a b", Same},
        {"ΩMEGA", "ωmega", Same},
        {"１２", "12", Same},                 // full-width digits
        {"abacaxi", "Ábaco", Before},
        {"Ábaco", "banana", Before},
        {"Ação", "acaso", Before},
        {"zebra", "Ωmega", Before},           // other scripts after Latin
        {"", "a", Before},
        {"a b", "a-b", Before},               // whitespace, punctuation, digits, letters
        {"a-b", "a1", Before},
        {"a{", "a0", Before},                 // ASCII puts { after the letters
        {"a~", "a\xe2\x80\x93", Before},      // ASCII punctuation before an en dash
        {"a\xe2\x80\x93", "a0", Before},
        {"10 kg", "9 kg", Before},
        {"9", "a", Before},
        {"ab", "ab\xff", Before},             // a byte that is not UTF-8 stands for itself
    };
    for (const Case& c : table) {
        const std::string a = ui::RowOrder::sortKey(c.a);
        const std::string b = ui::RowOrder::sortKey(c.b);
        if (c.relation == Same)
            EXPECT_EQ(a, b) << c.a << " / " << c.b;
        else
            EXPECT_LT(a, b) << c.a << " / " << c.b;
    }
}

TEST(RowOrder, SortsTextsInDictionaryOrderWithTiesByBytesThenSourceOrder)
{
    db::RowStore store = makeStore({{"T", db::FieldType::Text}},
                                   {
                                       {"banana"},   // 0
                                       {"Ábaco"},    // 1
                                       {null},       // 2
                                       {"Banana"},   // 3
                                       {"abacaxi"},  // 4
                                       {"banana"},   // 5: the same text as row 0
                                       {""},         // 6
                                       {"ÁBACO"},    // 7
                                       {"Ação"},     // 8
                                       {"Coração"},  // 9
                                       {"coracao"},  // 10
                                       {null},       // 11
                                       {"zebra"},    // 12
                                       {"10 kg"},    // 13
                                       {"9 kg"},     // 14
                                   });
    struct Case {
        Qt::SortOrder order;
        std::vector<int> expected;
    };
    // "ÁBACO" and "Ábaco" share a key, so bytes decide: B is below b, and row 7 precedes row 1
    // ascending. Rows 0 and 5 are the same text, so they stay as 0, 5 even when descending.
    const Case cases[] = {
        {Qt::AscendingOrder, {2, 11, 6, 13, 14, 4, 7, 1, 8, 3, 0, 5, 9, 10, 12}},
        {Qt::DescendingOrder, {12, 10, 9, 0, 5, 3, 8, 1, 7, 4, 14, 13, 6, 2, 11}},
    };
    for (const Case& c : cases) {
        ui::RowOrder order(&store);
        order.setSort(0, c.order);
        order.apply();
        EXPECT_EQ(rowsOf(order), c.expected) << c.order;
    }

    // The value list: one row per exact value, in the same order; filters stay exact.
    ui::RowOrder order(&store);
    // Only rows 5 and 11 drop out, as exact repeats of rows 0 and 2. Texts that merely share a
    // key, such as rows 7 and 1, are both listed.
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{2, 6, 13, 14, 4, 7, 1, 8, 3, 0, 9, 10, 12}));
    // "abaco" has the same sort key as rows 1 and 7 but matches neither, because filters compare
    // the text itself and not its key.
    const std::pair<QVariant, std::vector<int>> filters[] = {
        {QStringLiteral("banana"), {0, 5}},
        {QStringLiteral("Banana"), {3}},
        {QStringLiteral("abaco"), {}},
        {QStringLiteral(""), {6}},
        {QVariant(), {2, 11}},
    };
    for (const auto& [value, expected] : filters) {
        // Setting a filter on a column replaces the one already there, so a single order can run
        // through all the cases.
        order.setFilter(0, value);
        order.apply();
        EXPECT_EQ(rowsOf(order), expected) << value.toString().toStdString();
    }

    // An edit: the column's keys are built again after invalidate.
    order.clearFilters();
    order.setSort(0, Qt::AscendingOrder);
    order.apply();
    store.setValue(12, 0, QStringLiteral("Aardvark"));
    order.invalidate();
    order.apply();
    // "Aardvark" sorts just before "abacaxi". The two nulls, the empty text and the two texts
    // starting with digits fill positions 0 to 4, so row 12 lands at 5.
    EXPECT_EQ(order.sourceRow(5), 12);
}

TEST(RowOrder, SortsSpecialNumbersWithNullFirstAndNaNLast)
{
    const db::RowStore store = makeStore({{"N", db::FieldType::Float}},
                                         {{"NaN"}, {"1"}, {null}, {"-Infinity"}, {"Infinity"}, {"-0"}, {"0"}, {"-2"}});
    ui::RowOrder order(&store);
    order.setSort(0, Qt::AscendingOrder);
    order.apply();
    // The order is null, -Infinity, -2, the two zeros, 1, Infinity, NaN. NaN needs a fixed place
    // of its own because it compares false with every number.
    EXPECT_EQ(rowsOf(order), (std::vector<int>{2, 3, 7, 5, 6, 1, 4, 0}));
    order.setSort(0, Qt::DescendingOrder);
    order.apply();
    EXPECT_EQ(rowsOf(order), (std::vector<int>{0, 4, 1, 5, 6, 7, 3, 2}));  // -0 and 0 tie

    // -1 names no column. The value list still comes in ascending order, and -0 and 0 count as one
    // value, shown by row 5.
    order.setSort(-1);
    EXPECT_EQ(order.distinctRows(0), (std::vector<int>{2, 3, 7, 5, 1, 4, 0}));
    // NaN is not equal to itself, so a plain == would never find row 0. The filter 0.0 takes both
    // signs of zero.
    const std::pair<QVariant, std::vector<int>> filters[] = {
        {std::nan(""), {0}},
        {0.0, {5, 6}},  // not the null cell, which reads as 0
        {-std::numeric_limits<double>::infinity(), {3}},
    };
    for (const auto& [value, expected] : filters) {
        order.setFilter(0, value);
        order.apply();
        EXPECT_EQ(rowsOf(order), expected) << value.toDouble();
    }
}

TEST(RowOrder, LargeSortsAgreeWithAPlainStableSortOfTheKeys)
{
    // Enough rows for the sort's bulk passes, texts with long shared stretches, case and accent
    // variants, repeats and nulls; numbers with repeats, nulls and NaN.
    std::vector<std::vector<Cell>> rows;
    const char* stems[] = {"PICANHA BOVINA RESFRIADA PECA ", "Picanha bovina resfriada peça ", "picanha ", "Acém ", "ACEM ", ""};
    for (int r = 0; r < 20000; ++r) {
        // 7919 and 20011 share no factor, so h is different for each row and jumps about, which
        // leaves the source order unsorted. The largest product is about 158 million and fits an
        // int.
        const int h = (r * 7919) % 20011;
        // 1500 is a multiple of 6, so h % 1500 settles both the stem and the number. Equal texts
        // therefore recur about 13 times, and their order rests on the source order.
        Cell text = h % 97 == 0 ? Cell() : Cell(std::string(stems[h % 6]) + std::to_string(h % 1500));
        // The null test comes first, so a row where h divides by both 89 and 101, such as h = 0,
        // is null and not NaN.
        Cell number = h % 89 == 0 ? Cell() : h % 101 == 0 ? Cell("NaN") : Cell(std::to_string((h % 3000) - 1500) + ".25");
        rows.push_back({text, number, std::to_string(h % 50)});
    }
    const db::RowStore store = makeStore(
        {{"T", db::FieldType::Text}, {"N", db::FieldType::Float}, {"C", db::FieldType::Float}}, rows);
    std::vector<std::string> keys;
    for (const auto& row : rows)
        keys.push_back(row[0] ? ui::RowOrder::sortKey(*row[0]) : std::string());
    // The leading flag is false for null, which keeps null ahead of the empty text even though
    // both have an empty key. After it come the folded key and then the raw bytes.
    auto textRank = [&](int r) { return std::make_tuple(rows[r][0].has_value(), keys[r], rows[r][0].value_or("")); };
    // The first element puts null at 0, numbers at 1 and NaN at 2. NaN's own value is replaced by
    // 0, so all NaN rows tie and keep their source order.
    auto numberRank = [&](int r) {
        const double v = rows[r][1] ? std::stod(*rows[r][1]) : 0;
        return std::make_tuple(!rows[r][1] ? 0 : std::isnan(v) ? 2 : 1, std::isnan(v) ? 0 : v);
    };
    for (int column : {0, 1}) {
        for (bool descending : {false, true}) {
            std::vector<int> expected(rows.size());
            std::iota(expected.begin(), expected.end(), 0);
            // Swapping the two sides gives descending order while the stable sort still leaves
            // ties in source order. Reversing an ascending result would turn the ties around.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                if (column == 0)
                    return descending ? textRank(b) < textRank(a) : textRank(a) < textRank(b);
                return descending ? numberRank(b) < numberRank(a) : numberRank(a) < numberRank(b);
            });
            ui::RowOrder order(&store);
            order.setSort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            order.apply();
            EXPECT_EQ(order.rows(), expected) << "column " << column << " descending " << descending;

            // A few hundred rows kept take their places in the sorted order now at hand.
            order.setFilter(2, 7.0);
            order.apply();
            // erase_if keeps the remaining rows in their relative order, so the sorted list cut
            // down to C = 7, about 400 rows, is exactly what the filtered view must show.
            std::erase_if(expected, [&](int r) { return *rows[r][2] != "7"; });
            EXPECT_EQ(order.rows(), expected) << "filtered, column " << column << " descending " << descending;
        }
    }
}
