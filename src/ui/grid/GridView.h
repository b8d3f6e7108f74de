#pragma once

#include "ui/grid/GridTypes.h"

#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <memory>
#include <vector>

namespace db {
class Query;
class RowStore;
}

namespace ui {

class GridColumn;
class GridFooter;
class GridHeader;
class GridModel;
class RowOrder;

// The grid view over a data set: columns in the order added (header = caption), two data modes,
// a footer of summaries, sorting by a header click and filtering by value from a header
// drop-down when the column allows them (all-rows mode), custom cell colours, a check-box
// column, whole-row selection with the focused row kept in step with the query's current row.
// Default mode: all-rows.
class GridView : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY(GridView)
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // Data
    void setQuery(db::Query* query);   // binds the view to a query (null unbinds)
    db::Query* query() const;
    // Shows a bare row store (read-only, every row present) with display formats per store
    // column; for views of rows built without a database.
    void setRowStore(const db::RowStore* rows, const QStringList& displayFormats = {});
    const db::RowStore* rowStore() const;  // rows behind the view (the query's); null when none
    GridModel* gridModel() const;

    // Columns
    // Appends a column bound to fieldName; caption defaults to the field name, width in pixels
    // (0: 64). objectName may be set on the returned column.
    GridColumn* addColumn(const QString& fieldName, const QString& caption = {}, int width = 0);
    int columnCount() const;
    GridColumn* column(int index) const;                    // null out of range
    GridColumn* columnByName(const QString& objectName) const;
    GridColumn* columnByField(const QString& fieldName) const;  // any case, first match
    int columnIndex(const QString& fieldName) const;        // any case; -1 when no column has it
    void clearColumns();

    // Data mode; switching to all-rows fetches the open query whole.
    DataMode dataMode() const;
    void setDataMode(DataMode mode);

    // Rows held: fetched rows in load-on-demand mode; filtered and sorted rows in all-rows mode.
    int rowCount() const;
    int sourceRow(int viewRow) const;   // row of the store; -1 out of range
    int viewRow(int sourceRow) const;   // -1 when the view does not hold it
    // Raw value / display text of a held row by field name (any case, need not have a column)
    // or by column index; null / "" when unknown.
    QVariant value(int viewRow, const QString& fieldName) const;
    QVariant value(int viewRow, int column) const;
    QString displayText(int viewRow, const QString& fieldName) const;
    QString displayText(int viewRow, int column) const;

    // Focus
    int focusedRow() const;              // view row, -1 none
    void setFocusedRow(int viewRow);     // also moves the query's current row
    int focusedColumn() const;           // column index of the focused cell, -1 none

    // Sorting and filtering (applied in all-rows mode)
    // Sorts by a column (None: back to the data set's order); only the header indicator in
    // load-on-demand mode, where a header click toggles it just the same.
    void setSortOrder(int column, SortOrder order);
    int sortColumn() const;              // -1 none
    SortOrder sortOrder(int column) const;
    // Keeps the rows whose field value equals value (null variant: null cells).
    void setColumnFilter(int column, const QVariant& value);
    void clearColumnFilter(int column);
    void clearFilters();
    bool isFiltered(int column) const;
    QVariant columnFilter(int column) const;
    // Entries of a column's filter drop-down: "(Todos)", then the distinct display texts.
    QStringList filterValues(int column) const;
    // Opens the header's filter drop-down of a column (objectName "FilterPopup"; its list
    // "FilterList"); null when the column offers none.
    QWidget* showFilterPopup(int column);
    // Whether the header offers sorting / the filter drop-down for a column now.
    bool canSort(int column) const;
    bool canFilter(int column) const;

    // Footer
    // Adds a summary under a column: Sum of fieldName, or Count of rows (of rows whose fieldName
    // is not null when given); format is a number pattern such as "#,##0.00" or "Total:,0".
    // Returns the item's index.
    int addFooterItem(int column, SummaryKind kind, const QString& fieldName, const QString& format);
    int footerItemCount() const;
    int footerItemColumn(int item) const;  // column the item sits under
    // Value shown in load-on-demand mode, where the view sums nothing.
    void setFooterValue(int item, const QVariant& value);
    // The value shown: computed over the held rows in all-rows mode, the value set otherwise.
    QVariant footerValue(int item) const;
    QString footerText(int item) const;  // formatted; "" when there is no value
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    QWidget* footer() const;

    // Look
    void setCellStyler(CellStyler styler);
    // Style of the focused row; default bold black on the palette's 3D-light colour.
    void setSelectionStyle(const CellStyle& style);
    CellStyle cellStyle(int viewRow, int column) const;  // after the custom draw
    QColor gridLineColor() const;
    void setGridLineColor(const QColor& color);          // default grey
    // On: the visible columns share the view's width; off: each keeps its own width.
    void setColumnAutoWidth(bool on);
    bool columnAutoWidth() const;
    void fitColumnsToContent();          // sizes every visible column to its content

    // Text drawn in the middle of an empty view ("" draws nothing); the owner says when it
    // applies (a load that found nothing, not a filter that hides every row).
    void setEmptyText(const QString& text);
    QString emptyText() const;

signals:
    // A header section was clicked (emitted before the view's own sort).
    void headerClicked(int column);
    void focusedRowChanged(int viewRow);
    void sortChanged(int column, ui::SortOrder order);
    void filterChanged(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // Ctrl+End goes to the true last row: a data set not read to its end is read first, with
    // the progress window and its Cancel (a cancel stays on the rows read so far).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;

    RowOrder& order() const;  // the one keeper of the sort and filters, by view column
    void columnChanged(GridColumn* column);
    void columnResized(GridColumn* column);
    void syncColumns();
    void onAboutToReset();
    void onReset();
    void onQueryRowChanged(int viewRow);
    void onHeaderSectionClicked(int section);
    void onSectionResized(int section, int oldSize, int newSize);
    void placeFooter();
    void applySortAndFilters();
    void showSortIndicator();
    void moveFocus(int viewRow, bool moveQuery);
};

} // namespace ui
