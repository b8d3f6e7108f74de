#pragma once

#include <QFrame>

#include <vector>

class QListView;

namespace ui {

class GridView;

// The drop-down of a column's value filter: "(Todos)" and the column's distinct values; a click
// applies the choice and closes it.
class FilterPopup : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY(FilterPopup)
public:
    FilterPopup(GridView* view, int column);

    QListView* list() const { return m_list; }
    // Applies entry `entry` (0 = all) and closes.
    void choose(int entry);

private:
    GridView* m_view;
    int m_column;
    std::vector<int> m_rows;  // source row of each value entry
    QListView* m_list;
};

} // namespace ui
