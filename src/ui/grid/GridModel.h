#pragma once

#include "ui/grid/GridTypes.h"
#include "ui/grid/RowOrder.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace db {
class Query;
class RowStore;
}

namespace ui {

// The model of the grid views: rows of a query's RowStore (or of a bare RowStore), in the
// order the view holds them; display text with the field's display format, the raw value as
// the edit role, colours and fonts from the custom draw. In load-on-demand mode it grows as the
// view asks for more rows; in all-rows mode it fetches the query whole and sorts and filters an
// index permutation.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY(GridModel)
public:
    // The source row of a cell, as an int.
    static constexpr int SourceRowRole = Qt::UserRole + 1;

    struct Column {
        QString fieldName;
        QString caption;
        Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::Alignment alignment;  // empty: numbers right, the rest left
        bool editable = false;
        bool checkBox = false;
        QString checkedValue = QStringLiteral("1");
        QString uncheckedValue = QStringLiteral("0");
        int fieldIndex = -1;  // resolved against the store
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // Binds a query (null unbinds); follows its open, close, fetches, edits and current row.
    void setQuery(db::Query* query);
    db::Query* query() const;
    // Binds a bare row store (read-only; all its rows are present) with display formats per
    // store column.
    void setRowStore(const db::RowStore* rows, const QStringList& displayFormats = {});
    const db::RowStore* rowStore() const;  // the query's or the bare one; null when none

    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return m_columns; }
    void setColumn(int index, const Column& column);  // header and cells of that column refresh

    DataMode dataMode() const { return m_mode; }
    void setDataMode(DataMode mode);  // all-rows fetches the open query whole

    // Sorting and filtering, the one place their state is kept; only all-rows mode applies them.
    RowOrder& order() { return m_order; }
    const RowOrder& order() const { return m_order; }
    void applyOrder();  // recomputes the rows after order() changed

    int sourceRow(int viewRow) const;   // -1 out of range
    int viewRow(int sourceRow) const;   // -1 when not held
    QVariant value(int viewRow, int column) const;        // raw value
    QString displayText(int viewRow, int column) const;   // text as shown
    QVariant fieldValue(int viewRow, int storeColumn) const;
    QString fieldText(int viewRow, int storeColumn) const;
    // The same by store row (held by the view or not).
    QVariant sourceValue(int sourceRow, int storeColumn) const;
    QString sourceText(int sourceRow, int storeColumn) const;
    int fieldIndex(const QString& fieldName) const;       // store column, any case; -1 unknown
    // Display format of a store column: the query field's, or the one given with a bare store.
    QString displayFormat(int storeColumn) const;

    // The focused view row draws with the selection style.
    void setFocusedRow(int viewRow);
    int focusedRow() const { return m_focused; }
    void setSelectionStyle(const CellStyle& style);
    const CellStyle& selectionStyle() const { return m_selection; }
    void setCellStyler(CellStyler styler);
    // The style of a cell after the custom draw.
    CellStyle cellStyle(int viewRow, int column) const;
    // The vertical header marks the focused row (plain data grid).
    void setRowIndicator(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The rows held changed as a whole (open, close, sort, filter, mode).
    void rowsReset();
    // The values of held rows changed (fetch, edit): footers recompute.
    void valuesChanged();
    // The query's current row moved to this view row (-1 when not held).
    void queryRowChanged(int viewRow);

private:
    void resolveFields();
    void rebuild();
    void onFetched(int firstRow, int lastRow);
    void onRowChanged(int row);
    void onStructureChanged();
    void onCurrentChanged(int row);
    void forgetStyles() const { m_cachedRow = -1; }
    bool writeCell(int viewRow, int column, const QVariant& value);

    QPointer<db::Query> m_query;
    const db::RowStore* m_store = nullptr;
    QStringList m_formats;
    std::vector<Column> m_columns;
    std::vector<QMetaObject::Connection> m_connections;
    DataMode m_mode = DataMode::AllRows;
    RowOrder m_order;
    int m_rows = 0;
    int m_builtRows = -1;  // store rows when the view's rows were last built
    int m_focused = -1;
    CellStyle m_selection;
    CellStyler m_styler;
    mutable bool m_stylerFailed = false;
    mutable int m_cachedRow = -1;
    mutable int m_cachedColumn = -1;
    mutable CellStyle m_cachedStyle;
    bool m_fetching = false;
    bool m_indicator = false;
};

} // namespace ui
