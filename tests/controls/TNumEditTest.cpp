// TNumEdit typed key by key on a real, focused widget (offscreen), with Brazilian separators.
#include "controls/TNumEdit.h"

#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives a TNumEdit with synthesized keys, clicks and pastes beside a plain QLineEdit, then
// compares text, caret, value and beeps with what is expected. This subclass turns the Beep()
// override into a counter, so a refused key becomes something a test can count. The fixture gives
// each test its own window: enter() moves the focus in, and leave() hands it to the neighbour,
// which is what sets off the range check and the grouped painting. place() sets a starting text
// directly, without going through the key filter. In the painting tests the neighbour also serves
// as the pixel reference.
class CountingNumEdit : public TNumEdit {
public:
    using TNumEdit::TNumEdit;
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process and is not put back afterwards. Every
        // expected string relies on its comma as decimal separator and full stop as group
        // separator.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        auto* layout = new QHBoxLayout(&window);
        // The window owns both edits as their parent, so they go when the fixture's window member
        // is destroyed.
        edit = new CountingNumEdit(&window);
        edit->setObjectName(QStringLiteral("edtValor"));
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(400, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget reports hasFocus() only inside the active window, so the focus checks need this
        // wait. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The Tab reason matters: QLineEdit selects its whole text when focus arrives that way, and
    // several tests type over that selection.
    void enter() { edit->setFocus(Qt::TabFocusReason); }
    void leave() { other->setFocus(Qt::TabFocusReason); }

    // Puts text into the focused control with the caret at pos and nothing selected.
    void place(const QString& text, int pos)
    {
        // Focus comes first, since entering selects the text; setting text and caret afterwards
        // leaves exactly the state a case asks for.
        if (!edit->hasFocus())
            enter();
        edit->setText(text);
        edit->setCursorPosition(pos);
    }

    // toLatin1() yields a null character for anything outside Latin-1, so typed strings must stay
    // within it.
    void key(QChar c) { QTest::keyClick(edit, c.toLatin1()); }
    void keys(const QString& typed)
    {
        for (QChar c : typed) {
            if (c == u'\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                key(c);
        }
    }

    QWidget window;
    CountingNumEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(NumEditTest, NewControlPaintsZeroRightAligned)
{
    EXPECT_EQ(edit->paintedText(), QStringLiteral("0,00"));
    EXPECT_EQ(edit->Alignment(), Qt::AlignRight);
    EXPECT_EQ(edit->Value(), 0.0L);
    edit->setDecimals(0);
    EXPECT_EQ(edit->paintedText(), QStringLiteral("0"));
}

TEST_F(NumEditTest, FocusShowsFixedFormSelectedAndLeavingPaintsGrouped)
{
    edit->setValue(1234.5L);
    EXPECT_EQ(edit->paintedText(), QStringLiteral("1.234,50"));
    enter();
    EXPECT_EQ(edit->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1234,50"));
    leave();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->paintedText(), QStringLiteral("1.234,50"));
    // Turning the separator off changes the painted form at once, without another focus change.
    edit->setShowSeparator(false);
    EXPECT_EQ(edit->paintedText(), QStringLiteral("1234,50"));
}

TEST_F(NumEditTest, TypingFromAFreshEntry)
{
    enter();  // "0,00" wholly selected
    // The first digit replaces the selected "0,00" and the full stop arrives as a comma. The entry
    // keeps its single decimal, "1234,5", and is not padded to two while being typed.
    keys(QStringLiteral("1234.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("1234,5"));
    EXPECT_EQ(edit->Value(), 1234.5L);
    EXPECT_EQ(edit->beeps, 0);
}

// Carets count characters from the start of the text. A row that leaves out the last field runs
// with two decimals.
struct KeyCase {
    const char* name;
    const char* text;
    int caret;
    const char* typed;  // '\b' is backspace
    const char* expectText;
    int expectCaret;
    int expectBeeps;
    int decimals = 2;
};

TEST_F(NumEditTest, KeyRules)
{
    // In the first row the 5 goes in before the 3, giving "12,534", and the last digit drops out:
    // "12,53" with the caret at 4. With the caret at the end there is no later digit to push out,
    // so the key is refused. A separator typed into "12345" at 2 gives "12,345", cut to "12,34".
    const KeyCase cases[] = {
        {"full decimals, caret inside: last digit makes room", "12,34", 3, "5", "12,53", 4, 0},
        {"full decimals, caret at end: beep", "12,34", 5, "5", "12,34", 5, 1},
        {"backspace at end of full decimals", "12,34", 5, "\b", "12,3", 4, 0},
        {"backspace inside full decimals deletes one", "12,34", 4, "\b", "12,4", 3, 0},
        {"minus puts the sign in front, caret stays by its digit", "12,50", 2, "-", "-12,50", 3, 0},
        {"minus twice gives the number back", "12,50", 2, "--", "12,50", 2, 0},
        {"minus on a zero value changes nothing", "0,00", 1, "-", "0,00", 1, 0},
        {"separator with one present jumps after it", "12,50", 0, ",", "12,50", 3, 0},
        {"full stop is the decimal separator too", "12,50", 1, ".", "12,50", 3, 0},
        {"separator inserted, digits beyond decimals cut", "12345", 2, ",", "12,34", 3, 0},
        {"separator inserted when the rest fits", "123", 1, ".", "1,23", 2, 0},
        {"nothing in front of the minus sign", "-12,50", 0, "5", "-12,50", 0, 1},
        {"minus at the start of a negative number", "-12,50", 0, "-", "12,50", 0, 0},
        {"letters and blanks are refused", "12", 2, "a x", "12", 2, 3},
        {"separator refused without decimals", "12", 2, ",", "12", 2, 1, 0},
        {"digits unlimited without decimals", "12", 2, "345", "12345", 5, 0, 0},
        {"integer part grows in front of full decimals", "12,34", 2, "9", "129,34", 3, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Decimals are set before the text because changing them rewrites the text from the value;
        // the other way round, a raw start such as "12345" would not survive. Setting them in
        // every round also stops a row with 0 decimals from affecting the next.
        edit->setDecimals(static_cast<quint8>(c.decimals));
        place(QString::fromUtf8(c.text), c.caret);
        edit->beeps = 0;
        keys(QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.expectText));
        EXPECT_EQ(edit->cursorPosition(), c.expectCaret);
        EXPECT_EQ(edit->beeps, c.expectBeeps);
    }
}

TEST_F(NumEditTest, MinusOverWholeSelectionLeavesLoneMinusReadingZero)
{
    edit->setValue(12.5L);
    enter();
    ASSERT_EQ(edit->selectedText(), QStringLiteral("12,50"));
    // With everything selected the minus replaces the text instead of flipping the sign of 12,50.
    // The digits typed next go behind it, so "7,25" ends as -7.25.
    key(u'-');
    EXPECT_EQ(edit->text(), QStringLiteral("-"));
    EXPECT_EQ(edit->Value(), 0.0L);
    keys(QStringLiteral("7,25"));
    EXPECT_EQ(edit->Value(), -7.25L);
}

TEST_F(NumEditTest, OnKeyPressSeesTheKeyBeforeTheFilter)
{
    edit->OnKeyPress = [](QObject*, QChar& k) {
        if (k == u'x')
            k = u'7';  // changed into a digit, then filtered as one
        else if (k == u'9')
            k = QChar();  // cancelled: no beep, nothing typed
    };
    place(QStringLiteral("1"), 1);
    keys(QStringLiteral("x9a"));
    // From "1", the x becomes 7 and is accepted, the 9 is dropped, and the a reaches the filter
    // unchanged and is refused.
    EXPECT_EQ(edit->text(), QStringLiteral("17"));
    EXPECT_EQ(edit->beeps, 1);  // only the 'a'
}

TEST_F(NumEditTest, ReadOnlyControlIgnoresSignAndSeparatorKeys)
{
    place(QStringLiteral("12,50"), 1);
    edit->setReadOnly(true);
    // In an editable control these keys would flip the sign, jump behind the comma and push out
    // the last digit, ending at "-12,55".
    keys(QStringLiteral("-,5"));
    EXPECT_EQ(edit->text(), QStringLiteral("12,50"));
}

TEST_F(NumEditTest, CopyInsideFullDecimalsKeepsEveryDigit)
{
    // At this caret a typed character would push out the last decimal, so a Ctrl+C mistaken for
    // typing would show up in the text or as a beep.
    place(QStringLiteral("12,34"), 3);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("12,34"));
    EXPECT_EQ(edit->beeps, 0);
}

TEST_F(NumEditTest, PastedTextIsNotFilteredAndReadsDigitsFirstSeparatorLeadingMinus)
{
    place(QString(), 0);
    QApplication::clipboard()->setText(QStringLiteral("-1.234,5,6 kg"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("-1.234,5,6 kg"));
    // The full stop, the second comma and the letters are skipped: 1234 before the first comma, 5
    // and 6 after it, with the leading minus applied.
    EXPECT_EQ(edit->Value(), -1234.56L);
    leave();
    EXPECT_EQ(edit->paintedText(), QStringLiteral("-1.234,56"));
}

TEST_F(NumEditTest, TextToValue)
{
    // A minus counts only as the very first character: "12-3" reads 123 and "a-5" reads 5. Text
    // without digits reads 0.
    const std::pair<const char*, long double> cases[] = {
        {"1.234,56", 1234.56L}, {"-12,5", -12.5L}, {"12-3", 123.0L}, {"1,2,3", 1.23L},
        {"", 0.0L},             {"-", 0.0L},       {"a-5", 5.0L},    {",5", 0.5L},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        // The comparison is exact, so parsing has to produce the same long double as the literal.
        EXPECT_EQ(TNumEdit::TextToValue(QString::fromUtf8(text)), value);
    }
}

TEST_F(NumEditTest, FormatValue)
{
    struct Case {
        long double value;
        int decimals;
        bool grouped;
        const char* text;
    };
    // Halves go up by their decimal reading: 0.5 gives "1" and 1.005 gives "1,01". Rounding
    // happens before grouping, so 999.995 carries into "1.000,00". A negative that rounds to zero
    // loses its sign, as -0.001 does.
    const Case cases[] = {
        {1234.5L, 2, false, "1234,50"},      {1234.5L, 2, true, "1.234,50"},
        {0, 0, true, "0"},                   {-1234567.891L, 2, true, "-1.234.567,89"},
        {1.005L, 2, false, "1,01"},          {999.995L, 2, true, "1.000,00"},
        {-0.001L, 2, false, "0,00"},         {0.5L, 0, false, "1"},
        {123.0L, 0, true, "123"},            {0.125L, 3, false, "0,125"},
        {-999.0L, 1, true, "-999,0"},        {1e15L, 2, true, "1.000.000.000.000.000,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TNumEdit::FormatValue(c.value, c.decimals, c.grouped), QString::fromUtf8(c.text));
    }
}

TEST_F(NumEditTest, DecimalsRewritesTheValue)
{
    edit->setDecimals(3);
    edit->setValue(12.345L);
    EXPECT_EQ(edit->text(), QStringLiteral("12,345"));
    edit->setDecimals(1);
    EXPECT_EQ(edit->text(), QStringLiteral("12,3"));
    edit->setDecimals(0);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
}

TEST_F(NumEditTest, RangeCheckOnLeaving)
{
    int outOfRange = 0;
    QObject* sender = nullptr;
    edit->OnOutOfRange = [&](QObject* s) { ++outOfRange; sender = s; };
    int exits = 0;
    // QLineEdit emits editingFinished when it loses the focus, so this counts the exits that
    // really went through.
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++exits; });
    edit->setMinValue(1);
    edit->setMaxValue(100);

    for (const char* bad : {"0", "101", "100,01", "-5"}) {
        SCOPED_TRACE(bad);
        place(QString::fromUtf8(bad), 0);
        outOfRange = 0;
        leave();
        // A refused exit brings the focus back, calls the handler once with the control itself,
        // and selects the whole text ready for retyping.
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(outOfRange, 1);
        EXPECT_EQ(sender, edit);
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
    // The four refused exits must not have announced a finished edit.
    EXPECT_EQ(exits, 0);
    // Both bounds are inclusive: 1 and 100 pass, while "100,01" failed above.
    for (const char* good : {"1", "100", "50,5"}) {
        SCOPED_TRACE(good);
        place(QString::fromUtf8(good), 0);
        leave();
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_TRUE(other->hasFocus());
    }
    EXPECT_EQ(exits, 3);
}

TEST_F(NumEditTest, RangeBoundsBothApply)
{
    struct Case {
        long double min, max;
        const char* text;
        bool passes;
    };
    // A zero bound is ignored only when the other is zero too. With -10 and 0, the 0 is a real
    // upper limit, so 5 fails and -5 passes.
    const Case cases[] = {
        {0, 0, "-99999", true},   // both 0: no check
        {1, 0, "1", false},       // max 0 and min 1: nothing passes
        {1, 0, "0", false},
        {-10, 0, "5", false},     // positive values fail
        {-10, 0, "-5", true},
        {-10, 0, "-10,01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->setMinValue(c.min);
        edit->setMaxValue(c.max);
        place(QString::fromUtf8(c.text), 0);
        edit->beeps = 0;
        leave();
        EXPECT_EQ(!edit->hasFocus(), c.passes);
        EXPECT_EQ(edit->beeps, c.passes ? 0 : 1);  // no handler: a beep
        // Both bounds at 0 switch the check off, so the second leave() can release the focus that
        // a failing case held.
        edit->setMinValue(0);
        edit->setMaxValue(0);
        leave();
    }
}

TEST_F(NumEditTest, ClickSelectsAllOnlyWhenItBringsTheFocus)
{
    edit->setValue(1234.5L);
    other->setFocus(Qt::TabFocusReason);
    // The click lands near the right edge, where the right-aligned text sits. The first one brings
    // the focus and selects all; the second, at the same point, only sets the caret and drops the
    // selection.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1234,50"));
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(NumEditTest, TextCannotGrowBeyondTheBox)
{
    edit->setFixedWidth(50);
    // Without decimals no digit is refused for its place, so only the width of the box can stop
    // the typing.
    edit->setDecimals(0);
    enter();
    edit->beeps = 0;
    keys(QStringLiteral("123456789012345678901234567890"));
    // How many digits fit depends on the font, so the length is only bracketed. The prefix check
    // below shows that digits past the limit are refused rather than pushing out earlier ones.
    EXPECT_GT(edit->text().size(), 2);
    EXPECT_LT(edit->text().size(), 30);
    EXPECT_GT(edit->beeps, 0);
    EXPECT_TRUE(QString::fromLatin1("123456789012345678901234567890").startsWith(edit->text()));
}

// A paste is held to the box's width as typing is: one that would not fit is refused whole,
// by Ctrl+V and by the context menu's Paste; one that fits goes in unfiltered.
TEST_F(NumEditTest, PasteThatWouldNotFitIsRefusedWhole)
{
    edit->setFixedWidth(60);
    place(QStringLiteral("12"), 2);
    edit->beeps = 0;
    QApplication::clipboard()->setText(QStringLiteral("34567890123456789012345678901234567890"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(edit->beeps, 1);
    // Shift+Insert pastes as well and must be refused with a beep of its own.
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(edit->beeps, 2);

    // The context menu's Paste obeys the same rule.
    const auto menuPaste = [&] {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &menuEvent);
        // The menu is looked up as a child of the edit after the event returns, so it has to be
        // still open and parented there.
        QMenu* menu = edit->findChild<QMenu*>();
        if (!menu)
            return false;
        QAction* paste = nullptr;
        // The match is on the start of the text because QLineEdit may append the shortcut after
        // the label.
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QLineEdit::tr("&Paste")))
                paste = a;
        if (paste)
            paste->trigger();
        menu->close();
        // Deleted at once so the next lookup cannot find this menu again. Afterwards paste is only
        // compared with null, not followed.
        delete menu;
        return paste != nullptr;
    };
    edit->setCursorPosition(2);
    ASSERT_TRUE(menuPaste());
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(edit->beeps, 3);

    // Over a selection the replaced text makes room; hostile text that fits goes in as it is.
    QApplication::clipboard()->setText(QStringLiteral("9a,1;"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("9a,1;"));
    // The letter and the semicolon are skipped in reading, which leaves 9,1.
    EXPECT_EQ(edit->Value(), 9.1L);
    EXPECT_EQ(edit->beeps, 3);
}

// A focused control copied into another surface (grab, print) shows its number as it reads,
// as it does unfocused, not the edited text with its selection.
TEST_F(NumEditTest, FocusedControlPaintedIntoAnotherSurfaceShowsTheFormattedNumber)
{
    edit->setValue(1234567.5L);
    enter();
    ASSERT_TRUE(edit->hasFocus());
    ASSERT_EQ(edit->text(), QStringLiteral("1234567,50"));
    ASSERT_TRUE(edit->hasSelectedText());
    QLineEdit& reference = *other;
    reference.setText(QStringLiteral("1.234.567,50"));
    // The vertical flag is named because setAlignment() replaces the whole alignment, and the
    // pixels must match in height too.
    reference.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    reference.setFixedSize(edit->size());
    // Inside the frame, which shows the focus as the style draws it.
    const QRect inside = edit->rect().adjusted(3, 3, -3, -3);
    // grab() renders into a pixmap instead of the window, which is the case where the formatted
    // number must appear.
    const QImage painted = edit->grab(inside).toImage();
    const QImage expected = reference.grab(inside).toImage();
    EXPECT_TRUE(painted == expected);
    if (painted != expected) {
        painted.save(QStringLiteral("/tmp/numedit-focused-painted.png"));
        expected.save(QStringLiteral("/tmp/numedit-focused-expected.png"));
    }
    // On screen it still edits the real text.
    EXPECT_EQ(edit->text(), QStringLiteral("1234567,50"));
}

// The unfocused painting must line up with what QLineEdit shows for the same text, and use
// the disabled (grey) text colour when disabled.
TEST_F(NumEditTest, UnfocusedPaintingLinesUpWithThePlainEdit)
{
    edit->clearFocus();
    ASSERT_FALSE(edit->hasFocus());
    edit->setValue(1234567.5L);
    QLineEdit& reference = *other;
    reference.setText(QStringLiteral("1.234.567,50"));
    // Each alignment is compared enabled and disabled, with the reference given the same state and
    // size so that any pixel difference comes from the painting.
    for (const Qt::Alignment a : {Qt::AlignRight, Qt::AlignLeft, Qt::AlignHCenter}) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::to_string(int(a)) + (enabled ? " enabled" : " disabled"));
            edit->setAlignment(a);
            reference.setAlignment(a | Qt::AlignVCenter);
            edit->setEnabled(enabled);
            reference.setEnabled(enabled);
            reference.setFixedSize(edit->size());
            const QImage painted = edit->grab().toImage();
            const QImage expected = reference.grab().toImage();
            EXPECT_TRUE(painted == expected);
            if (painted != expected) {
                painted.save(QStringLiteral("/tmp/numedit-painted.png"));
                expected.save(QStringLiteral("/tmp/numedit-expected.png"));
            }
        }
    }
    // The comparisons above would also hold if both states looked alike, so this makes sure that
    // disabling visibly changes the picture.
    edit->setEnabled(true);
    const QImage enabledImage = edit->grab().toImage();
    edit->setEnabled(false);
    EXPECT_TRUE(edit->grab().toImage() != enabledImage);
}

} // namespace
