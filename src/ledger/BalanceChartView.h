#pragma once

#include <QChartView>
#include <QPoint>
#include <QString>

class QPainter;

// The balance chart's view: drag zooms into a period (the chart's own rubber band); the rest of
// what the mouse does goes to the view's owner, which knows the days.
class BalanceChartView : public QChartView {
public:
    // What the view asks of whoever shows the chart in it.
    class Owner {
    public:
        // The tooltip at a point of the view (empty: none).
        virtual QString tooltipAt(const QPoint& viewPos) const = 0;
        // A double-click: the whole period again.
        virtual void resetZoom() = 0;
        // A left press and release in place (a drag is a zoom, not a click).
        virtual void clickedAt(const QPoint& viewPos) = 0;
        // After the chart is drawn, for what goes over it.
        virtual void drawOver(QPainter& painter) const = 0;

    protected:
        ~Owner() = default;
    };

    // owner outlives the view.
    BalanceChartView(QChart* chart, Owner& owner, QWidget* parent);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    Owner& m_owner;
    QPoint m_pressedAt;
};
