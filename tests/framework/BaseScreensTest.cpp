// Base screens: the toolbar band, and the Enter and Esc rules of single-record screens and of
// small parameter dialogs. No database: a plain data grid shows an in-memory data set.

#include "FrameworkFixture.h"

#include "db/Query.h"
#include "framework/TF_Single_Form5.h"
#include "framework/TFilter5.h"
#include "framework/ToolBand.h"
#include "ui/grid/DataGrid.h"

#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Counts the Enter key presses that reach a widget.
class EnterCounter : public QObject {
public:
    // An event filter sees each event before its target does. Qt drops the filter when this object
    // dies, so a counter declared after the screen may go out of scope first.
    explicit EnterCounter(QWidget* target) { target->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes the event on, so counting does not change what the target does with
    // it. The keypad's Key_Enter is not counted, just Key_Return.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            ++count;
        return false;
    }
};

// A single-record screen with two edits, a memo and a plain data grid over three columns.
class SingleScreen : public TF_Single_Form5 {
public:
    // The order of creation matters: Qt's default tab order follows it, so focus runs first,
    // second, memo, grid. EnterMovesToTheNextControl relies on that chain, and a new control
    // belongs at the place where Enter should reach it.
    SingleScreen()
    {
        auto* layout = new QVBoxLayout(clientArea());
        first = new QLineEdit(clientArea());
        second = new QLineEdit(clientArea());
        memo = new QPlainTextEdit(clientArea());
        grid = new ui::DataGrid(clientArea());
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(memo);
        layout->addWidget(grid);
        // Three columns give the grid test a middle column to start from and a last one to wrap
        // from. One posted row is enough, since no test moves between rows.
        data.openLocal({{"A", db::FieldType::Text}, {"B", db::FieldType::Text}, {"C", db::FieldType::Text}});
        data.append();
        data.fieldByName("A").setValue("a");
        data.post();
        grid->setQuery(&data);
        resize(500, 400);
    }
    QLineEdit* first;
    QLineEdit* second;
    QPlainTextEdit* memo;
    ui::DataGrid* grid;
    db::Query data;
};

// A derived screen that puts its own step behind B_Sair.
class GuardedExit : public TF_Single_Form5 {
public:
    int exits = 0;

protected:
    // The base version is deliberately not called, so the screen stays open and each exit request
    // shows up as one more count.
    void B_SairClick() override { ++exits; }
};

TEST(ToolBand, GlobalFormLooksAsDesigned)
{
    TF_Global_Form5 form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "<Inserir um Título>");
    EXPECT_EQ(form.size(), QSize(398, 210));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // single border
    EXPECT_EQ(form.palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pointSize(), 8);
    // The band adds up to 37 pixels: the top strip covers rows 0 to 4, the tool bar rows 5 to 34,
    // and the bevel rows 34 to 36, overlapping the tool bar by one row. The client area therefore
    // starts at 37, so a change to one height has to be carried through the others.
    EXPECT_EQ(form.Panel_ToolBar->geometry(), QRect(0, 0, 398, 37));
    EXPECT_EQ(form.Panel_TopToolBar->geometry(), QRect(0, 0, 398, 5));
    EXPECT_EQ(form.ToolBar1->geometry(), QRect(0, 5, 398, 30));
    EXPECT_EQ(form.Bevel_Panel->geometry(), QRect(0, 34, 398, 3));
    EXPECT_EQ(form.Panel_Separator_1->size(), QSize(1, 26));
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.ToolBar1->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.clientArea()->geometry().top(), 37);
}

TEST(ToolBand, SingleFormHasTheExitButtonAndBlackText)
{
    TF_Single_Form5 form;
    form.show();
    EXPECT_EQ(form.palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_NE(form.minimumSize(), form.maximumSize());  // sizeable
    EXPECT_EQ(form.B_Sair->text(), "&Sair");
    EXPECT_EQ(form.B_Sair->hint(), "Fechar a tela");
    EXPECT_EQ(form.B_Sair->toolTip(), "Fechar a tela");
    EXPECT_EQ(form.B_Sair->geometry(), QRect(1, 0, 65, 26));
    // A button without a focus policy leaves the focus where it is when clicked, so a click on it
    // does not by itself make the current edit lose focus.
    EXPECT_EQ(form.B_Sair->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(form.B_Sair->font().bold());
    // Esc is bound as the shortcut of the Sair1 action, the same action the context menu offers,
    // so key and menu item share one route.
    EXPECT_EQ(form.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(form.PopupMenu3->actions(), QList<QAction*>{form.Sair1});
}

TEST(SingleForm, EnterMovesToTheNextControl)
{
    SingleScreen screen;
    // A widget reports hasFocus() only while its window is the active one, so the screen has to be
    // shown and activated before any focus check.
    fwtest::showActive(&screen);
    screen.first->setFocus();
    int returns = 0;
    QObject::connect(screen.first, &QLineEdit::returnPressed, [&] { ++returns; });
    QTest::keyClick(screen.first, Qt::Key_Return);
    EXPECT_TRUE(screen.second->hasFocus());
    EXPECT_EQ(returns, 0);  // consumed before the edit saw it
    QTest::keyClick(screen.second, Qt::Key_Enter);  // the keypad's Enter as well
    EXPECT_TRUE(screen.memo->hasFocus());
    // Other keys are left alone.
    screen.first->setFocus();
    QTest::keyClicks(screen.first, "ab");
    EXPECT_EQ(screen.first->text(), "ab");
}

TEST(SingleForm, EnterInAMemoStartsANewLine)
{
    SingleScreen screen;
    fwtest::showActive(&screen);
    screen.memo->setFocus();
    QTest::keyClicks(screen.memo, "a");
    // The memo is the exception to the Enter rule on single-record screens: the key goes through
    // as a line break and the focus stays. TFilter5 has no such exception, as its own memo test
    // shows.
    QTest::keyClick(screen.memo, Qt::Key_Return);
    QTest::keyClicks(screen.memo, "b");
    EXPECT_EQ(screen.memo->toPlainText(), "a\nb");
    EXPECT_TRUE(screen.memo->hasFocus());
}

TEST(SingleForm, EnterInAPlainGridMovesTheColumnAndStillReachesTheGrid)
{
    SingleScreen screen;
    fwtest::showActive(&screen);
    screen.grid->setFocus();
    // Starting on column 1 of 0 to 2 lets two presses cover both cases: 1 to 2 is a plain step, 2
    // to 0 is the wrap.
    screen.grid->setSelectedColumn(1);
    EnterCounter counter(screen.grid);
    QTest::keyClick(screen.grid, Qt::Key_Return);
    EXPECT_EQ(screen.grid->selectedColumn(), 2);
    QTest::keyClick(screen.grid, Qt::Key_Return);
    EXPECT_EQ(screen.grid->selectedColumn(), 0);  // wraps from the last column
    // Both presses must also arrive at the grid: the column move does not consume the key, unlike
    // Enter in a line edit.
    EXPECT_EQ(counter.count, 2);
    EXPECT_TRUE(screen.grid->hasFocus());
}

TEST(SingleForm, EscRunsWhatTheDerivedScreenPutBehindExit)
{
    GuardedExit screen;
    fwtest::showActive(&screen);
    // The key goes to the screen itself, with no control focused by the test, so Esc has to work
    // at window level.
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_EQ(screen.exits, 1);
    EXPECT_TRUE(screen.isVisible());
    screen.Sair1->trigger();  // the context menu's item
    EXPECT_EQ(screen.exits, 2);

    // Without an override, the same key closes the screen, which shows that the first screen
    // stayed open because of its own B_SairClick.
    TF_Single_Form5 plain;
    fwtest::showActive(&plain);
    QTest::keyClick(&plain, Qt::Key_Escape);
    EXPECT_FALSE(plain.isVisible());
}

// --- TFilter5 ---

// A data-bound edit: commits its text when it loses the focus; "bad" is refused: the error is
// reported and the edit keeps the focus.
class BoundEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QString committed;

protected:
    // The commit hangs on the focus loss alone, so a dialog that closes without taking the focus
    // away from the edit would leave the typed text uncommitted.
    void focusOutEvent(QFocusEvent* event) override
    {
        // The base handler runs first so that QLineEdit finishes its own focus-out work before the
        // commit may ask for the focus back.
        QLineEdit::focusOutEvent(event);
        // Qt does not support exceptions leaving an event handler, so the commit runs inside
        // guard, which turns the throw into a reported error.
        ui::guard(this, [this] {
            if (text() == "bad") {
                // The focus is taken back before the throw, because nothing after the throw would
                // run. On this path committed keeps its earlier value.
                setFocus();
                throw std::runtime_error("Valor inválido");
            }
            committed = text();
        });
    }
};

// The memo sits between two edits so that Enter in it has a following control to move to.
class ParameterDialog : public TFilter5 {
public:
    ParameterDialog()
    {
        auto* layout = new QVBoxLayout(clientArea());
        edit = new BoundEdit(clientArea());
        memo = new QPlainTextEdit(clientArea());
        other = new QLineEdit(clientArea());
        layout->addWidget(edit);
        layout->addWidget(memo);
        layout->addWidget(other);
    }
    BoundEdit* edit;
    QPlainTextEdit* memo;
    QLineEdit* other;
};

TEST(Filter5, LooksAsDesigned)
{
    TFilter5 dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Filter5");
    EXPECT_EQ(dialog.size(), QSize(405, 187));
    EXPECT_EQ(dialog.SpeedButton2->text(), "&OK");
    EXPECT_EQ(dialog.SpeedButton1->text(), "&Cancela");
    EXPECT_EQ(dialog.SpeedButton2->size(), QSize(76, 25));
    // The numbering runs against the position: SpeedButton2 is OK and stands on the left,
    // SpeedButton1 is Cancela.
    EXPECT_LT(dialog.SpeedButton2->x(), dialog.SpeedButton1->x());
    EXPECT_FALSE(dialog.SpeedButton2->showHint());
    EXPECT_FALSE(dialog.SpeedButton1->showHint());
    EXPECT_EQ(dialog.Panel_ToolBar->height(), 37);
}

TEST(Filter5, EnterMovesOnFromEveryControlMemoIncluded)
{
    ParameterDialog dialog;
    fwtest::showActive(&dialog);
    dialog.memo->setFocus();
    QTest::keyClicks(dialog.memo, "a");
    QTest::keyClick(dialog.memo, Qt::Key_Return);
    // The text is still "a", without a line break, so the dialog consumed Enter before the memo
    // could insert one.
    EXPECT_EQ(dialog.memo->toPlainText(), "a");
    EXPECT_TRUE(dialog.other->hasFocus());
    // Esc does nothing here.
    QTest::keyClick(dialog.other, Qt::Key_Escape);
    // A stock QDialog is rejected by Esc, so this holds only while the dialog keeps that default
    // from running.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(Filter5, EnterWithoutAFocusedControlDoesNothing)
{
    ParameterDialog dialog;
    fwtest::showActive(&dialog);
    dialog.other->setFocus();
    dialog.other->clearFocus();
    // An assertion rather than an expectation: with a control still focused, the key press below
    // would test the ordinary move instead.
    ASSERT_EQ(dialog.focusWidget(), nullptr);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(Filter5, OkCommitsThePendingEditOrStaysOpenWhenItIsRefused)
{
    fwtest::FailureLog failures;
    ParameterDialog dialog;
    // The handler is registered before exec(), because exec() does not return until the dialog
    // closes.
    fwtest::onModal<ParameterDialog>([&](ParameterDialog* d) {
        d->edit->setFocus();
        QTest::keyClicks(d->edit, "bad");
        d->SpeedButton2->click();
        EXPECT_TRUE(d->isVisible());
        // Comparing the whole list also proves that the refused commit is reported once, not again
        // for a second focus change during the same click.
        EXPECT_EQ(failures.texts, std::vector<std::string>{"Valor inválido"});
        EXPECT_TRUE(d->edit->hasFocus());
        // The same open dialog gets a second try: the corrected text replaces "bad", and this time
        // OK commits it and ends exec().
        d->edit->setText("12,50");
        d->SpeedButton2->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.edit->committed, "12,50");

    ParameterDialog cancelled;
    fwtest::onModal<ParameterDialog>([](ParameterDialog* d) {
        d->edit->setFocus();
        QTest::keyClicks(d->edit, "7");
        d->SpeedButton1->click();
    });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    // Cancela commits the pending edit too: the text "7" arrives although the result is Rejected.
    // Callers must go by the result of exec(), not by whether a value was committed.
    EXPECT_EQ(cancelled.edit->committed, "7");
}

}  // namespace
