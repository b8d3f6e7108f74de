#pragma once

#include <QTableView>

#include <memory>

namespace db {
class Query;
}

namespace ui {

class GridModel;

// The plain data grid: a read-only-or-not grid over a query with one column per field, created
// anew each time the query opens (title = field name, hidden columns stay columns), clickable
// titles, a selected column, and a row indicator.
class DataGrid : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY(DataGrid)
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setQuery(db::Query* query);    // null unbinds
    db::Query* query() const;
    GridModel* gridModel() const;

    int columnCount() const;            // one per field of the open query
    QString columnFieldName(int column) const;
    QString columnTitle(int column) const;
    void setColumnTitle(int column, const QString& title);
    bool isColumnVisible(int column) const;
    void setColumnVisible(int column, bool visible);

    // The column the focus is in; Enter moves it one to the right (the caller's rule).
    int selectedColumn() const;
    void setSelectedColumn(int column);
    int focusedRow() const;             // view row = the query's row, -1 none

    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    // The narrow column at the left that marks the current row.
    bool rowIndicator() const;
    void setRowIndicator(bool on);

signals:
    // A column title was clicked.
    void titleClicked(int column, const QString& fieldName);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void rebuildColumns();
    void onQueryRowChanged(int viewRow);
};

} // namespace ui
