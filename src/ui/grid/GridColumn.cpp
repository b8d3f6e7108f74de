/*
 * Keeps the settings of one view column and signals when they are set. Widths go out through
 * widthChanged() and the other settings through changed(). The sort order is not stored here: it
 * is read from and written to the view under the column's current position.
 */
#include "ui/grid/GridColumn.h"

#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"

#include <algorithm>

namespace ui {

GridColumn::GridColumn(GridView* view, const QString& fieldName, const QString& caption, int width)
    : QObject(view)
    , m_view(view)
    , m_caption(caption)
    , m_fieldName(fieldName)
    , m_width(width)
{
}

GridColumn::~GridColumn() = default;

int GridColumn::index() const
{
    // Searched on each call, so the answer follows the view's present column order; -1 when the
    // view does not list this column.
    for (int i = 0; i < m_view->columnCount(); ++i)
        if (m_view->column(i) == this)
            return i;
    return -1;
}

void GridColumn::setCaption(const QString& caption)
{
    m_caption = caption;
    emit changed();
}

void GridColumn::setFieldName(const QString& fieldName)
{
    m_fieldName = fieldName;
    emit changed();
}

int GridColumn::fieldIndex() const
{
    return m_view->gridModel()->fieldIndex(m_fieldName);
}

int GridColumn::width() const
{
    return m_width;
}

void GridColumn::setWidth(int width)
{
    // With a minimum of 50, a request for 30 gives 50.
    m_width = std::max(width, m_minWidth);
    emit widthChanged();
}

void GridColumn::setMinWidth(int width)
{
    m_minWidth = width;
    // A raised minimum widens a narrower column at once: width 64 with a new minimum of 80 becomes
    // 80. A lowered one leaves the width alone.
    if (m_width < width)
        m_width = width;
    emit widthChanged();
}

void GridColumn::setVisible(bool visible)
{
    m_visible = visible;
    emit changed();
}

void GridColumn::setEditable(bool editable)
{
    m_editable = editable;
    emit changed();
}

void GridColumn::setHeaderAlignment(Qt::Alignment alignment)
{
    m_headerAlignment = alignment;
    emit changed();
}

void GridColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    emit changed();
}

void GridColumn::setFiltering(bool on)
{
    m_filtering = on;
    emit changed();
}

void GridColumn::setSorting(bool on)
{
    m_sorting = on;
    emit changed();
}

SortOrder GridColumn::sortOrder() const
{
    return m_view->sortOrder(index());
}

void GridColumn::setSortOrder(SortOrder order)
{
    m_view->setSortOrder(index(), order);
}

void GridColumn::setCheckBox(const QString& checkedValue, const QString& uncheckedValue)
{
    m_checkBox = true;
    m_checked = checkedValue;
    m_unchecked = uncheckedValue;
    emit changed();
}

} // namespace ui
