#include "ui/grid/RowOrder.h"

#include "db/RowStore.h"
#include "ui/grid/Collation.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ui {

// Keys of one column, built on the first sort or value list of the column and kept until the
// store changes. Filters do not need them: they pass over the store itself.
struct RowOrder::Keys {
    enum class Kind { Number, Text, Blob };
    Kind kind = Kind::Blob;
    std::vector<std::uint64_t> order;      // Number: ordered integer per row, 0 for null
    std::vector<std::string_view> texts;   // Text and Blob: the stored bytes, empty for null
    std::vector<std::string_view> folded;  // Text: the dictionary key
    std::vector<std::uint8_t> nulls;       // Text and Blob
    std::vector<std::vector<char>> arena;  // dictionary keys that are not the text itself
};

namespace {

// Rows read from the store at a time: small enough to stay in the first-level cache.
constexpr int kBlock = 1024;

// Asks for memory read soon: scattered reads over a million rows wait on it far more than they
// compute.
inline void prefetch(const void* at)
{
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

// Date-times compare within half a millisecond: a value that went through QDateTime and back
// need not be the same double.
constexpr double kDayTolerance = 0.5 / 86400000.0;

// ---- number keys ------------------------------------------------------------------------------

// An unsigned integer in the order of the double: -0 as 0, every NaN after +infinity (where the
// server puts it), 0 left for null, below -infinity.
std::uint64_t orderKey(double v)
{
    if (v == 0)
        v = 0;
    std::uint64_t bits = std::isnan(v) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(v);
    constexpr std::uint64_t sign = std::uint64_t(1) << 63;
    return (bits & sign) ? ~bits : bits | sign;
}

// ---- sorting ----------------------------------------------------------------------------------

// A row with the part of its key being compared, kept side by side so the sort reads no other
// memory while the parts differ.
struct Entry {
    std::uint64_t key;
    std::uint32_t row;
};

bool entryLess(const Entry& a, const Entry& b)
{
    return a.key < b.key || (a.key == b.key && a.row < b.row);
}

// One stable pass of a radix sort: at holds how many items have each digit and becomes where
// the next item of each digit goes.
template <class Item, class Count, std::size_t N, class Digit>
void scatterByDigit(std::array<Count, N>& at, const Item* from, Item* to, std::size_t n, Digit digit)
{
    Count sum = 0;
    for (Count& c : at) {
        const Count count = c;
        c = sum;
        sum += count;
    }
    for (std::size_t i = 0; i < n; ++i)
        to[at[digit(from[i])]++] = from[i];
}

// Sorts entries by key, ties in the order they come in (stable): a byte at a time from the
// lowest, skipping the bytes every key shares. Faster than comparisons for many rows.
void radixSort(std::vector<Entry>& entries)
{
    const std::size_t n = entries.size();
    if (n < 512) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return;
    }
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (const Entry& e : entries)
        for (unsigned b = 0; b < 8; ++b)
            ++counts[b][(e.key >> (8 * b)) & 0xff];
    std::vector<Entry> buffer(n);
    Entry* from = entries.data();
    Entry* to = buffer.data();
    for (unsigned b = 0; b < 8; ++b) {
        std::array<std::size_t, 256>& at = counts[b];
        if (at[(from[0].key >> (8 * b)) & 0xff] == n)
            continue;
        scatterByDigit(at, from, to, n, [b](const Entry& e) { return (e.key >> (8 * b)) & 0xff; });
        std::swap(from, to);
    }
    if (from != entries.data())
        std::copy(from, from + n, entries.data());
}

// Sorts rows by distinct places below limit, each row in the low half of its item and its place
// in the high half: eleven bits of place a pass from the lowest, two passes for a million rows.
void radixSortPlaces(std::vector<std::uint64_t>& items, std::uint32_t limit)
{
    constexpr unsigned kBits = 11;
    constexpr std::uint64_t kMask = (1u << kBits) - 1;
    const std::size_t n = items.size();
    if (n < 256) {
        std::sort(items.begin(), items.end());
        return;
    }
    std::vector<std::uint64_t> buffer(n);
    std::uint64_t* from = items.data();
    std::uint64_t* to = buffer.data();
    std::array<std::uint32_t, 1u << kBits> at;
    for (unsigned shift = 0; shift < 32 && (limit - 1) >> shift; shift += kBits) {
        auto digit = [shift](std::uint64_t item) { return (item >> (32 + shift)) & kMask; };
        at.fill(0);
        for (std::size_t i = 0; i < n; ++i)
            ++at[digit(from[i])];
        scatterByDigit(at, from, to, n, digit);
        std::swap(from, to);
    }
    if (from != items.data())
        std::copy(from, from + n, items.data());
}

// Bytes [depth, depth + 8) of s as a big-endian integer, zeros past the end: integers compare as
// the bytes do.
std::uint64_t bytesAt(std::string_view s, std::size_t depth)
{
    if (depth >= s.size())
        return 0;
    unsigned char buffer[8] = {};
    std::memcpy(buffer, s.data() + depth, std::min<std::size_t>(8, s.size() - depth));
    std::uint64_t v = 0;
    for (unsigned char b : buffer)
        v = v << 8 | b;
    return v;
}

// Sorts entries whose keys share their bytes before depth and that come in row order, eight key
// bytes at a time (flip reverses the order of the keys), then by full(a, b), the whole order,
// where keys run out.
template <class Full>
void sortByKeyBytes(Entry* begin, Entry* end, const std::string_view* keys, std::size_t depth, std::uint64_t flip,
                    const Full& full, std::vector<Entry>& scratch)
{
    for (;;) {
        if (end - begin <= 16) {
            std::sort(begin, end, full);
            return;
        }
        bool more = false;
        bool same = true;
        for (Entry* e = begin; e < end; ++e) {
            const std::string_view key = keys[e->row];
            more = more || key.size() > depth;
            e->key = bytesAt(key, depth) ^ flip;
            same = same && e->key == begin->key;
        }
        if (!more) {
            std::sort(begin, end, full);
            return;
        }
        if (!same)
            break;
        depth += 8;  // a shared stretch of every key: no need to sort on it
    }
    if (end - begin > 4096) {
        // Stable, so each run of equal bytes stays in row order for the next eight.
        scratch.assign(begin, end);
        radixSort(scratch);
        std::copy(scratch.begin(), scratch.end(), begin);
    } else {
        std::sort(begin, end, entryLess);
    }
    for (Entry* run = begin; run < end;) {
        Entry* next = run + 1;
        while (next < end && next->key == run->key)
            ++next;
        if (next - run > 1)
            sortByKeyBytes(run, next, keys, depth + 8, flip, full, scratch);
        run = next;
    }
}

} // namespace

std::string RowOrder::sortKey(std::string_view utf8)
{
    std::string key;
    key.reserve(utf8.size());
    collation::appendKey(utf8, key);
    return key;
}

RowOrder::RowOrder(const db::RowStore* store)
    : m_store(store)
{
}

RowOrder::~RowOrder() = default;

void RowOrder::setFieldOf(std::function<int(int)> fieldOf)
{
    m_fieldOf = std::move(fieldOf);
    m_sortedValid = false;
}

int RowOrder::fieldOf(int column) const
{
    return m_fieldOf ? m_fieldOf(column) : column;
}

void RowOrder::setStore(const db::RowStore* store)
{
    m_store = store;
    invalidate();
}

void RowOrder::invalidate()
{
    m_keys.clear();
    m_sortedAll.clear();
    m_places.clear();
    m_sortedValid = false;
    m_inverseValid = false;
    m_lookups = 0;
}

void RowOrder::setSort(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_sortedValid = false;
    m_sortedAll.clear();
    m_places.clear();
}

bool RowOrder::numeric(int column) const
{
    if (!m_store || column < 0 || column >= m_store->columnCount())
        return false;
    const db::FieldType t = m_store->column(column).type;
    return t == db::FieldType::Float || t == db::FieldType::DateTime;
}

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
    slot = std::make_unique<Keys>();
    Keys& k = *slot;
    const int n = m_store ? m_store->rowCount() : 0;
    const auto rows = static_cast<std::size_t>(n);
    if (!m_store || column < 0 || column >= m_store->columnCount()) {
        // No such column: every cell null.
        k.nulls.assign(rows, 1);
        k.texts.resize(rows);
        return k;
    }
    const db::FieldType type = m_store->column(column).type;
    if (numeric(column)) {
        k.kind = Keys::Kind::Number;
        k.order.resize(rows);
        double values[kBlock];
        std::uint8_t nulls[kBlock];
        for (int first = 0; first < n; first += kBlock) {
            const int count = std::min(kBlock, n - first);
            m_store->readNumbers(column, first, count, values);
            m_store->readNulls(column, first, count, nulls);
            std::uint64_t* out = k.order.data() + first;
            for (int i = 0; i < count; ++i)
                out[i] = nulls[i] ? 0 : orderKey(values[i]);
        }
        return k;
    }
    k.kind = type == db::FieldType::Text ? Keys::Kind::Text : Keys::Kind::Blob;
    k.texts.resize(rows);
    k.nulls.resize(rows);
    if (n > 0) {
        m_store->readBytes(column, 0, n, k.texts.data());
        m_store->readNulls(column, 0, n, k.nulls.data());
    }
    if (k.kind != Keys::Kind::Text)
        return k;
    k.folded.resize(rows);
    constexpr std::size_t kArenaBlock = std::size_t(1) << 20;
    std::string key;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string_view text = k.texts[r];
        const std::size_t own = collation::ownKeyLength(text);
        if (own == text.size()) {
            k.folded[r] = text;
            continue;
        }
        key.assign(text.data(), own);
        collation::appendKey(text.substr(own), key);
        if (k.arena.empty() || k.arena.back().capacity() - k.arena.back().size() < key.size())
            k.arena.emplace_back().reserve(std::max(kArenaBlock, key.size()));
        std::vector<char>& block = k.arena.back();
        const std::size_t at = block.size();
        block.insert(block.end(), key.begin(), key.end());  // within capacity: earlier keys stay put
        k.folded[r] = std::string_view(block.data() + at, key.size());
    }
    return k;
}

namespace {

// Rows first.. of a block whose value passes match, collected without a branch per row.
template <class T, class Match>
int collect(int first, int count, const T* values, const std::uint8_t* nulls, Match match, int* rows)
{
    int kept = 0;
    if (nulls) {
        for (int i = 0; i < count; ++i) {
            rows[kept] = first + i;
            kept += match(values[i]) & !nulls[i];
        }
    } else {
        for (int i = 0; i < count; ++i) {
            rows[kept] = first + i;
            kept += match(values[i]);
        }
    }
    return kept;
}

// The number filters' tests, on one value and on two at once (a lane all ones where it passes).
struct Equal {
    double wanted;
    bool operator()(double v) const { return v == wanted; }
#if defined(__SSE2__)
    __m128d lanes(__m128d v) const { return _mm_cmpeq_pd(v, _mm_set1_pd(wanted)); }
#endif
};

struct IsNaN {
    bool operator()(double v) const { return std::isnan(v); }
#if defined(__SSE2__)
    __m128d lanes(__m128d v) const { return _mm_cmpunord_pd(v, v); }
#endif
};

struct Near {
    double wanted;
    double tolerance;
    bool operator()(double v) const { return std::fabs(v - wanted) <= tolerance; }
#if defined(__SSE2__)
    __m128d lanes(__m128d v) const
    {
        const __m128d distance = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(v, _mm_set1_pd(wanted)));
        return _mm_cmple_pd(distance, _mm_set1_pd(tolerance));
    }
#endif
};

// collect() for numbers that need no null test: eight values tested at once and only the rows
// that pass written, as a filter on a value keeps few rows.
template <class Match>
int collectNumbers(int first, int count, const double* values, const double* next, int nextCount, Match match,
                   int* rows)
{
    int kept = 0;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const double* v = values + i;
        if (i < nextCount)
            prefetch(next + i);
        unsigned mask = unsigned(_mm_movemask_pd(match.lanes(_mm_loadu_pd(v))))
            | unsigned(_mm_movemask_pd(match.lanes(_mm_loadu_pd(v + 2)))) << 2
            | unsigned(_mm_movemask_pd(match.lanes(_mm_loadu_pd(v + 4)))) << 4
            | unsigned(_mm_movemask_pd(match.lanes(_mm_loadu_pd(v + 6)))) << 6;
        for (; mask; mask &= mask - 1)
            rows[kept++] = first + i + std::countr_zero(mask);
    }
#endif
    for (; i < count; ++i) {
        rows[kept] = first + i;
        kept += match(values[i]);
    }
    return kept;
}

// Reads the column in place, a stretch of storage at a time.
template <class Match>
void scanNumbers(const db::RowStore& store, int column, bool needNulls, Match match,
                 const std::function<void(const int*, int)>& onRows)
{
    const int n = store.rowCount();
    std::uint8_t nulls[kBlock];
    int rows[kBlock];
    int length = 0;
    const double* values = n > 0 ? store.numbersAt(column, 0, std::min(kBlock, n), length) : nullptr;
    for (int first = 0; first < n;) {
        const int after = first + length;
        int nextLength = 0;
        const double* next = after < n ? store.numbersAt(column, after, std::min(kBlock, n - after), nextLength) : nullptr;
        int kept = 0;
        if (needNulls) {
            store.readNulls(column, first, length, nulls);
            kept = collect(first, length, values, nulls, match, rows);
        } else {
            kept = collectNumbers(first, length, values, next, nextLength, match, rows);
        }
        if (kept)
            onRows(rows, kept);
        first = after;
        values = next;
        length = nextLength;
    }
}

} // namespace

void RowOrder::scanFilter(int column, const Filter& f, const std::function<void(const int*, int)>& onRows) const
{
    const int n = m_store ? m_store->rowCount() : 0;
    int rows[kBlock];
    std::uint8_t nulls[kBlock];
    if (!m_store || column < 0 || column >= m_store->columnCount() || f.isNull) {
        // A null filter; a column not held has nothing but nulls.
        const bool held = m_store && column >= 0 && column < m_store->columnCount();
        if (!held && !f.isNull)
            return;
        for (int first = 0; first < n; first += kBlock) {
            const int count = std::min(kBlock, n - first);
            if (held)
                m_store->readNulls(column, first, count, nulls);
            else
                std::fill_n(nulls, count, 1);
            if (const int kept = collect(first, count, nulls, nullptr, [](std::uint8_t v) { return v != 0; }, rows))
                onRows(rows, kept);
        }
        return;
    }
    // Null cells read as 0 or as no bytes: only a value that looks like those needs the nulls.
    if (numeric(column)) {
        const double wanted = f.number;
        if (m_store->column(column).type == db::FieldType::DateTime)
            scanNumbers(*m_store, column, std::fabs(wanted) <= kDayTolerance, Near{wanted, kDayTolerance}, onRows);
        else if (std::isnan(wanted))
            scanNumbers(*m_store, column, false, IsNaN{}, onRows);
        else
            scanNumbers(*m_store, column, wanted == 0, Equal{wanted}, onRows);
        return;
    }
    const std::string_view wanted(f.bytes);
    const bool needNulls = wanted.empty();
    std::string_view texts[kBlock];
    for (int first = 0; first < n; first += kBlock) {
        const int count = std::min(kBlock, n - first);
        m_store->readBytes(column, first, count, texts);
        if (needNulls)
            m_store->readNulls(column, first, count, nulls);
        if (const int kept = collect(first, count, texts, needNulls ? nulls : nullptr,
                                     [wanted](std::string_view t) { return t == wanted; }, rows))
            onRows(rows, kept);
    }
}

std::vector<std::uint8_t> RowOrder::filterHits(int column, const Filter& filter) const
{
    std::vector<std::uint8_t> hits(static_cast<std::size_t>(m_store ? m_store->rowCount() : 0), 0);
    std::uint8_t* h = hits.data();
    scanFilter(column, filter, [h](const int* rows, int count) {
        for (int i = 0; i < count; ++i)
            h[rows[i]] = 1;
    });
    return hits;
}

void RowOrder::filterInto(const std::vector<int>* from, std::vector<int>& out, int skipColumn) const
{
    const int n = m_store ? m_store->rowCount() : 0;
    out.clear();
    // A filter on a column with no store column now waits for one.
    std::vector<std::pair<int, const Filter*>> active;
    for (const auto& [column, filter] : m_filters)
        if (column != skipColumn)
            if (const int field = fieldOf(column); field >= 0)
                active.emplace_back(field, &filter);
    if (active.empty()) {
        if (from) {
            out = *from;
        } else {
            out.resize(static_cast<std::size_t>(n));
            std::iota(out.begin(), out.end(), 0);
        }
        return;
    }
    if (!from) {
        // The hot path: one pass over the first filter's column collects its rows.
        scanFilter(active.front().first, *active.front().second,
                   [&out](const int* rows, int count) { out.insert(out.end(), rows, rows + count); });
        for (std::size_t i = 1; i < active.size() && !out.empty(); ++i) {
            const std::vector<std::uint8_t> hits = filterHits(active[i].first, *active[i].second);
            std::erase_if(out, [&hits](int r) { return !hits[static_cast<std::size_t>(r)]; });
        }
        return;
    }
    std::vector<std::uint8_t> pass = filterHits(active.front().first, *active.front().second);
    for (std::size_t i = 1; i < active.size(); ++i) {
        const std::vector<std::uint8_t> hits = filterHits(active[i].first, *active[i].second);
        for (std::size_t r = 0; r < pass.size(); ++r)
            pass[r] &= hits[r];
    }
    for (int r : *from)
        if (r >= 0 && r < n && pass[static_cast<std::size_t>(r)])
            out.push_back(r);
}

int RowOrder::sortField() const
{
    const int field = m_sortColumn >= 0 ? fieldOf(m_sortColumn) : -1;
    return m_store && field < m_store->columnCount() ? field : -1;
}

void RowOrder::sortRows(std::vector<int>& rows) const
{
    sortRows(rows, sortField(), m_sortOrder == Qt::DescendingOrder);
}

void RowOrder::sortRows(std::vector<int>& rows, int column, bool descending) const
{
    const Keys& k = keys(column);
    // Ties keep the source order both ways: the rows go in in source order, the sorts are stable.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    const std::uint64_t flip = descending ? ~std::uint64_t(0) : 0;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    if (k.kind == Keys::Kind::Number) {
        const std::uint64_t* key = k.order.data();
        for (int r : rows)
            entries.push_back({key[r] ^ flip, static_cast<std::uint32_t>(r)});
        radixSort(entries);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<int>(entries[i].row);
        return;
    }
    // Nulls before every text ascending, after every text descending.
    const std::uint8_t* nulls = k.nulls.data();
    std::vector<int> nullRows;
    for (int r : rows) {
        if (nulls[r])
            nullRows.push_back(r);
        else
            entries.push_back({0, static_cast<std::uint32_t>(r)});
    }
    const std::string_view* raw = k.texts.data();
    const bool text = k.kind == Keys::Kind::Text;
    const std::string_view* key = text ? k.folded.data() : raw;
    // The whole order: key, then (for texts) the bytes, then the source row.
    auto full = [key, raw, text, descending](const Entry& a, const Entry& b) {
        int c = key[a.row].compare(key[b.row]);
        if (c == 0 && text)
            c = raw[a.row].compare(raw[b.row]);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a.row < b.row;
    };
    std::vector<Entry> scratch;
    sortByKeyBytes(entries.data(), entries.data() + entries.size(), key, 0, flip, full, scratch);
    auto out = rows.begin();
    if (!descending)
        out = std::copy(nullRows.begin(), nullRows.end(), out);
    for (const Entry& e : entries)
        *out++ = static_cast<int>(e.row);
    if (descending)
        std::copy(nullRows.begin(), nullRows.end(), out);
}

void RowOrder::sortByPlace(std::vector<int>& rows) const
{
    const std::vector<int>& all = m_sortedAll;
    if (m_places.size() != all.size()) {
        m_places.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            m_places[static_cast<std::size_t>(all[i])] = static_cast<std::uint32_t>(i);
    }
    // The rows travel with their places: no second pass over the whole order to find them.
    constexpr std::size_t kAhead = 16;
    const std::size_t k = rows.size();
    std::vector<std::uint64_t> items(k);
    for (std::size_t i = 0; i < k; ++i) {
        if (i + kAhead < k)
            prefetch(&m_places[static_cast<std::size_t>(rows[i + kAhead])]);
        const auto row = static_cast<std::uint32_t>(rows[i]);
        items[i] = std::uint64_t(m_places[row]) << 32 | row;
    }
    radixSortPlaces(items, static_cast<std::uint32_t>(all.size()));
    for (std::size_t i = 0; i < k; ++i)
        rows[i] = static_cast<int>(static_cast<std::uint32_t>(items[i]));
}

const std::vector<int>& RowOrder::sortedAll() const
{
    // A column bound anew sorts by its new store column.
    if (m_sortedValid && m_sortedField == sortField())
        return m_sortedAll;
    m_places.clear();
    m_sortedField = sortField();
    const int n = m_store ? m_store->rowCount() : 0;
    m_sortedAll.resize(static_cast<std::size_t>(n));
    std::iota(m_sortedAll.begin(), m_sortedAll.end(), 0);
    sortRows(m_sortedAll);
    m_sortedValid = true;
    return m_sortedAll;
}

void RowOrder::apply()
{
    m_inverseValid = false;
    m_lookups = 0;
    const int n = m_store ? m_store->rowCount() : 0;
    const bool sorted = sortField() >= 0;
    if (!sorted && m_filters.empty()) {
        applyNone();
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
        const bool atHand = m_sortedValid && m_sortedField == sortField();
        const bool few = atHand ? k * std::log2(k + 2) <= 2.0 * n : k <= n / 4.0;
        if (few) {
            if (atHand)
                sortByPlace(m_rows);
            else
                sortRows(m_rows);
            return;
        }
    }
    // Otherwise the sorted order of every row, kept for the next filter, walked by the filters.
    filterInto(&sortedAll(), m_rows, -1);
}

void RowOrder::applyNone()
{
    m_inverseValid = false;
    m_lookups = 0;
    m_rows.resize(static_cast<std::size_t>(m_store ? m_store->rowCount() : 0));
    std::iota(m_rows.begin(), m_rows.end(), 0);
    m_identity = true;
}

int RowOrder::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

int RowOrder::sourceRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < rowCount() ? m_rows[static_cast<std::size_t>(viewRow)] : -1;
}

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
        m_inverse.assign(static_cast<std::size_t>(n), -1);
        for (int i = 0; i < rowCount(); ++i)
            if (m_rows[i] < n)
                m_inverse[m_rows[i]] = i;
        m_inverseValid = true;
    }
    return sourceRow < static_cast<int>(m_inverse.size()) ? m_inverse[sourceRow] : -1;
}

std::vector<int> RowOrder::distinctRows(int column) const
{
    std::vector<int> rows;
    filterInto(nullptr, rows, column);
    const int field = fieldOf(column);
    sortRows(rows, field, false);
    // Values that differ only in case or accents stay apart: a filter keeps exactly its value.
    const Keys& k = keys(field);
    if (k.kind == Keys::Kind::Number) {
        const std::uint64_t* v = k.order.data();
        rows.erase(std::unique(rows.begin(), rows.end(), [v](int a, int b) { return v[a] == v[b]; }), rows.end());
    } else {
        const std::uint8_t* nulls = k.nulls.data();
        const std::string_view* t = k.texts.data();
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [nulls, t](int a, int b) { return nulls[a] == nulls[b] && t[a] == t[b]; }),
                   rows.end());
    }
    return rows;
}

} // namespace ui
