/*
 * Adds a filter button to the column header and opens the filter popup from it. Painting and hit
 * testing both take the button's place from buttonRect(), so what is drawn and what reacts stay
 * the same. A press on the button is remembered in m_pressedButton and kept from the base class;
 * the following release opens the popup. Other presses go to QHeaderView, which handles sorting
 * clicks and resizing.
 */
#include "ui/grid/GridHeader.h"

#include "ui/Guard.h"
#include "ui/grid/GridView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionHeader>

namespace ui {

namespace {
constexpr int kButtonWidth = 14;
}

GridHeader::GridHeader(GridView* view)
    : QHeaderView(Qt::Horizontal, view)
    , m_view(view)
{
    setObjectName(QStringLiteral("GridHeader"));
    setSectionsClickable(true);
    setHighlightSections(false);
}

QRect GridHeader::buttonRect(const QRect& section)
{
    const int h = std::min(section.height() - 4, 14);
    // A section 100 wide and 20 high at the origin gives x = 99 - 14 = 85, y = 9 - 7 = 2 and a
    // button of 12 by 14.
    return QRect(section.right() - kButtonWidth, section.center().y() - h / 2, kButtonWidth - 2, h);
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const bool button = m_view->canFilter(logicalIndex);
    painter->save();
    if (!button) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    // The section as the style draws it, with its caption and sort arrow kept clear of the
    // drop-down button at its right.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    // Needs the general option filled above; this adds the section's own caption and sort
    // indicator.
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    QStyleOptionHeader label = opt;
    // The label loses the button's width at its right, so a long caption ends before the button.
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this).adjusted(0, 0, -kButtonWidth, 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = opt;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &opt, this);
        // Where the arrow goes depends on the style, so it is moved only when it would reach under
        // the button.
        if (arrow.rect.right() > rect.right() - kButtonWidth)
            arrow.rect.translate(-kButtonWidth, 0);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->restore();

    // A small framed button, so the drop-down does not read as a second sort arrow.
    const QRect box = buttonRect(rect);
    painter->save();
    // In a section narrower than the button, the clip stops it from spilling over the neighbour.
    painter->setClipRect(rect);
    painter->fillRect(box, palette().color(QPalette::Light));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_view->isFiltered(logicalIndex) ? QColor(0, 0, 255) : QColor(96, 96, 96);
    QPainterPath glyph;
    const QPointF c = QRectF(box).center();
    // A triangle 8 wide and 5 high pointing down, blue while the column is filtered and grey
    // otherwise.
    glyph.moveTo(c.x() - 4, c.y() - 2);
    glyph.lineTo(c.x() + 4, c.y() - 2);
    glyph.lineTo(c.x(), c.y() + 3);
    glyph.closeSubpath();
    painter->fillPath(glyph, colour);
    painter->restore();
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Added to all sections, also those without a button, so a fitted width does not depend on the
    // filter setting.
    size.rwidth() += kButtonWidth;
    return size;
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    guard(this, [&] {
        const QPoint pos = event->position().toPoint();
        const int logical = logicalIndexAt(pos);
        if (logical >= 0 && event->button() == Qt::LeftButton && m_view->canFilter(logical)) {
            const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical), height());
            if (buttonRect(section).contains(pos)) {
                // The base class does not see this press, so it starts neither a sort nor a
                // resize.
                m_pressedButton = logical;
                event->accept();
                return;
            }
        }
        m_pressedButton = -1;
        QHeaderView::mousePressEvent(event);
    });
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    guard(this, [&] {
        if (m_pressedButton >= 0) {
            const int column = m_pressedButton;
            // Cleared before the popup opens, so that events handled meanwhile do not find an old
            // press. The release opens the popup wherever the pointer is by then.
            m_pressedButton = -1;
            event->accept();
            m_view->showFilterPopup(column);
            return;
        }
        QHeaderView::mouseReleaseEvent(event);
    });
}

} // namespace ui
