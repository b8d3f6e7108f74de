/*
 * Shows a column's distinct values in a drop-down list and turns the picked entry into a filter on
 * the view. The constructor asks the model's row order for one source row per distinct value, and
 * the list model turns those row numbers into text when the list asks for it. A click or an
 * activation ends in choose(), which sets or clears the view's filter and closes the popup;
 * closing also deletes it.
 */
#include "ui/grid/FilterPopup.h"

#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"

#include <QAbstractListModel>
#include <QListView>
#include <QVBoxLayout>

namespace ui {

namespace {

// "(Todos)" and one entry per distinct value; texts are made only for the entries in sight.
class FilterValuesModel : public QAbstractListModel {
public:
    FilterValuesModel(const GridModel* grid, int storeColumn, const std::vector<int>* rows, QObject* parent)
        : QAbstractListModel(parent), m_grid(grid), m_column(storeColumn), m_rows(rows)
    {
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // Three distinct values give four entries, as entry 0 stands for all rows.
        return parent.isValid() ? 0 : static_cast<int>(m_rows->size()) + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        if (index.row() == 0)
            return GridTexts::instance().all;
        // Entry 1 reads element 0, because entry 0 has no source row.
        const int source = (*m_rows)[static_cast<std::size_t>(index.row() - 1)];
        const QVariant value = m_grid->sourceValue(source, m_column);
        if (!value.isValid() || value.isNull())
            return GridTexts::instance().blanks;
        return m_grid->sourceText(source, m_column);
    }

private:
    const GridModel* m_grid;
    int m_column;
    // Borrowed from the popup, not copied.
    const std::vector<int>* m_rows;
};

} // namespace

FilterPopup::FilterPopup(GridView* view, int column)
    : QFrame(view, Qt::Popup)
    , m_view(view)
    , m_column(column)
{
    setObjectName(QStringLiteral("FilterPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    const int storeColumn = view->column(column)->fieldIndex();
    m_rows = view->gridModel()->order().distinctRows(column);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("FilterList"));
    // Lets the list size all entries from one; otherwise the layout would ask for the text of each
    // value.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(new FilterValuesModel(view->gridModel(), storeColumn, &m_rows, m_list));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);

    ui::connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    ui::connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
}

void FilterPopup::choose(int entry)
{
    if (entry <= 0) {
        m_view->clearColumnFilter(m_column);
    } else if (entry <= static_cast<int>(m_rows.size())) {
        const int storeColumn = m_view->column(m_column)->fieldIndex();
        // The filter gets the stored value, not the text on show. An entry past the end sets
        // nothing and just closes.
        m_view->setColumnFilter(m_column, m_view->gridModel()->sourceValue(m_rows[entry - 1], storeColumn));
    }
    close();
}

} // namespace ui
