/*
 * Joins a table view to its row model, header, cell delegate and footer, and keeps the column
 * objects, the header's sections and the focused row in step with them. Adding or clearing columns
 * resets the model, and the reset comes back through onAboutToReset and onReset, which restore
 * widths, visibility and focus. Focus runs both ways: a move in the view sets the query's record,
 * and a move of the query moves the view. Two flags stop these paths from feeding themselves:
 * applyingWidths while code sizes sections, syncing while focus and record are brought together.
 */
#include "ui/grid/GridView.h"

#include "db/Format.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridViewPrivate.h"
#include "ui/Guard.h"
#include "ui/ProgressWindow.h"

#include <QPainter>
#include <QScrollBar>

namespace ui {

namespace {

// What the model needs of a column's settings.
GridModel::Column modelColumn(const GridColumn& column)
{
    // fieldIndex is left at -1 here, because it is resolved against the store and not taken from
    // the column's settings.
    GridModel::Column c;
    c.fieldName = column.fieldName();
    c.caption = column.caption();
    c.headerAlignment = column.headerAlignment();
    c.alignment = column.alignment();
    c.editable = column.isEditable();
    c.checkBox = column.isCheckBox();
    c.checkedValue = column.checkedValue();
    c.uncheckedValue = column.uncheckedValue();
    return c;
}

// Pixels given to a column added with a zero or negative width.
constexpr int kDefaultWidth = 64;

} // namespace

GridView::GridView(QWidget* parent)
    : QTableView(parent)
    , d(std::make_unique<Impl>())
{
    // The model comes first because the footer is built on it, and the header is installed before
    // setModel so that it is bound to the model with the view.
    d->model = new GridModel(this);
    d->footer = new GridFooter(this, d->model);
    d->delegate = new GridDelegate(this);
    d->header = new GridHeader(this);
    setHorizontalHeader(d->header);
    setModel(d->model);
    setItemDelegate(d->delegate);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height, the text height plus 6 pixels: a font 16 high gives rows of 22.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    d->header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->header->setMinimumSectionSize(8);

    CellStyle selection;
    selection.text = QColor(0, 0, 0);
    selection.background = palette().color(QPalette::Midlight);
    selection.bold = true;
    d->model->setSelectionStyle(selection);
    // The row order keeps the sort and filters by view column and asks for each one's field as
    // it applies them: a column bound anew, or a query opened with other columns, still holds.
    order().setFieldOf([this](int c) {
        // column() gives null for an index out of range, so a sort or filter on a column that is
        // gone resolves to -1, no field.
        const GridColumn* col = column(c);
        return col ? col->fieldIndex() : -1;
    });

    // Connected after setModel: Qt calls slots in connection order, so the view and header have
    // done their own reset by the time onReset puts sections and focus back.
    ui::connect(d->model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { onAboutToReset(); });
    ui::connect(d->model, &QAbstractItemModel::modelReset, this, [this] { onReset(); });
    ui::connect(d->model, &GridModel::queryRowChanged, this, [this](int row) { onQueryRowChanged(row); });
    ui::connect(d->header, &QHeaderView::sectionClicked, this, [this](int section) { onHeaderSectionClicked(section); });
    ui::connect(d->header, &QHeaderView::sectionResized, this,
                [this](int section, int oldSize, int newSize) { onSectionResized(section, oldSize, newSize); });
}

GridView::~GridView()
{
    // The children go after d: nothing of theirs may call back into it.
    order().setFieldOf({});
    // The model and header outlive d for a moment, and a late reset or resize signal would
    // otherwise run a handler that reads d.
    d->model->disconnect(this);
    d->header->disconnect(this);
}

// ---- data ------------------------------------------------------------------------------------

void GridView::setQuery(db::Query* query)
{
    d->model->setQuery(query);
}

db::Query* GridView::query() const
{
    return d->model->query();
}

void GridView::setRowStore(const db::RowStore* rows, const QStringList& displayFormats)
{
    d->model->setRowStore(rows, displayFormats);
}

const db::RowStore* GridView::rowStore() const
{
    return d->model->rowStore();
}

GridModel* GridView::gridModel() const
{
    return d->model;
}

// ---- columns ---------------------------------------------------------------------------------

GridColumn* GridView::addColumn(const QString& fieldName, const QString& caption, int width)
{
    // An empty caption falls back to the field name, and a width of 0 becomes 64.
    auto* column = new GridColumn(this, fieldName, caption.isEmpty() ? fieldName : caption,
                                  width > 0 ? width : kDefaultWidth);
    ui::connect(column, &GridColumn::changed, this, [this, column] { columnChanged(column); });
    ui::connect(column, &GridColumn::widthChanged, this, [this, column] { columnResized(column); });
    // The column must be in the list before syncColumns, which builds the model's columns from
    // that list and, through the reset, sizes the new section.
    d->columns.push_back(column);
    syncColumns();
    return column;
}

int GridView::columnCount() const
{
    return static_cast<int>(d->columns.size());
}

GridColumn* GridView::column(int index) const
{
    return index >= 0 && index < columnCount() ? d->columns[static_cast<std::size_t>(index)] : nullptr;
}

GridColumn* GridView::columnByName(const QString& objectName) const
{
    // Exact match on the Qt object name; with duplicates the leftmost column wins.
    for (GridColumn* c : d->columns)
        if (c->objectName() == objectName)
            return c;
    return nullptr;
}

GridColumn* GridView::columnByField(const QString& fieldName) const
{
    const int i = columnIndex(fieldName);
    return i >= 0 ? column(i) : nullptr;
}

int GridView::columnIndex(const QString& fieldName) const
{
    // Ignores case and stops at the first match, so of two columns on the same field only the
    // lower index is found.
    for (int i = 0; i < columnCount(); ++i)
        if (d->columns[i]->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GridView::clearColumns()
{
    // The list is emptied first, so the reset in syncColumns already sees no columns, and the old
    // objects are deleted only after the model has let go of them. Sort, filters and footer items
    // refer to columns by index; left in place, they would attach themselves to whichever columns
    // are added next.
    std::vector<GridColumn*> old;
    old.swap(d->columns);
    order().clearFilters();
    order().setSort(-1);
    d->footer->clearItems();
    syncColumns();
    for (GridColumn* c : old)
        delete c;
}

void GridView::columnChanged(GridColumn* column)
{
    const int i = column->index();
    if (i < 0)
        return;
    // Refreshes this one column in place, without the full reset of syncColumns, so focus and the
    // other sections stay as they are.
    d->model->setColumn(i, modelColumn(*column));
    // Hiding or showing a section makes the header report a resize; the flag keeps that size from
    // being stored as the column's width.
    d->applyingWidths = true;
    d->header->setSectionHidden(i, !column->isVisible());
    d->applyingWidths = false;
    // A width set while the column was hidden was skipped by columnResized, so it is applied now
    // if the column is shown.
    columnResized(column);
    // Options and bindings may change what the header offers and what the rows hold.
    if (d->model->dataMode() == DataMode::AllRows && (order().hasFilter(i) || order().sortColumn() == i))
        applySortAndFilters();
    d->footer->invalidate();
    d->header->viewport()->update();
}

void GridView::columnResized(GridColumn* column)
{
    const int i = column->index();
    // The equality test ends the round trip with onSectionResized: a drag to 120 sets the column's
    // width to 120, and the call that follows finds the section at 120 and stops. Under auto width
    // the header alone decides sizes, so the column's width is kept but not applied.
    if (i < 0 || d->autoWidth || !column->isVisible() || d->header->sectionSize(i) == column->width())
        return;
    d->applyingWidths = true;
    d->header->resizeSection(i, column->width());
    d->applyingWidths = false;
}

void GridView::onSectionResized(int section, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // Done before the early return because the footer is drawn under the sections and has to
    // follow every resize, those made by code included.
    d->footer->update();
    // A hidden section reports size 0, which must not replace the width the column will need when
    // it is shown again.
    if (d->applyingWidths || d->autoWidth || section < 0 || section >= columnCount() || newSize <= 0)
        return;
    // A section dragged under the column's minimum goes back to it.
    d->columns[section]->setWidth(newSize);
}

void GridView::syncColumns()
{
    // The model's columns are built in the order of d->columns, so one number serves as grid
    // column, model column and header section.
    std::vector<GridModel::Column> columns;
    for (GridColumn* column : d->columns)
        columns.push_back(modelColumn(*column));
    d->model->setColumns(std::move(columns));  // resets: onReset applies widths and visibility
}

void GridView::onAboutToReset()
{
    // Stays set until onReset has restored the sections, so sizes the header reports in between
    // are not written to the columns.
    d->applyingWidths = true;
    // Has to be read before the reset, while view rows still map to the old order; a source row
    // keeps its meaning after a sort or filter, a view row does not.
    d->previousSource = d->model->sourceRow(d->model->focusedRow());
}

void GridView::onReset()
{
    // A reset forgets the header's sections: put the columns' own state back.
    d->applyingWidths = true;
    for (int i = 0; i < columnCount(); ++i) {
        const GridColumn* c = d->columns[i];
        d->header->setSectionHidden(i, !c->isVisible());
        if (d->autoWidth) {
            d->header->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            d->header->setSectionResizeMode(i, QHeaderView::Interactive);
            d->header->resizeSection(i, c->width());
        }
    }
    d->applyingWidths = false;
    showSortIndicator();
    // With sortOnly set the footer is just repainted, since a new order does not alter a sum or
    // count; otherwise its results are invalidated.
    if (d->sortOnly)
        d->footer->update();
    else
        d->footer->invalidate();

    // The focus follows the query's current row; a row no longer held gives way to the first.
    int target = -1;
    // An open query decides the focus. Without a query, the row focused before is looked up again:
    // source row 7, sorted to the third place, gives view row 2. A bound but closed query leaves
    // the target at -1.
    db::Query* q = query();
    if (q && q->isActive())
        target = d->model->viewRow(q->currentRow());
    else if (!q)
        target = d->model->viewRow(d->previousSource);
    // If the wanted row was filtered out, the query is taken along to the first row, or it would
    // stay on a record the view does not show. With no rows the target stays -1 and the focus is
    // cleared.
    const bool moveQuery = target < 0 && rowCount() > 0;
    if (moveQuery)
        target = 0;
    moveFocus(target, moveQuery);
}

void GridView::moveFocus(int viewRow, bool moveQuery)
{
    // Setting the index below calls currentChanged, and setRecNo can come back through
    // onQueryRowChanged; both return at once while this is set.
    d->syncing = true;
    if (viewRow >= 0 && viewRow < rowCount() && columnCount() > 0) {
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        // Keeps the current column if it is visible, otherwise takes the first visible one: with
        // columns 0 and 1 of four hidden, that is 2. If all are hidden the search ends on the
        // last.
        if (column < 0 || column >= columnCount() || d->header->isSectionHidden(column)) {
            column = 0;
            while (column < columnCount() - 1 && d->header->isSectionHidden(column))
                ++column;
        }
        const QModelIndex index = d->model->index(viewRow, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
        viewRow = -1;
    }
    // Compared before the model is told, since afterwards the two would be equal and the signal
    // would not be sent.
    const bool changed = d->model->focusedRow() != viewRow;
    d->model->setFocusedRow(viewRow);
    if (moveQuery && viewRow >= 0) {
        db::Query* q = query();
        const int s = sourceRow(viewRow);
        // Record numbers start at 1 and source rows at 0, so source row 4 is record 5. A query
        // already on the row is left alone.
        if (q && q->isActive() && s >= 0 && q->currentRow() != s)
            guard(this, [&] { q->setRecNo(s + 1); });
    }
    // Cleared before the signal, so a slot that moves the focus or the query again is handled
    // normally.
    d->syncing = false;
    if (changed)
        emit focusedRowChanged(viewRow);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    db::Query* q = query();
    // Ctrl+End means the last row of the whole result, so the remaining rows are fetched before
    // the base class works out the target. Plain End only moves along the row and fetches nothing.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier) && q && q->isActive() && !q->allFetched())
        guard(this, [&] { fetchAllRows(*q, this); });
    return QTableView::moveCursor(action, modifiers);
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    const int row = current.isValid() ? current.row() : -1;
    // moveFocus started this change and does the focus, query and signal work itself.
    if (d->syncing)
        return;
    const bool changed = d->model->focusedRow() != row;
    d->model->setFocusedRow(row);
    db::Query* q = query();
    const int s = sourceRow(row);
    if (q && q->isActive() && s >= 0 && q->currentRow() != s) {
        // Keeps the query's answer to setRecNo from moving the focus a second time.
        d->syncing = true;
        guard(this, [&] { q->setRecNo(s + 1); });
        d->syncing = false;
    }
    if (changed)
        emit focusedRowChanged(row);
}

void GridView::onQueryRowChanged(int viewRow)
{
    if (d->syncing)
        return;
    // The query has already moved, so it is not told again. A row the view does not hold arrives
    // as -1, which clears the selection and scrolls nowhere.
    moveFocus(viewRow, false);
    if (viewRow >= 0)
        scrollTo(d->model->index(viewRow, std::max(0, currentIndex().column())));
}

// ---- mode and rows ---------------------------------------------------------------------------

DataMode GridView::dataMode() const
{
    return d->model->dataMode();
}

void GridView::setDataMode(DataMode mode)
{
    if (mode == dataMode())
        return;
    if (mode == DataMode::LoadOnDemand) {
        // Rows not fetched cannot be filtered or sorted: the view shows the data set's order.
        order().clearFilters();
        order().setSort(-1);
    }
    // Comes after sort and filters are cleared, so the rows for load-on-demand are not built from
    // a leftover order.
    d->model->setDataMode(mode);
    d->footer->invalidate();
    d->header->viewport()->update();
}

void GridView::setEmptyText(const QString& text)
{
    if (d->emptyText == text)
        return;
    d->emptyText = text;
    viewport()->update();
}

QString GridView::emptyText() const
{
    return d->emptyText;
}

void GridView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The text is painted over the finished view, and only when no rows are held, whether none
    // were loaded or a filter removed them all.
    if (d->emptyText.isEmpty() || rowCount() > 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    QFont font = p.font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    p.setFont(font);
    // Near the top, where the first rows would be, so that it is seen on a tall window too.
    const QRect area = viewport()->rect().adjusted(16, 24, -16, 0);
    // The box is three text lines high and inset 16 pixels at each side: a viewport 400 wide
    // leaves 368 for wrapping.
    p.drawText(QRect(area.left(), area.top(), area.width(), 3 * p.fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, d->emptyText);
}

int GridView::rowCount() const
{
    return d->model->rowCount();
}

int GridView::sourceRow(int viewRow) const
{
    return d->model->sourceRow(viewRow);
}

int GridView::viewRow(int sourceRow) const
{
    return d->model->viewRow(sourceRow);
}

QVariant GridView::value(int viewRow, const QString& fieldName) const
{
    // The name is looked up among the store's columns, so a field can be read without having a
    // grid column.
    return d->model->fieldValue(viewRow, d->model->fieldIndex(fieldName));
}

QVariant GridView::value(int viewRow, int column) const
{
    return d->model->value(viewRow, column);
}

QString GridView::displayText(int viewRow, const QString& fieldName) const
{
    return d->model->fieldText(viewRow, d->model->fieldIndex(fieldName));
}

QString GridView::displayText(int viewRow, int column) const
{
    return d->model->displayText(viewRow, column);
}

int GridView::focusedRow() const
{
    return d->model->focusedRow();
}

void GridView::setFocusedRow(int viewRow)
{
    // Takes the query's record along. A row out of range clears the focus and leaves the query
    // where it is.
    moveFocus(viewRow, true);
    if (viewRow >= 0 && viewRow < rowCount())
        scrollTo(d->model->index(viewRow, std::max(0, currentIndex().column())));
}

int GridView::focusedColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

// ---- footer ----------------------------------------------------------------------------------

int GridView::addFooterItem(int column, SummaryKind kind, const QString& fieldName, const QString& format)
{
    return d->footer->addItem(column, kind, fieldName, format);
}

int GridView::footerItemCount() const
{
    return d->footer->itemCount();
}

int GridView::footerItemColumn(int item) const
{
    return d->footer->itemColumn(item);
}

void GridView::setFooterValue(int item, const QVariant& value)
{
    d->footer->setValue(item, value);
}

QVariant GridView::footerValue(int item) const
{
    return d->footer->value(item);
}

QString GridView::footerText(int item) const
{
    return d->footer->text(item);
}

void GridView::setFooterVisible(bool visible)
{
    d->footerVisible = visible;
    // The footer takes its space from the viewport's bottom margin, so showing or hiding it needs
    // a new layout and not just a repaint.
    updateGeometries();
}

bool GridView::isFooterVisible() const
{
    return d->footerVisible;
}

QWidget* GridView::footer() const
{
    return d->footer;
}

// ---- look ------------------------------------------------------------------------------------

void GridView::setCellStyler(CellStyler styler)
{
    d->model->setCellStyler(std::move(styler));
}

void GridView::setSelectionStyle(const CellStyle& style)
{
    d->model->setSelectionStyle(style);
}

CellStyle GridView::cellStyle(int viewRow, int column) const
{
    return d->model->cellStyle(viewRow, column);
}

QColor GridView::gridLineColor() const
{
    return d->delegate->gridLineColor();
}

void GridView::setGridLineColor(const QColor& color)
{
    d->delegate->setGridLineColor(color);
    viewport()->update();
}

void GridView::setColumnAutoWidth(bool on)
{
    d->autoWidth = on;
    // autoWidth is already false when the mode is being turned off, so this flag alone keeps the
    // section sizes from overwriting the widths that are being restored. Those widths survived the
    // stretching because onSectionResized ignores resizes under auto width.
    d->applyingWidths = true;
    for (int i = 0; i < columnCount(); ++i) {
        if (on) {
            d->header->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            d->header->setSectionResizeMode(i, QHeaderView::Interactive);
            d->header->resizeSection(i, d->columns[i]->width());
        }
    }
    d->applyingWidths = false;
}

bool GridView::columnAutoWidth() const
{
    return d->autoWidth;
}

void GridView::fitColumnsToContent()
{
    // Must come first: while auto width is on, columnResized would not pass the new widths to the
    // header.
    setColumnAutoWidth(false);
    for (int i = 0; i < columnCount(); ++i) {
        if (!d->columns[i]->isVisible())
            continue;
        // The wider of cells and caption wins: cells needing 90 under a header needing 110 give
        // 110. The section follows through the column's widthChanged signal.
        d->columns[i]->setWidth(std::max(sizeHintForColumn(i), d->header->sectionSizeHint(i)));
    }
}

// ---- geometry --------------------------------------------------------------------------------

void GridView::updateGeometries()
{
    // Runs first because the base class sets the margins for the two headers and leaves none at
    // the bottom; the footer's is then added with the other three kept.
    QTableView::updateGeometries();
    // The footer lives in a bottom margin of the viewport, under the columns it sums.
    const int height = d->footerVisible ? d->footer->preferredHeight() : 0;
    const QMargins m = viewportMargins();
    // Skipped when nothing changes, since setting margins lays the viewport out again.
    if (m.bottom() != height)
        setViewportMargins(m.left(), m.top(), m.right(), height);
    placeFooter();
}

void GridView::placeFooter()
{
    const QRect area = viewport()->geometry();
    const int height = d->footerVisible ? d->footer->preferredHeight() : 0;
    // QRect's bottom is the last row of pixels inside: a viewport at 20 with height 300 ends at
    // 319, so the footer starts at 320. Sharing the viewport's left edge and width lets section
    // positions serve for both.
    d->footer->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
    d->footer->setVisible(d->footerVisible);
    d->footer->update();
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Sideways scrolling shifts the columns the footer is aligned with; vertical scrolling leaves
    // it unchanged.
    if (dx != 0)
        d->footer->update();
}

} // namespace ui
