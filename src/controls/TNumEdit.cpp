#include "controls/TNumEdit.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEngine>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Characters the key filter works with; copy, paste and cut travel as their control codes.
constexpr char16_t kBackspace = 0x08;
constexpr char16_t kCopy = 0x03;
constexpr char16_t kPaste = 0x16;
constexpr char16_t kCut = 0x18;
constexpr char16_t kOtherControl = 0x01;

// QLineEdit's own inner margins around its text line (qlineedit_p.h); the unfocused
// painting uses them so the painted text stands where the edited text stands.
constexpr int kLineEditHorizontalMargin = 2;
constexpr int kLineEditVerticalMargin = 1;

QChar decimalSeparator()
{
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QChar(u',') : s.at(0);
}

QString groupSeparator()
{
    return QLocale().groupSeparator();
}

bool isClipboardKey(QChar k)
{
    return k == QChar(kCopy) || k == QChar(kPaste) || k == QChar(kCut);
}

// Adds one to a string of decimal digits; returns true when it grew a digit ("99" -> "100").
bool incrementDigits(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TNumEdit::~TNumEdit() = default;

long double TNumEdit::TextToValue(const QString& text)
{
    const QChar dec = decimalSeparator();
    std::string acc = "0";
    bool seenSeparator = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            acc.push_back(static_cast<char>(c.unicode()));
        } else if (c == dec && !seenSeparator) {
            acc.push_back('.');
            seenSeparator = true;
        }
    }
    long double value = 0;
    std::from_chars(acc.data(), acc.data() + acc.size(), value);
    if (acc != "0" && text.startsWith(u'-'))
        value = -value;
    return value;
}

QString TNumEdit::FormatValue(long double x, int decimals, bool grouped)
{
    if (!std::isfinite(x))
        x = 0;
    // Round to 18 significant digits first (what an extended value holds reliably), then to
    // the decimals on the decimal digits, half away from zero: 1.005 shows as 1,01.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 17);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    int intLen = std::stoi(sci.substr(ePos + 1)) + 1;
    if (intLen <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - intLen), '0');
        intLen = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(intLen + decimals);
    if (digits.size() < keep + 1)
        digits.append(keep + 1 - digits.size(), '0');
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp && incrementDigits(digits))
        ++intLen;

    std::string whole = digits.substr(0, static_cast<std::size_t>(intLen));
    const std::string fraction = digits.substr(static_cast<std::size_t>(intLen));
    const auto firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;

    QString out;
    if (x < 0 && !isZero)
        out += u'-';
    const QString group = groupSeparator();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (grouped && i > 0 && (whole.size() - i) % 3 == 0)
            out += group;
        out += QChar(whole[i]);
    }
    if (decimals > 0) {
        out += decimalSeparator();
        out += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return out;
}

long double TNumEdit::Value() const
{
    return TextToValue(text());
}

void TNumEdit::setValue(long double x)
{
    setText(FormatValue(x, FDecimals, false));
    if (hasFocus())
        selectAll();
    update();
}

quint8 TNumEdit::Decimals() const
{
    return FDecimals;
}

void TNumEdit::setDecimals(quint8 n)
{
    FDecimals = n;
    setText(FormatValue(Value(), FDecimals, false));
    if (hasFocus())
        selectAll();
    update();
}

Qt::Alignment TNumEdit::Alignment() const
{
    return QLineEdit::alignment() & Qt::AlignHorizontal_Mask;
}

void TNumEdit::setAlignment(Qt::Alignment a)
{
    a &= Qt::AlignHorizontal_Mask;
    if (a == Alignment())
        return;
    QLineEdit::setAlignment(a | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
}

bool TNumEdit::ShowSeparator() const
{
    return FShowSeparator;
}

void TNumEdit::setShowSeparator(bool b)
{
    if (b == FShowSeparator)
        return;
    FShowSeparator = b;
    update();
}

long double TNumEdit::MinValue() const
{
    return FMinValue;
}

void TNumEdit::setMinValue(long double v)
{
    FMinValue = v;
}

long double TNumEdit::MaxValue() const
{
    return FMaxValue;
}

void TNumEdit::setMaxValue(long double v)
{
    FMaxValue = v;
}

QString TNumEdit::paintedText() const
{
    return FormatValue(Value(), FDecimals, FShowSeparator);
}

void TNumEdit::Beep()
{
    QApplication::beep();
}

bool TNumEdit::wholeTextSelected() const
{
    // An empty text counts as wholly selected.
    return selectedText().size() == text().size();
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Only typed characters go through the filter; navigation, deletion and the dialog keys
    // (Enter, Esc, Tab) keep their usual meaning.
    QChar k;
    if (event->matches(QKeySequence::Copy)) {
        k = QChar(kCopy);
    } else if (event->matches(QKeySequence::Paste)) {
        k = QChar(kPaste);
    } else if (event->matches(QKeySequence::Cut)) {
        k = QChar(kCut);
    } else {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            QLineEdit::keyPressEvent(event);
            return;
        default:
            break;
        }
        const bool withControl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (event->key() == Qt::Key_Backspace) {
            k = withControl ? QChar(kOtherControl) : QChar(kBackspace);
        } else {
            const QString typed = event->text();
            if (typed.size() != 1 || (!withControl && (typed.at(0) < u' ' || typed.at(0) == QChar(0x7f)))) {
                QLineEdit::keyPressEvent(event);
                return;
            }
            k = withControl ? QChar(kOtherControl) : typed.at(0);
        }
    }
    event->accept();

    if (OnKeyPress)
        OnKeyPress(this, k);
    if (!k.isNull())
        FilterKey(k);
    if (k == u'-')
        ToggleSign(k);
    if (!k.isNull() && k == decimalSeparator())
        JumpToDecimals(k);
    if (!k.isNull())
        LimitDecimals(k);
    if (k.isNull())
        return;

    if (k == QChar(kPaste) && !fitsAfterInserting(QApplication::clipboard()->text())) {
        Beep();
        return;
    }
    if (k == QChar(kBackspace) || isClipboardKey(k)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The box does not scroll: a character that would not fit is refused.
    QString after = text();
    if (hasSelectedText())
        after.replace(selectionStart(), selectedText().size(), k);
    else
        after.insert(cursorPosition(), k);
    if (!fitsVisibleWidth(after) && QFontMetricsF(font()).horizontalAdvance(after) > QFontMetricsF(font()).horizontalAdvance(text())) {
        Beep();
        return;
    }
    if (event->text() == QString(k)) {
        QLineEdit::keyPressEvent(event);
    } else {
        QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(k));
        QLineEdit::keyPressEvent(&replaced);
    }
}

void TNumEdit::FilterKey(QChar& key)
{
    const QChar dec = decimalSeparator();
    const bool accepted = (key >= u'0' && key <= u'9') || key == u',' || key == u'-' || key == u'.'
        || key == dec || key == QChar(kBackspace) || isClipboardKey(key);
    if (key == u'.' || key == u',')
        key = dec;
    bool reject = !accepted;
    if (!reject && Value() < 0 && cursorPosition() == 0 && !hasSelectedText() && key != u'-')
        reject = true;  // nothing goes in front of the minus sign
    if (!reject && key == dec && FDecimals == 0)
        reject = true;
    if (reject) {
        Beep();
        key = QChar();
    }
}

void TNumEdit::ToggleSign(QChar& key)
{
    if (wholeTextSelected())
        return;
    const int pos = cursorPosition();
    QString t = text();
    const qsizetype oldLength = t.size();
    const long double value = Value();
    if (value > 0)
        t.prepend(u'-');
    else if (value < 0)
        t.remove(0, 1);
    if (t.size() != oldLength)
        setText(t);
    setCursorPosition(std::clamp(pos + static_cast<int>(t.size() - oldLength), 0, static_cast<int>(t.size())));
    key = QChar();
}

void TNumEdit::JumpToDecimals(QChar& key)
{
    if (wholeTextSelected())
        return;
    const QString t = text();
    const qsizetype sep = t.indexOf(decimalSeparator());
    if (sep >= 0) {
        setCursorPosition(static_cast<int>(sep + 1));
        key = QChar();
        return;
    }
    const int pos = cursorPosition();
    if (pos + FDecimals < t.size()) {
        setText(t.left(pos + FDecimals));
        setCursorPosition(pos);
    }
}

void TNumEdit::LimitDecimals(QChar& key)
{
    QString t = text();
    const qsizetype sep = t.indexOf(decimalSeparator());
    const int pos = cursorPosition();
    if (sep < 0 || pos <= sep || hasSelectedText() || t.size() - sep - 1 < FDecimals)
        return;
    // Backspace always passes; clipboard commands are not digits and must not cut one off.
    if (key == QChar(kBackspace) || isClipboardKey(key))
        return;
    if (pos < t.size()) {
        t.chop(1);
        setText(t);
        setCursorPosition(pos);
    } else {
        Beep();
        key = QChar();
    }
}

bool TNumEdit::CheckRange()
{
    if (FMinValue == 0 && FMaxValue == 0)
        return true;
    const long double value = Value();
    if (FMinValue <= value && value <= FMaxValue)
        return true;
    if (OnOutOfRange)
        OnOutOfRange(this);
    else
        Beep();
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool TNumEdit::fitsAfterInserting(const QString& inserted) const
{
    // As QLineEdit inserts: over the selection, at the caret, without line breaks.
    QString clean = inserted;
    clean.remove(u'\r');
    clean.remove(u'\n');
    QString after = text();
    if (hasSelectedText())
        after.replace(selectionStart(), selectedText().size(), clean);
    else
        after.insert(cursorPosition(), clean);
    // The same rule as a typed character: what would not fit may not make the text wider.
    return fitsVisibleWidth(after)
        || QFontMetricsF(font()).horizontalAdvance(after) <= QFontMetricsF(font()).horizontalAdvance(text());
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's Paste is held to the box's width as Ctrl+V is.
    for (QAction* pasteAction : menu->actions()) {
        // The standard menu names its entries only by their (translated) captions.
        if (pasteAction->text().section(u'\t', 0, 0) != QLineEdit::tr("&Paste"))
            continue;
        QObject::disconnect(pasteAction, &QAction::triggered, nullptr, nullptr);
        connect(pasteAction, &QAction::triggered, this, [this] {
            if (fitsAfterInserting(QApplication::clipboard()->text()))
                paste();
            else
                Beep();
        });
    }
    menu->popup(event->globalPos());
}

void TNumEdit::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasText() && !fitsAfterInserting(event->mimeData()->text())) {
        Beep();
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

bool TNumEdit::fitsVisibleWidth(const QString& candidate) const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    const int lineWidth = r.width() - 2 * kLineEditHorizontalMargin;
    // QLineEdit keeps one pixel beside the text for the cursor.
    return qRound(QFontMetricsF(font()).horizontalAdvance(candidate)) + 1 <= lineWidth;
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    // Coming back from another window or a popup is no entry into the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusInEvent(event);
        return;
    }
    setText(FormatValue(Value(), FDecimals, false));
    QLineEdit::focusInEvent(event);
    selectAll();
    m_selectOnClick = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving for another window or a popup (the context menu) is no exit from the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    m_selectOnClick = false;
    if (!CheckRange())
        return;
    update();
    QLineEdit::focusOutEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent* event)
{
    // The press that brings the focus selects the whole text, as entering with Tab does.
    QLineEdit::mousePressEvent(event);
    if (m_selectOnClick && event->button() == Qt::LeftButton)
        selectAll();
    m_selectOnClick = false;
}

bool TNumEdit::paintingOnScreen()
{
    // Painting into a grab or a print goes to a device other than the window's backing store.
    QPainter probe(this);
    const QPaintEngine* engine = probe.paintEngine();
    QBackingStore* store = window()->backingStore();
    return engine && store && engine->paintDevice() == store->paintDevice();
}

void TNumEdit::paintEvent(QPaintEvent* event)
{
    // Focused, the real text; in a copy into another surface, the number as it reads.
    if (hasFocus() && paintingOnScreen()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Unfocused: paint the grouped or fixed form ourselves, laid out as QLineEdit lays out
    // its own text, so nothing moves when the focus arrives.
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    p.setClipRect(r);

    const QString shown = paintedText();
    const QFontMetrics fm = fontMetrics();
    const int lineHeight = qMax(fm.boundingRect(shown).height(), fm.height());
    int top = 0;
    switch (QLineEdit::alignment() & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - lineHeight - kLineEditVerticalMargin;
        break;
    case Qt::AlignTop:
        top = r.y() + kLineEditVerticalMargin;
        break;
    default:
        top = r.y() + (r.height() - lineHeight + 1) / 2;
        break;
    }
    const QRect lineRect(r.x() + kLineEditHorizontalMargin, top, r.width() - 2 * kLineEditHorizontalMargin, lineHeight);
    const int widthUsed = qRound(QFontMetricsF(font()).horizontalAdvance(shown)) + 1;
    int scroll = 0;
    const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), Alignment()) & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignRight)
        scroll = widthUsed - lineRect.width() + 1;
    else if (h & Qt::AlignHCenter)
        scroll = (widthUsed - lineRect.width()) / 2;
    if (widthUsed > lineRect.width() && !(h & Qt::AlignRight))
        scroll = 0;

    p.setFont(font());
    p.setPen(palette().text().color());
    p.drawText(QPoint(lineRect.x() - scroll, lineRect.y() + fm.ascent()), shown);
}
