/*
 * Turns a store's rows into the list a view shows, filtered by column values and sorted by one
 * column. The setters only record what is wanted; apply() then rebuilds m_rows, and sourceRow()
 * and viewRow() translate through the list it left. Filtering, sorting and distinctRows() share
 * per-column keys that keys() builds on first use and caches. Those keys and the cached sorted
 * order describe the store as it was when they were built, so a change of its data needs
 * invalidate() and then apply().
 */
#include "ui/RowOrder.h"

#include "db/RowStore.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace ui {

// Keys of one column. Numbers keep nulls as -infinity so that a plain '<' puts them first.
struct RowOrder::Keys {
    // Tells which vector holds the values: numbers when true, texts when false. The other one
    // stays empty.
    bool numeric = false;
    bool dates = false;
    std::vector<double> numbers;
    // Views, not copies: the bytes they point at must stay in place until invalidate() drops the
    // keys.
    std::vector<std::string_view> texts;
    std::vector<std::uint8_t> nulls;
};

namespace {

// A stored -infinity would have this same value, so a test that must tell it from a null looks at
// nulls as well.
constexpr double kNullKey = -std::numeric_limits<double>::infinity();

// Date-times compare within half a millisecond: a value that went through QDateTime and back
// need not be the same double.
constexpr double kDayTolerance = 0.5 / 86400000.0;

} // namespace

RowOrder::RowOrder(const db::RowStore* store)
    : m_store(store)
{
}

RowOrder::~RowOrder() = default;

void RowOrder::setStore(const db::RowStore* store)
{
    m_store = store;
    invalidate();
}

// Leaves m_rows alone: the old list stays in use until the next apply().
void RowOrder::invalidate()
{
    m_keys.clear();
    m_sortedAll.clear();
    m_sortedValid = false;
    m_inverseValid = false;
    m_lookups = 0;
}

// A change drops the sorted order but not the column keys, which do not depend on the sort.
void RowOrder::setSort(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_sortedValid = false;
    m_sortedAll.clear();
}

bool RowOrder::numeric(int column) const
{
    if (!m_store || column < 0 || column >= m_store->columnCount())
        return false;
    const db::FieldType t = m_store->column(column).type;
    return t == db::FieldType::Float || t == db::FieldType::DateTime;
}

// Works the value out both as a number and as bytes, since the column's type is looked at only
// when filterInto() compares. A null value sets neither and selects the null cells. A second call
// for a column replaces its filter.
void RowOrder::setFilter(int column, const QVariant& value)
{
    Filter f;
    f.value = value;
    f.isNull = !value.isValid() || value.isNull();
    if (!f.isNull) {
        if (value.typeId() == QMetaType::QDateTime)
            f.number = db::toDays(value.toDateTime());
        else if (value.typeId() == QMetaType::QDate)
            f.number = db::toDays(QDateTime(value.toDate(), QTime(0, 0)));
        else
            f.number = value.toDouble();
        f.bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray().toStdString()
                                                          : value.toString().toUtf8().toStdString();
    }
    m_filters[column] = std::move(f);
}

void RowOrder::clearFilter(int column)
{
    m_filters.erase(column);
}

void RowOrder::clearFilters()
{
    m_filters.clear();
}

bool RowOrder::hasFilter(int column) const
{
    return m_filters.count(column) != 0;
}

QVariant RowOrder::filterValue(int column) const
{
    const auto it = m_filters.find(column);
    return it == m_filters.end() ? QVariant() : it->second.value;
}

const RowOrder::Keys& RowOrder::keys(int column) const
{
    auto& slot = m_keys[column];
    if (slot)
        return *slot;
    // On the heap, so a reference handed out earlier stays good while keys of other columns are
    // added.
    slot = std::make_unique<Keys>();
    Keys& k = *slot;
    const int n = m_store ? m_store->rowCount() : 0;
    const bool valid = m_store && column >= 0 && column < m_store->columnCount();
    k.numeric = numeric(column);
    k.dates = valid && m_store->column(column).type == db::FieldType::DateTime;
    if (!valid) {
        // No such column: every cell null.
        k.nulls.assign(static_cast<std::size_t>(n), 1);
        k.texts.resize(static_cast<std::size_t>(n));
        return k;
    }
    // A null cell reads as 0 or as no bytes: only those need the null test.
    k.nulls.assign(static_cast<std::size_t>(n), 0);
    if (k.numeric) {
        k.numbers.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            const double v = m_store->number(r, column);
            if (v == 0 && m_store->isNull(r, column)) {
                k.nulls[r] = 1;
                k.numbers[r] = kNullKey;
            } else {
                k.numbers[r] = v;
            }
        }
    } else {
        k.texts.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            const std::string_view b = m_store->bytes(r, column);
            if (b.empty())
                k.nulls[r] = m_store->isNull(r, column);
            else
                k.texts[r] = b;
        }
    }
    return k;
}

// from gives the candidates and their order, which out keeps; null means the whole store in source
// order. out is cleared first, so it must not be the vector from points to. The first filter fills
// out and later ones only erase from it, so a row must pass them all. skipColumn leaves out one
// column's filter; -1 leaves out none.
void RowOrder::filterInto(const std::vector<int>* from, std::vector<int>& out, int skipColumn) const
{
    const int n = m_store ? m_store->rowCount() : 0;
    out.clear();
    bool first = true;
    for (const auto& [column, f] : m_filters) {
        if (column == skipColumn)
            continue;
        const Keys& k = keys(column);
        auto pass = [&](int r) -> bool {
            if (f.isNull)
                return k.nulls[r];
            if (k.nulls[r])
                return false;
            if (k.dates)
                return std::fabs(k.numbers[r] - f.number) <= kDayTolerance;
            return k.numeric ? k.numbers[r] == f.number : k.texts[r] == std::string_view(f.bytes);
        };
        if (first) {
            first = false;
            // The hot loop: a straight pass over the keys.
            if (!from && k.numeric && !k.dates && !f.isNull && f.number != kNullKey) {
                // This loop does not look at nulls. Their key is -infinity, so the condition above
                // sends a filter for that value to pass(), which does.
                const double v = f.number;
                const double* keys = k.numbers.data();
                for (int r = 0; r < n; ++r)
                    if (keys[r] == v)
                        out.push_back(r);
            } else if (!from && !k.numeric && !f.isNull) {
                // A null cell has an empty view, so a filter for an empty text needs the nulls
                // test too.
                const std::string_view wanted(f.bytes);
                const std::string_view* texts = k.texts.data();
                const std::uint8_t* nulls = k.nulls.data();
                for (int r = 0; r < n; ++r)
                    if (texts[r] == wanted && !nulls[r])
                        out.push_back(r);
            } else if (!from) {
                for (int r = 0; r < n; ++r)
                    if (pass(r))
                        out.push_back(r);
            } else {
                for (int r : *from)
                    if (pass(r))
                        out.push_back(r);
            }
        } else {
            std::erase_if(out, [&](int r) { return !pass(r); });
        }
    }
    if (first) {
        if (from) {
            out = *from;
        } else {
            out.resize(static_cast<std::size_t>(n));
            std::iota(out.begin(), out.end(), 0);
        }
    }
}

// Expects rows in ascending source order, as both callers pass them: text nulls are only
// partitioned and keep the order they came in. Equal values go by ascending source row in both
// directions: keys 5, 7, 5 in rows 0 to 2 give 0, 2, 1 ascending and 1, 0, 2 descending.
void RowOrder::sortRows(std::vector<int>& rows) const
{
    const Keys& k = keys(m_sortColumn);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // Ties fall back to the source row: a total order, so std::sort gives the stable result.
    if (k.numeric) {
        const double* v = k.numbers.data();
        if (descending)
            std::sort(rows.begin(), rows.end(), [v](int a, int b) { return v[a] > v[b] || (v[a] == v[b] && a < b); });
        else
            std::sort(rows.begin(), rows.end(), [v](int a, int b) { return v[a] < v[b] || (v[a] == v[b] && a < b); });
        return;
    }
    const std::uint8_t* nulls = k.nulls.data();
    const std::string_view* t = k.texts.data();
    // Nulls before every text ascending, after every text descending.
    auto split = descending
        ? std::stable_partition(rows.begin(), rows.end(), [nulls](int r) { return !nulls[r]; })
        : std::stable_partition(rows.begin(), rows.end(), [nulls](int r) { return nulls[r]; });
    // Only the rows with a text are sorted, by unsigned byte: "B" (0x42) comes before "a" (0x61),
    // and "é" (0xC3 0xA9 in UTF-8) after "z" (0x7A).
    auto begin = descending ? rows.begin() : split;
    auto end = descending ? split : rows.end();
    if (descending)
        std::sort(begin, end, [t](int a, int b) {
            const int c = t[a].compare(t[b]);
            return c > 0 || (c == 0 && a < b);
        });
    else
        std::sort(begin, end, [t](int a, int b) {
            const int c = t[a].compare(t[b]);
            return c < 0 || (c == 0 && a < b);
        });
}

const std::vector<int>& RowOrder::sortedAll() const
{
    if (m_sortedValid)
        return m_sortedAll;
    const int n = m_store ? m_store->rowCount() : 0;
    m_sortedAll.resize(static_cast<std::size_t>(n));
    std::iota(m_sortedAll.begin(), m_sortedAll.end(), 0);
    sortRows(m_sortedAll);
    m_sortedValid = true;
    return m_sortedAll;
}

// Without a sort, the result is the identity or the filtered rows in source order. With one, it
// either sorts the few rows that passed or filters the full sorted order; both give the same list
// because ties go by source row.
void RowOrder::apply()
{
    m_inverseValid = false;
    m_lookups = 0;
    const int n = m_store ? m_store->rowCount() : 0;
    const bool sorted = m_sortColumn >= 0 && m_store && m_sortColumn < m_store->columnCount();
    if (!sorted && m_filters.empty()) {
        m_rows.resize(static_cast<std::size_t>(n));
        std::iota(m_rows.begin(), m_rows.end(), 0);
        m_identity = true;
        return;
    }
    m_identity = false;
    if (!sorted) {
        filterInto(nullptr, m_rows, -1);
        return;
    }
    if (!m_filters.empty()) {
        // A filter that keeps few rows: a straight pass and a small sort of what it kept beat
        // walking the sorted order of every row (scattered reads), even when that is at hand.
        filterInto(nullptr, m_rows, -1);
        const double k = static_cast<double>(m_rows.size());
        // Sorting k rows takes about k*log2(k) steps. With n = 1000 and the sorted order at hand,
        // k = 200 gives about 1532, under 2000, and is sorted; k = 300 gives about 2471 and is
        // not. Without that order the limit is 250 rows, as the other route must first sort all
        // 1000.
        const bool few = m_sortedValid ? k * std::log2(k + 2) <= 2.0 * n : k <= n / 4.0;
        if (few) {
            sortRows(m_rows);
            return;
        }
    }
    // Otherwise the sorted order of every row, kept for the next filter, walked by the filters.
    filterInto(&sortedAll(), m_rows, -1);
}

int RowOrder::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

int RowOrder::sourceRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < rowCount() ? m_rows[static_cast<std::size_t>(viewRow)] : -1;
}

// Returns -1 for a row that is not shown. The first four lookups scan, the fifth builds the
// inverse; apply() and invalidate() restart the count.
int RowOrder::viewRow(int sourceRow) const
{
    if (sourceRow < 0)
        return -1;
    if (m_identity)
        return sourceRow < rowCount() ? sourceRow : -1;
    // A few lookups after a change scan the rows; many build the inverse once.
    if (!m_inverseValid && ++m_lookups <= 4) {
        const auto it = std::find(m_rows.begin(), m_rows.end(), sourceRow);
        return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
    }
    if (!m_inverseValid) {
        const int n = m_store ? m_store->rowCount() : 0;
        // Rows not shown keep -1: m_rows {2, 0} in a store of 3 gives {1, -1, 0}. The test against
        // n skips rows that a store which has shrunk no longer has.
        m_inverse.assign(static_cast<std::size_t>(n), -1);
        for (int i = 0; i < rowCount(); ++i)
            if (m_rows[i] < n)
                m_inverse[m_rows[i]] = i;
        m_inverseValid = true;
    }
    return sourceRow < static_cast<int>(m_inverse.size()) ? m_inverse[sourceRow] : -1;
}

// Returns one row per distinct value of the column, in ascending order of value whatever the sort
// is. The column's own filter is left out, so the values it hides are still listed. The stable
// sort keeps equal values in source order and unique keeps the first, so the lowest source row
// stands for each value.
std::vector<int> RowOrder::distinctRows(int column) const
{
    std::vector<int> rows;
    filterInto(nullptr, rows, column);
    const Keys& k = keys(column);
    if (k.numeric) {
        const double* v = k.numbers.data();
        std::stable_sort(rows.begin(), rows.end(), [v](int a, int b) { return v[a] < v[b]; });
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [&](int a, int b) { return k.nulls[a] == k.nulls[b] && v[a] == v[b]; }),
                   rows.end());
    } else {
        const std::uint8_t* nulls = k.nulls.data();
        const std::string_view* t = k.texts.data();
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            // Nulls go first, apart from empty texts with the same empty view; unique only merges
            // neighbours.
            if (nulls[a] != nulls[b])
                return nulls[a] > nulls[b];
            return t[a] < t[b];
        });
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [&](int a, int b) { return nulls[a] == nulls[b] && t[a] == t[b]; }),
                   rows.end());
    }
    return rows;
}

} // namespace ui
