#pragma once

#include <QWidget>

namespace ui {

class GridView;

// The footer row under a grid view's columns: each footer item's text under its column,
// following the columns' positions and the horizontal scroll.
class GridFooter : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(GridFooter)
public:
    explicit GridFooter(GridView* view);

    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GridView* m_view;
};

} // namespace ui
