#pragma once

#include <QHeaderView>

namespace ui {

class GridView;

// Column header of a grid view: draws the filter drop-down button of the sections that offer
// it and opens the drop-down when the button is pressed.
class GridHeader : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY(GridHeader)
public:
    explicit GridHeader(GridView* view);

    // The drop-down button's rectangle inside a section's rectangle.
    static QRect buttonRect(const QRect& section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    GridView* m_view;
    int m_pressedButton = -1;
};

} // namespace ui
