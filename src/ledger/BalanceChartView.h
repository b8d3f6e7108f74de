#pragma once

#include <QChartView>
#include <QPoint>

class TF_GraficoSaldoProduto;

// The balance chart's view: drag zooms into a period, a double-click returns to the whole of it,
// a click picks a day, the day under the mouse shows in a tooltip and the grid's day is marked.
class BalanceChartView : public QChartView {
public:
    BalanceChartView(QChart* chart, TF_GraficoSaldoProduto* owner);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    TF_GraficoSaldoProduto* m_owner;
    QPoint m_pressedAt;
};
