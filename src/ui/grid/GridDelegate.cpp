/*
 * Draws each grid cell in three layers: the background, then a check box or the item's text, then
 * the grid lines. The colours and the check state come from the model's roles, so this class holds
 * only the line colour. Clicks and keys on checkable cells become a setData() call with the
 * opposite check state, and the model decides whether the write happens.
 */
#include "ui/grid/GridDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ui {

GridDelegate::GridDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The model draws the focused row itself (its selection colours come through the roles).
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // paint() places the box itself, so the style must not add its own beside the text.
    option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // A cell for which the model gives no background takes the palette's base colour.
    const QColor background = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                          : opt.palette.color(QPalette::Base);
    painter->fillRect(option.rect, background);
    // The fill is done; a brush left here would make the style paint the background again.
    opt.backgroundBrush = Qt::NoBrush;

    const QVariant check = index.data(Qt::CheckStateRole);
    // A valid check state marks a check-box cell, which gets no text.
    if (check.isValid()) {
        QStyleOptionButton box;
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
        // In a cell 64 wide starting at x 0, the centre is 31, so a box 13 wide starts at 31 - 6 =
        // 25.
        box.rect = QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
        box.state = QStyle::State_Enabled
            | (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.palette = opt.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    } else {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    painter->save();
    painter->setPen(m_gridColor);
    // Only the right and bottom edges are drawn, so neighbouring cells share one line.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QVariant check = index.data(Qt::CheckStateRole);
    if (!check.isValid())
        return false;
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release decides: letting the button go outside the cell leaves the value as it was.
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default: break;
    }
    if (!toggle)
        return false;
    const Qt::CheckState next = check.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    model->setData(index, next, Qt::CheckStateRole);
    // The event counts as handled whatever setData() returned.
    return true;
}

} // namespace ui
