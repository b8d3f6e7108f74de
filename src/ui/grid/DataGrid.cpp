/*
 * Shows a query in a table and keeps the table's current cell and the query's current record in
 * step. A model reset leads to rebuildColumns(), which makes the columns from the query's fields
 * and puts back titles, widths and hidden columns. A move in the table reaches the query through
 * currentChanged(), and a move of the query comes back through onQueryRowChanged(). Flags in Impl
 * stop these paths from setting each other off in a loop.
 */
#include "ui/grid/DataGrid.h"

#include "db/Query.h"
#include "ui/grid/GridDelegate.h"
#include "ui/grid/GridModel.h"
#include "ui/Guard.h"

#include <QHeaderView>

namespace ui {

namespace {
// Caps only the width measured from the contents; the user may drag a column wider.
constexpr int kMaxAutoWidth = 250;
}

struct DataGrid::Impl {
    GridModel* model = nullptr;
    bool readOnly = false;
    bool indicator = true;
    // Set while the grid itself moves the current cell or the query, so that the move is not
    // passed back to where it came from.
    bool syncing = false;
    // Stops rebuildColumns() from entering itself when setting the columns resets the model.
    bool rebuilding = false;
    // Set while sizes change by code, so that sectionResized does not record them as the user's
    // widths.
    bool applying = false;
    // Remembered apart from the current index, which is lost when the grid empties or the model
    // resets.
    int selectedColumn = 0;
    QStringList fields;       // the fields the columns were made for
    std::vector<int> widths;  // per column; a model reset forgets the header's own
    std::vector<bool> hidden;
    QStringList titles;
};

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent)
    , d(std::make_unique<Impl>())
{
    d->model = new GridModel(this);
    d->model->setDataMode(DataMode::LoadOnDemand);
    d->model->setRowIndicator(true);
    setModel(d->model);
    setItemDelegate(new GridDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);

    CellStyle selection;
    selection.text = palette().color(QPalette::HighlightedText);
    selection.background = palette().color(QPalette::Highlight);
    d->model->setSelectionStyle(selection);

    // Sizes the header reports while the model resets are its defaults, not the user's.
    ui::connect(d->model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { d->applying = true; });
    ui::connect(d->model, &QAbstractItemModel::modelReset, this, [this] {
        d->applying = false;
        rebuildColumns();
    });
    ui::connect(d->model, &GridModel::queryRowChanged, this, [this](int row) { onQueryRowChanged(row); });
    ui::connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        emit titleClicked(section, columnFieldName(section));
    });
    ui::connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Hiding a column reports size 0; storing that would lose the width to show it with again.
        if (!d->applying && section >= 0 && section < static_cast<int>(d->widths.size()) && size > 0)
            d->widths[section] = size;
    });
}

DataGrid::~DataGrid()
{
    // The children go after d: nothing of theirs may call back into it.
    d->model->disconnect(this);
    horizontalHeader()->disconnect(this);
}

void DataGrid::setQuery(db::Query* query)
{
    d->model->setQuery(query);
}

db::Query* DataGrid::query() const
{
    return d->model->query();
}

GridModel* DataGrid::gridModel() const
{
    return d->model;
}

void DataGrid::rebuildColumns()
{
    if (d->rebuilding)
        return;
    db::Query* q = query();
    const QStringList fields = q && q->isActive() ? q->fieldNames() : QStringList();
    // Columns follow the fields; the titles, widths and hidden columns a screen set are kept
    // while the same fields come back (a reopen, a new order), and start afresh otherwise.
    const bool same = fields == d->fields;
    // The count can differ with the same fields: closing the query empties the columns but leaves
    // d->fields alone, so reopening it with those fields makes the columns again with their saved
    // titles.
    if (static_cast<int>(d->model->columns().size()) != fields.size() || !same) {
        std::vector<GridModel::Column> columns;
        for (int i = 0; i < fields.size(); ++i) {
            GridModel::Column c;
            c.fieldName = fields[i];
            c.caption = same && i < static_cast<int>(d->titles.size()) ? d->titles[i] : fields[i];
            c.editable = !d->readOnly;
            columns.push_back(c);
        }
        d->rebuilding = true;
        d->model->setColumns(std::move(columns));
        d->rebuilding = false;
    }
    // An empty field list is not stored, which is what lets titles and widths outlast a closed
    // query.
    if (!same && !fields.isEmpty()) {
        d->fields = fields;
        d->titles = fields;
        d->widths.assign(static_cast<std::size_t>(columnCount()), 0);
        d->hidden.assign(static_cast<std::size_t>(columnCount()), false);
        d->applying = true;
        for (int i = 0; i < columnCount(); ++i) {
            // Shown first, so that a column hidden for the previous fields can be measured.
            setColumnHidden(i, false);
            resizeColumnToContents(i);
            // Only the stored width is capped here: contents 400 wide store 250, and the loop
            // below applies it.
            d->widths[i] = std::min(columnWidth(i), kMaxAutoWidth);
        }
        d->applying = false;
    }
    d->applying = true;
    for (int i = 0; i < columnCount() && i < static_cast<int>(d->widths.size()); ++i) {
        setColumnHidden(i, d->hidden[i]);
        if (!d->hidden[i])
            setColumnWidth(i, d->widths[i]);
    }
    d->applying = false;
    // The reset dropped the current cell, so it is set again from the query's record, or cleared
    // with -1 when no query is open.
    onQueryRowChanged(q && q->isActive() ? d->model->viewRow(q->currentRow()) : -1);
}

int DataGrid::columnCount() const
{
    return d->model->columnCount();
}

QString DataGrid::columnFieldName(int column) const
{
    const auto& columns = d->model->columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].fieldName : QString();
}

QString DataGrid::columnTitle(int column) const
{
    const auto& columns = d->model->columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].caption : QString();
}

// The title goes to the model for display and to d->titles so that rebuildColumns() can restore
// it.
void DataGrid::setColumnTitle(int column, const QString& title)
{
    if (column < 0 || column >= columnCount())
        return;
    GridModel::Column c = d->model->columns()[column];
    c.caption = title;
    d->model->setColumn(column, c);
    if (column < d->titles.size())
        d->titles[column] = title;
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < columnCount() && !isColumnHidden(column);
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columnCount())
        return;
    // Recorded as well as applied, because rebuildColumns() hides columns from this list.
    if (column < static_cast<int>(d->hidden.size()))
        d->hidden[column] = !visible;
    d->applying = true;
    setColumnHidden(column, !visible);
    if (visible && column < static_cast<int>(d->widths.size()))
        setColumnWidth(column, d->widths[column]);
    d->applying = false;
}

int DataGrid::selectedColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : d->selectedColumn;
}

void DataGrid::setSelectedColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    d->selectedColumn = column;
    // Stays in the current row, or takes the first when there is none. In an empty grid the column
    // is only remembered, for onQueryRowChanged() to use.
    const int row = currentIndex().isValid() ? currentIndex().row() : (d->model->rowCount() > 0 ? 0 : -1);
    if (row >= 0) {
        // Keeps currentChanged() from moving the query, as only the column was asked for.
        d->syncing = true;
        setCurrentIndex(d->model->index(row, column));
        d->syncing = false;
    }
}

int DataGrid::focusedRow() const
{
    return d->model->focusedRow();
}

bool DataGrid::isReadOnly() const
{
    return d->readOnly;
}

// Editing is switched in two places, the view's triggers and each column's editable flag. Columns
// made later take the flag from d->readOnly.
void DataGrid::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
    for (int i = 0; i < columnCount(); ++i) {
        GridModel::Column c = d->model->columns()[i];
        c.editable = !readOnly;
        d->model->setColumn(i, c);
    }
}

bool DataGrid::rowIndicator() const
{
    return d->indicator;
}

void DataGrid::setRowIndicator(bool on)
{
    d->indicator = on;
    d->model->setRowIndicator(on);
    verticalHeader()->setVisible(on);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        d->selectedColumn = current.column();
    const int row = current.isValid() ? current.row() : -1;
    // Done before the syncing test, so the focused row also follows moves made by the grid itself.
    d->model->setFocusedRow(row);
    if (d->syncing)
        return;
    db::Query* q = query();
    if (q && q->isActive() && row >= 0 && q->currentRow() != row) {
        d->syncing = true;
        // setRecNo() gets a number counted from 1: row 0 is record 1. The syncing flag makes
        // onQueryRowChanged() ignore the signal this may raise.
        guard(this, [&] { q->setRecNo(row + 1); });
        d->syncing = false;
    }
}

void DataGrid::onQueryRowChanged(int viewRow)
{
    if (d->syncing)
        return;
    d->syncing = true;
    if (viewRow >= 0 && viewRow < d->model->rowCount() && columnCount() > 0) {
        // The remembered column may lie beyond a query with fewer fields: 5 with 3 columns becomes
        // 2. std::clamp needs its upper bound not below the lower, hence the columnCount() test
        // above.
        const int column = std::clamp(d->selectedColumn, 0, columnCount() - 1);
        setCurrentIndex(d->model->index(viewRow, column));
        scrollTo(currentIndex());
    } else {
        // Clears the current index too. currentChanged() leaves selectedColumn alone for an
        // invalid index, so the column is still known when rows return.
        selectionModel()->clear();
    }
    // Needed even after setCurrentIndex(), which does not call currentChanged() when the cell was
    // already current.
    d->model->setFocusedRow(viewRow);
    d->syncing = false;
}

} // namespace ui
