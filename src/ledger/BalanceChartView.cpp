/*
 * Turns mouse input on a chart into zooming, tooltips and day picks, leaving to its owner whatever
 * depends on the data.
 */
#include "ledger/BalanceChartView.h"

#include "ui/Guard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>

BalanceChartView::BalanceChartView(QChart* chart, Owner& owner, QWidget* parent)
    : QChartView(chart, parent)
    , m_owner(owner)
{
    setRubberBand(QChartView::HorizontalRubberBand);
    setRenderHint(QPainter::Antialiasing);
    // Without tracking, moves arrive only while a button is held, and hovering would show no
    // tooltip.
    setMouseTracking(true);
}

void BalanceChartView::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    ui::guard(this, [&] {
        const QString text = m_owner.tooltipAt(event->position().toPoint());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                               this);
    });
}

void BalanceChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    ui::guard(this, [this] { m_owner.resetZoom(); });
    event->accept();
}

void BalanceChartView::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->position().toPoint();
    QChartView::mousePressEvent(event);
}

void BalanceChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // Distance is counted as horizontal plus vertical: with a drag distance of 10, a move of 6 and
    // 3 is still a click, 6 and 4 is a drag.
    const QPoint at = event->position().toPoint();
    // A drag is a zoom; only a press and release in place picks the day.
    const bool click = event->button() == Qt::LeftButton
                       && (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance();
    // The base class finishes its rubber band before the owner hears of the click.
    QChartView::mouseReleaseEvent(event);
    if (click)
        ui::guard(this, [&] { m_owner.clickedAt(at); });
}

void BalanceChartView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    m_owner.drawOver(*painter);
}
