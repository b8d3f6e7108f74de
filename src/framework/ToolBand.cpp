/*
 * Paints and lays out a white toolbar band of flat buttons whose pictures are drawn in code, not
 * loaded. The band places its margin strip, toolbar and bottom line by fixed geometry at each
 * resize, while the toolbar lines up its items in a horizontal layout that ends in a stretch.
 * Items take the toolbar's button height when they are added, so that height has to be set first.
 * A button turns its picture kind into an icon once, then paints frame, icon and caption from its
 * hover, pressed and enabled state.
 */
#include "framework/ToolBand.h"

#include "ui/Guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOption>

namespace framework {

namespace {

// The dark half of the edges drawn here, with white as the light half; which of the two lies on
// top and left decides whether an edge looks raised or sunken.
const QColor kShadow(160, 160, 160);

// The line at the foot of the band: a shadow line over a white one.
class BottomLineBevel : public QFrame {
public:
    explicit BottomLineBevel(QWidget* parent) : QFrame(parent) {}

protected:
    // Replaces QFrame's own painting, so frame style settings have no effect. Only the two lowest
    // pixel rows are drawn; anything above them shows what lies behind.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(kShadow);
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(Qt::white);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

// A plain child widget does not fill its own background, so the palette colour alone would not
// show without the auto-fill flag.
void whitePanel(QWidget* w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

// Pictures are drawn on a 12 x 12 grid and scaled to the requested size.
void drawPicture(QPainter& p, ToolPicture kind)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy = navyColor();
    switch (kind) {
    case ToolPicture::None:
        break;
    case ToolPicture::New: {
        QPainterPath page;
        page.moveTo(2, 0.5);
        page.lineTo(7.5, 0.5);
        page.lineTo(10, 3);
        page.lineTo(10, 11.5);
        page.lineTo(2, 11.5);
        page.closeSubpath();
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setPen(QPen(QColor(0, 150, 0), 2));
        p.drawLine(QPointF(6, 5), QPointF(6, 10));
        p.drawLine(QPointF(3.5, 7.5), QPointF(8.5, 7.5));
        break;
    }
    case ToolPicture::Edit: {
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(255, 200, 40));
        QPolygonF pencil;
        pencil << QPointF(8.5, 0.5) << QPointF(11.5, 3.5) << QPointF(4, 11) << QPointF(1, 11.5)
               << QPointF(1.5, 8.5);
        p.drawPolygon(pencil);
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.drawLine(QPointF(1.5, 8.5), QPointF(4, 11));
        break;
    }
    // Delete and Cancel share the red cross, as Find and Search below share the magnifying glass.
    case ToolPicture::Delete:
    case ToolPicture::Cancel:
        p.setPen(QPen(QColor(200, 0, 0), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 2), QPointF(10, 10));
        p.drawLine(QPointF(10, 2), QPointF(2, 10));
        break;
    case ToolPicture::Find:
    case ToolPicture::Search:
        p.setPen(QPen(navy, 1.6));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QPointF(4.8, 4.8), 3.6, 3.6);
        p.setPen(QPen(QColor(90, 60, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.6, 7.6), QPointF(11, 11));
        break;
    case ToolPicture::Filter: {
        QPolygonF funnel;
        funnel << QPointF(0.5, 1) << QPointF(11.5, 1) << QPointF(7, 6) << QPointF(7, 11)
               << QPointF(5, 10) << QPointF(5, 6);
        p.setPen(QPen(navy, 1));
        p.setBrush(QColor(90, 140, 220));
        p.drawPolygon(funnel);
        break;
    }
    case ToolPicture::Print:
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 0.5, 6, 4));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(0.5, 4.5, 11, 5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 7.5, 6, 4));
        break;
    case ToolPicture::Exit: {
        p.setPen(QPen(QColor(110, 60, 20), 1));
        p.setBrush(QColor(190, 120, 60));
        p.drawRect(QRectF(0.5, 0.5, 6, 11));
        p.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(8.5, 3.5), QPointF(11, 6));
        p.drawLine(QPointF(8.5, 8.5), QPointF(11, 6));
        break;
    }
    case ToolPicture::Ok:
        p.setPen(QPen(QColor(0, 150, 0), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(1.5, 6.5) << QPointF(4.5, 9.5) << QPointF(10.5, 2.5));
        break;
    case ToolPicture::Cost:
        p.setPen(QPen(QColor(0, 120, 0), 1));
        p.setBrush(QColor(255, 215, 0));
        p.drawEllipse(QPointF(6, 6), 5.4, 5.4);
        p.setPen(QPen(QColor(0, 100, 0), 1.4));
        p.drawLine(QPointF(6, 2.5), QPointF(6, 9.5));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // upper arc runs from 30 to 300 degrees and opens to the right; the lower starts at 210,
        // spans 270 and opens to the left, so together they form an S.
        p.drawArc(QRectF(4, 3.5, 4, 2.6), 30 * 16, 270 * 16);
        p.drawArc(QRectF(4, 6, 4, 2.6), 210 * 16, 270 * 16);
        break;
    case ToolPicture::Export:
        p.setPen(QPen(QColor(0, 100, 0), 1));
        p.setBrush(QColor(30, 130, 60));
        p.drawRect(QRectF(0.5, 0.5, 11, 11));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(3, 3), QPointF(9, 9));
        p.drawLine(QPointF(9, 3), QPointF(3, 9));
        break;
    case ToolPicture::Image:
        // A framed landscape: sky, sun and a hill.
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(QColor(170, 210, 250));
        p.drawRect(QRectF(0.5, 1.5, 11, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 200, 0));
        p.drawEllipse(QPointF(8.5, 4.3), 1.4, 1.4);
        p.setBrush(QColor(40, 140, 60));
        p.drawPolygon(QPolygonF({QPointF(1, 10), QPointF(4.5, 5), QPointF(7, 8), QPointF(8.5, 6.8), QPointF(11, 10)}));
        break;
    case ToolPicture::Chart:
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 11.5));
        p.drawLine(QPointF(0.5, 11.5), QPointF(11.5, 11.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 255));
        p.drawRect(QRectF(2.5, 6, 2, 5));
        p.setBrush(QColor(255, 0, 0));
        p.drawRect(QRectF(7, 8, 2, 3));
        p.setPen(QPen(QColor(0, 0, 128), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(1.5, 7), QPointF(4.5, 7), QPointF(4.5, 3), QPointF(8, 3), QPointF(8, 5),
                                  QPointF(11.5, 5)}));
        break;
    }
}

}  // namespace

QColor faceColor()
{
    return QColor(240, 240, 240);
}

QColor navyColor()
{
    return QColor(0, 0, 128);
}

QFont screenFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

QIcon toolPicture(ToolPicture kind, int size)
{
    // The null icon matters to SpeedButton::paintEvent, which then gives the caption nearly the
    // whole height.
    if (kind == ToolPicture::None)
        return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Floating-point division keeps sizes that are not multiples of 12 in proportion: 18 gives
    // 1.5, where integer division would give 1.
    p.scale(size / 12.0, size / 12.0);
    drawPicture(p, kind);
    // Painting has to end before the icon takes the pixmap, since a pixmap should not be shared
    // while a painter is active on it.
    p.end();
    return QIcon(pixmap);
}

// --- SpeedButton ---

SpeedButton::SpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click leaves the focus in the control being edited, so that control gets no focus-out from
    // it; handlers that need a pending edit committed must release the focus themselves.
    setFocusPolicy(Qt::NoFocus);
    setFont(screenFont(8, true));
    // Makes Qt repaint the button when the mouse enters or leaves; the hover frame depends on it.
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(12, 12));
}

void SpeedButton::setHint(const QString& hint)
{
    m_hint = hint;
    setToolTip(hint);
}

void SpeedButton::setShowHint(bool show)
{
    m_showHint = show;
}

void SpeedButton::setPicture(ToolPicture kind)
{
    m_picture = kind;
    // The picture is rendered for the icon size in force now. After a later setIconSize, call this
    // again to get it redrawn at the new size.
    setIcon(toolPicture(kind, iconSize().width()));
}

void SpeedButton::performClick()
{
    // Emits the signal directly instead of calling click(), which does nothing on a disabled
    // button. No pressed or released signal goes out and the checked state stays as it is.
    emit clicked(false);
}

QSize SpeedButton::sizeHint() const
{
    return QSize(65, 26);
}

bool SpeedButton::event(QEvent* e)
{
    // Reporting the event as handled keeps the base class from showing the tooltip, while the hint
    // text stays set for when showHint is turned on again.
    if (e->type() == QEvent::ToolTip && !m_showHint)
        return true;
    return QAbstractButton::event(e);
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    ui::guard(this, [&] {
        QPainter p(this);
        const QRect r = rect();
        const bool enabled = isEnabled();
        // Flat: a frame only while hovered or pressed.
        if (enabled && (isDown() || isChecked())) {
            p.setPen(kShadow);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(Qt::white);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        } else if (enabled && underMouse()) {
            p.setPen(Qt::white);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(kShadow);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        // Icon and caption move one pixel right and down while the button is held. A checked
        // button keeps the sunken frame but does not shift.
        const int shift = isDown() ? 1 : 0;
        const QSize pic = iconSize();
        int textTop = 2;
        if (!icon().isNull()) {
            const QPixmap pixmap = icon().pixmap(pic, enabled ? QIcon::Normal : QIcon::Disabled);
            p.drawPixmap((width() - pic.width()) / 2 + shift, 1 + shift, pixmap);
            // The caption starts below the picture: with a 12 pixel icon textTop is 13, which
            // leaves 13 of a 26 pixel button for the text. Without an icon it starts at 2.
            textTop = 1 + pic.height();
        }
        const QRect textRect(shift, textTop + shift, width(), height() - textTop);
        p.setFont(font());
        if (enabled) {
            p.setPen(navyColor());
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
        } else {
            // Engraved, as disabled captions are drawn.
            p.setPen(Qt::white);
            p.drawText(textRect.translated(1, 1), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic,
                       text());
            p.setPen(kShadow);
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
        }
    });
}

// --- ToolSeparator ---

ToolSeparator::ToolSeparator(int width, bool divider, QWidget* parent) : QWidget(parent), m_divider(divider)
{
    setFixedWidth(width);
}

void ToolSeparator::paintEvent(QPaintEvent*)
{
    if (!m_divider)
        return;
    QPainter p(this);
    // Centres the two-pixel line: at width 8 the shadow falls on column 3 and the white on column
    // 4.
    const int x = width() / 2 - 1;
    p.setPen(kShadow);
    p.drawLine(x, 1, x, height() - 2);
    p.setPen(Qt::white);
    p.drawLine(x + 1, 1, x + 1, height() - 2);
}

// --- ToolBar ---

ToolBar::ToolBar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch takes up the spare width and so keeps the items packed to the left. It has to
    // stay the last layout entry; addItem counts on that.
    m_layout->addStretch(1);
    whitePanel(this);
}

SpeedButton* ToolBar::addButton(const QString& name, const QString& caption, int width, ToolPicture picture)
{
    auto* button = new SpeedButton(this);
    button->setObjectName(name);
    button->setText(caption);
    // The height is fixed at creation, so a later setButtonHeight does not resize buttons that
    // already exist.
    button->setFixedSize(width, m_buttonHeight);
    button->setPicture(picture);
    addItem(button);
    return button;
}

ToolSeparator* ToolBar::addSeparator(const QString& name, int width, bool divider)
{
    auto* separator = new ToolSeparator(width, divider, this);
    separator->setObjectName(name);
    separator->setFixedHeight(m_buttonHeight);
    addItem(separator);
    return separator;
}

void ToolBar::addItem(QWidget* item)
{
    item->setParent(this);
    // Inserts just before the closing stretch: with two items the count is 3, and the new one goes
    // in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, item, 0, Qt::AlignTop);
}

void ToolBar::insertItem(QWidget* after, QWidget* item)
{
    item->setParent(this);
    // indexOf gives -1 for a widget that is not in the layout, so an unknown after also puts the
    // item first. After the last item the index is that of the stretch, which moves back one
    // place.
    const int at = after ? m_layout->indexOf(after) + 1 : 0;
    m_layout->insertWidget(at, item, 0, Qt::AlignTop);
}

// --- ToolBand ---

ToolBand::ToolBand(int buttonHeight, bool withSpacer, QWidget* parent)
    : QWidget(parent), Panel_TopToolBar(new QWidget(this)), ToolBar1(new ToolBar(this)),
      Bevel_Panel(new BottomLineBevel(this))
{
    setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    whitePanel(this);
    whitePanel(Panel_TopToolBar);
    // Comes before any item is added, because addButton and addSeparator read the height only when
    // they create their widget.
    ToolBar1->setButtonHeight(buttonHeight);
    setFixedHeight(37);
    if (withSpacer) {
        Panel_Separator_1 = new QWidget(ToolBar1);
        Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
        whitePanel(Panel_Separator_1);
        Panel_Separator_1->setFixedSize(1, buttonHeight);
        ToolBar1->addItem(Panel_Separator_1);
    }
    // The bevel's top row overlaps the toolbar's last row, so the bevel is kept above it in the
    // stacking order.
    Bevel_Panel->raise();
}

void ToolBand::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // There is no layout at this level. The strip covers rows 0 to 4, the toolbar 5 to 34 and the
    // bevel 34 to 36, with its two lines on rows 35 and 36. Only the width varies, as the height
    // is fixed at 37.
    Panel_TopToolBar->setGeometry(0, 0, width(), 5);
    ToolBar1->setGeometry(0, 5, width(), 30);
    Bevel_Panel->setGeometry(0, height() - 3, width(), 3);
}

}  // namespace framework
