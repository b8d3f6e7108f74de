// GridView's sorting and filtering: the view's commands handed to the row order, the header's
// indicator and click, and the filter drop-down. The rest of the view is in GridView.cpp.
#include "ui/grid/GridViewPrivate.h"

#include "ui/grid/FilterPopup.h"
#include "ui/grid/GridColumn.h"

#include <QListView>

#include <algorithm>

namespace ui {

// ---- sorting and filtering -------------------------------------------------------------------

bool GridView::canSort(int column) const
{
    const GridColumn* c = this->column(column);
    // A column with no store field has nothing to compare, so it is refused here; RowOrder
    // likewise treats a negative field as no sort.
    return c && dataMode() == DataMode::AllRows && c->sorting() && c->fieldIndex() >= 0;
}

bool GridView::canFilter(int column) const
{
    const GridColumn* c = this->column(column);
    return c && dataMode() == DataMode::AllRows && c->filtering() && c->fieldIndex() >= 0;
}

void GridView::setSortOrder(int column, SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    if (order == SortOrder::None) {
        // Taking the sort off a column that does not hold it leaves the current sort alone and
        // emits nothing.
        if (this->order().sortColumn() != column)
            return;
        this->order().setSort(-1);
    } else {
        this->order().setSort(column, order == SortOrder::Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    if (dataMode() == DataMode::AllRows) {
        // Raised only around this call, since a sort keeps the same set of rows. It must drop
        // again even on an exception, or a later filter change would pass for a mere reordering
        // and keep old sums.
        d->sortOnly = true;
        try {
            applySortAndFilters();
        } catch (...) {
            d->sortOnly = false;
            throw;
        }
        d->sortOnly = false;
    } else {
        showSortIndicator();
    }
    emit sortChanged(column, order);
}

void GridView::showSortIndicator()
{
    const int column = sortColumn();
    d->header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        d->header->setSortIndicator(column, order().sortOrder());
}

int GridView::sortColumn() const
{
    const int column = order().sortColumn();
    // The row order keeps a bare index that can outlast its column: with three columns left, a
    // kept index of 5 reads as no sort.
    return column < columnCount() ? column : -1;
}

SortOrder GridView::sortOrder(int column) const
{
    // The negative test comes first because sortColumn() is -1 when nothing is sorted, which a
    // column of -1 would match.
    if (column < 0 || column != sortColumn())
        return SortOrder::None;
    return order().sortOrder() == Qt::DescendingOrder ? SortOrder::Descending : SortOrder::Ascending;
}

void GridView::setColumnFilter(int column, const QVariant& value)
{
    if (column < 0 || column >= columnCount())
        return;
    // Stored in both modes, though rows are filtered only in all-rows mode. It replaces the
    // column's earlier filter; filters on different columns must all pass.
    order().setFilter(column, value);
    if (dataMode() == DataMode::AllRows)
        applySortAndFilters();
    d->header->viewport()->update();
    emit filterChanged(column);
}

void GridView::clearColumnFilter(int column)
{
    if (!order().hasFilter(column))
        return;
    order().clearFilter(column);
    if (dataMode() == DataMode::AllRows)
        applySortAndFilters();
    d->header->viewport()->update();
    emit filterChanged(column);
}

void GridView::clearFilters()
{
    if (!order().hasFilters())
        return;
    order().clearFilters();
    if (dataMode() == DataMode::AllRows)
        applySortAndFilters();
    d->header->viewport()->update();
    // One signal with -1 covers all the columns at once.
    emit filterChanged(-1);
}

bool GridView::isFiltered(int column) const
{
    return order().hasFilter(column);
}

QVariant GridView::columnFilter(int column) const
{
    return order().filterValue(column);
}

QStringList GridView::filterValues(int column) const
{
    QStringList out;
    if (!canFilter(column))
        return out;
    out << GridTexts::instance().all;
    const int fi = d->columns[column]->fieldIndex();
    // The column's own filter is skipped but the others count: with A = 1 and B = 2 set, A's list
    // offers each A value found in rows where B = 2.
    for (int source : order().distinctRows(column)) {
        const QVariant v = d->model->sourceValue(source, fi);
        // Null cells get their own entry, apart from empty texts, which distinctRows() also keeps
        // separate.
        out << ((!v.isValid() || v.isNull()) ? GridTexts::instance().blanks : d->model->sourceText(source, fi));
    }
    return out;
}

QWidget* GridView::showFilterPopup(int column)
{
    if (!canFilter(column))
        return nullptr;
    auto* popup = new FilterPopup(this, column);
    const int x = d->header->sectionViewportPosition(column);
    const QPoint below = d->header->mapToGlobal(QPoint(x, d->header->height()));
    const int rows = std::min(popup->list()->model()->rowCount(), 15);
    // The size hint is -1 when the list has no row to measure, hence the font-based height. With
    // 40 entries of 20 pixels, the popup is 15 * 20 + 8 = 308 high.
    const int rowHeight = popup->list()->sizeHintForRow(0) > 0 ? popup->list()->sizeHintForRow(0) : fontMetrics().height() + 4;
    popup->resize(std::max(d->header->sectionSize(column), 160), rows * rowHeight + 8);
    popup->move(below);
    popup->show();
    return popup;
}

RowOrder& GridView::order() const
{
    return d->model->order();
}

void GridView::applySortAndFilters()
{
    d->model->applyOrder();
    // Reordering can carry the focused row out of sight. The column is -1 without a current cell,
    // so it is raised to 0.
    if (focusedRow() >= 0)
        scrollTo(d->model->index(focusedRow(), std::max(0, currentIndex().column())));
}

void GridView::onHeaderSectionClicked(int section)
{
    emit headerClicked(section);
    // Looked up after the signal, as a handler may have changed the columns.
    const GridColumn* c = column(section);
    // In load-on-demand mode the click reorders nothing here, but the indicator still toggles:
    // a handler that sorts on the server reads the direction from it.
    if (!c || !c->sorting() || c->fieldIndex() < 0)
        return;
    // Clicks run ascending, descending, ascending and never back to unsorted; a column not sorted
    // yet reports None and so starts ascending.
    const SortOrder next = sortOrder(section) == SortOrder::Ascending
        ? SortOrder::Descending
        : SortOrder::Ascending;
    setSortOrder(section, next);
}

} // namespace ui
