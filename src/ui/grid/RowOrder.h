#pragma once

#include <QVariant>
#include <Qt>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class RowStore;
}

namespace ui {

// The rows a view holds over a RowStore in all-rows mode: the source rows that pass every
// column's value filter, in the order of the sort column. Works on an index permutation: filters
// pass over the store's columns in blocks, sorts over keys built once per column (ordered
// integers for numbers and dates; for texts a dictionary key compared byte for byte), so a
// million rows sort and filter without a generic proxy model. Texts sort in dictionary order
// (see sortKey), ties by their bytes; numbers with NaN after +infinity, as the server sorts them;
// nulls before every value ascending and after every value descending; equal values keep the
// source order.
class RowOrder {
public:
    explicit RowOrder(const db::RowStore* store = nullptr);
    ~RowOrder();
    RowOrder(const RowOrder&) = delete;
    RowOrder& operator=(const RowOrder&) = delete;

    // The store column behind each of this order's columns, asked at every apply(), so a column
    // whose binding changes keeps its sort and filter. Without one a column is the store column.
    void setFieldOf(std::function<int(int)> fieldOf);
    int fieldOf(int column) const;  // -1 when the column has no store column now

    // Binds the store (may be null); drops every cache, keeps sort and filters.
    void setStore(const db::RowStore* store);
    const db::RowStore* store() const { return m_store; }
    // The store's rows changed (fetched, edited, inserted, removed): drops the caches.
    void invalidate();

    // Sort column and direction; column -1 sorts by source order.
    void setSort(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Keeps only rows whose value in column equals value (a null variant keeps null cells).
    // Numbers compare as doubles, dates as day counts, texts byte for byte.
    void setFilter(int column, const QVariant& value);
    void clearFilter(int column);
    void clearFilters();
    bool hasFilter(int column) const;
    bool hasFilters() const { return !m_filters.empty(); }
    QVariant filterValue(int column) const;

    // Recomputes rows() from the store, the filters and the sort.
    void apply();
    // rows() becomes every row in source order; the sort and filters stay for a later apply().
    void applyNone();
    // True when rows() is the plain source order of every row (nothing filtered or sorted).
    bool isIdentity() const { return m_identity; }
    const std::vector<int>& rows() const { return m_rows; }
    int rowCount() const;
    int sourceRow(int viewRow) const;  // -1 when out of range
    int viewRow(int sourceRow) const;  // -1 when the row is filtered out

    // Source rows holding the distinct values of column's store column among the rows that pass
    // the other columns' filters, one row per value, in ascending order (null first).
    std::vector<int> distinctRows(int column) const;

    // The dictionary key of a UTF-8 text: case folded, accents and other marks dropped (Á, ä, Ç
    // and ª read as a, a, c, a), whitespace and punctuation before digits before letters. Keys
    // compare byte for byte; different texts may share a key.
    static std::string sortKey(std::string_view utf8);

private:
    struct Filter {
        QVariant value;
        bool isNull = false;
        double number = 0;
        std::string bytes;
    };
    struct Keys;
    const Keys& keys(int column) const;
    bool numeric(int column) const;
    // Passes over column in blocks, handing on the rows that pass filter, in ascending order.
    void scanFilter(int column, const Filter& filter, const std::function<void(const int*, int)>& onRows) const;
    std::vector<std::uint8_t> filterHits(int column, const Filter& filter) const;
    void filterInto(const std::vector<int>* from, std::vector<int>& out, int skipColumn) const;
    const std::vector<int>& sortedAll() const;
    // Sorts rows (each once) by their place in sortedAll(), which must be at hand.
    void sortByPlace(std::vector<int>& rows) const;
    int sortField() const;  // store column of the sort, -1 none
    void sortRows(std::vector<int>& rows) const;  // by the sort column
    void sortRows(std::vector<int>& rows, int column, bool descending) const;

    const db::RowStore* m_store = nullptr;
    std::function<int(int)> m_fieldOf;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::map<int, Filter> m_filters;
    std::vector<int> m_rows;
    mutable std::vector<int> m_inverse;  // source row -> view row, built on demand
    bool m_identity = true;
    mutable std::map<int, std::unique_ptr<Keys>> m_keys;
    mutable std::vector<int> m_sortedAll;  // every row in sort order, cached for filter changes
    mutable int m_sortedField = -1;         // the store column m_sortedAll was sorted by
    mutable bool m_sortedValid = false;
    mutable std::vector<std::uint32_t> m_places;  // source row -> its place in m_sortedAll, on demand
    mutable bool m_inverseValid = false;
    mutable int m_lookups = 0;
};

} // namespace ui
