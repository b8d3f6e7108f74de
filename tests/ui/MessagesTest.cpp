// The message facade: translated titles and captions, plain boxes, the responder, and the real
// QMessageBox when none is installed.

#include "ui/Language.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Makes a dispatcher current for the test.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ui::LangDispatcher::setCurrent(&dispatcher); }
    // The dispatcher is a member of the fixture and dies with it, so it stops being the current
    // one here.
    void TearDown() override { ui::LangDispatcher::setCurrent(nullptr); }
    ui::LangDispatcher dispatcher;
};

// Keeps the captions in the order the request holds them, so comparing the result with a list
// checks the order as well as the words.
QStringList captionsOf(const ui::MessageRequest& r)
{
    QStringList out;
    for (const auto& [button, caption] : r.captions)
        out << caption;
    return out;
}

} // namespace

TEST_F(MessagesTest, TitlesAndCaptionsFollowTheLanguageWithPortugueseForBlankCells)
{
    struct Case {
        int language;
        ui::DialogKind kind;
        const char* title;
        QStringList captions;  // Yes, No, OK, Cancel, Abort
    };
    const QStringList pt = {"&Sim", "&Não", "OK", "Cancela", "&Aborta"};
    const QStringList es = {"&Si", "&No", "OK", "Cancela", "&Aborta"};
    const QStringList en = {"&Yes", "&No", "OK", "Cancel", "&Abort"};
    const std::vector<Case> cases = {
        {1, ui::DialogKind::Warning, "Advertência", pt},
        {1, ui::DialogKind::Error, "Erro", pt},
        {1, ui::DialogKind::Information, "Informação", pt},
        {1, ui::DialogKind::Confirmation, "Confirmação", pt},
        {2, ui::DialogKind::Warning, "Advertência", es},  // blank Spanish cell
        {2, ui::DialogKind::Error, "Error", es},
        {2, ui::DialogKind::Information, "Informacíon", es},
        {2, ui::DialogKind::Confirmation, "Confirmação", es},
        {3, ui::DialogKind::Warning, "Warning", en},
        {3, ui::DialogKind::Error, "Error", en},
        {3, ui::DialogKind::Information, "Information", en},
        {3, ui::DialogKind::Confirmation, "Confirm", en},
    };
    const ui::Buttons all = ui::Button::Yes | ui::Button::No | ui::Button::Ok | ui::Button::Cancel | ui::Button::Abort;
    for (const Case& c : cases) {
        dispatcher.setActiveLanguage(c.language);
        // A new recorder for each case keeps count() at 1. It must exist before messageDlg is
        // called: with no responder a real box would open and wait for an answer.
        ui::MessageRecorder recorder;
        ui::messageDlg(QStringLiteral("texto"), c.kind, all);
        ASSERT_EQ(recorder.count(), 1);
        EXPECT_EQ(recorder.last().title, QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(captionsOf(recorder.last()), c.captions) << c.language;
    }
    // The language is an argument here, so the active one plays no part: language 2 is asked for
    // while 3 is still active from the last case.
    EXPECT_EQ(ui::buttonCaption(ui::Button::NoToAll, 2), QStringLiteral("N&o to All"));
    EXPECT_EQ(ui::buttonCaption(ui::Button::YesToAll, 3), QStringLiteral("Yes to &All"));
}

TEST_F(MessagesTest, DialogKindsCarryTheirIconsAndDefaultButtons)
{
    ui::MessageRecorder recorder;
    ui::messageDlg(QStringLiteral("a"), ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No);
    EXPECT_EQ(recorder.last().icon, ui::Icon::Question);
    // No default button was passed: the dialog chose Yes out of Yes and No, and below it takes OK
    // when that is the only button.
    EXPECT_EQ(recorder.last().defaultButton, ui::Button::Yes);
    ui::messageDlg(QStringLiteral("b"), ui::DialogKind::Warning, ui::Button::Ok);
    EXPECT_EQ(recorder.last().icon, ui::Icon::Warning);
    EXPECT_EQ(recorder.last().defaultButton, ui::Button::Ok);
    ui::messageDlg(QStringLiteral("c"), ui::DialogKind::Error, ui::Button::Ok);
    EXPECT_EQ(recorder.last().icon, ui::Icon::Critical);
    ui::messageDlg(QStringLiteral("d"), ui::DialogKind::Information, ui::Button::Ok);
    EXPECT_EQ(recorder.last().icon, ui::Icon::Information);
}

TEST_F(MessagesTest, PlainBoxesKeepTheirOwnTitlesAndAnswerFromTheResponder)
{
    dispatcher.setActiveLanguage(3);
    // Queues Yes while the box's default button is No, so the Yes that comes back can only be the
    // queued answer.
    ui::MessageRecorder recorder({ui::Button::Yes});
    const ui::Button answer = ui::messageBox(
        QStringLiteral("Deseja ativar os Filtros dinâmicos da Grade de Dados?"),
        QStringLiteral("Ativar Filtros Dinâmicos"), ui::Icon::Question, ui::Button::Yes | ui::Button::No,
        ui::Button::No);
    EXPECT_EQ(answer, ui::Button::Yes);
    const ui::MessageRequest& r = recorder.last();
    EXPECT_FALSE(r.isDialog);
    // With English active the title stays in Portuguese, because a plain box shows the title it is
    // given. The button captions are still translated, as checked below.
    EXPECT_EQ(r.title, QStringLiteral("Ativar Filtros Dinâmicos"));
    EXPECT_EQ(r.icon, ui::Icon::Question);
    EXPECT_EQ(r.defaultButton, ui::Button::No);
    EXPECT_EQ(captionsOf(r), (QStringList{"&Yes", "&No"}));
    // Without a queued answer the recorder presses the default button.
    EXPECT_EQ(ui::messageBox(QStringLiteral("x"), QStringLiteral(".:: Aviso ::."), ui::Icon::Warning), ui::Button::Ok);
}

TEST_F(MessagesTest, ScopedRespondersNestAndRestore)
{
    EXPECT_FALSE(ui::responder());
    {
        // The two responders give different answers, so each result shows which one was asked: Yes
        // while inner lives, No once it has gone.
        ui::ScopedResponder outer([](const ui::MessageRequest&) { return ui::Button::No; });
        {
            ui::ScopedResponder inner([](const ui::MessageRequest&) { return ui::Button::Yes; });
            EXPECT_EQ(ui::messageDlg(QStringLiteral("?"), ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No),
                      ui::Button::Yes);
        }
        EXPECT_EQ(ui::messageDlg(QStringLiteral("?"), ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No),
                  ui::Button::No);
    }
    EXPECT_FALSE(ui::responder());
}

TEST_F(MessagesTest, WithoutAResponderARealNamedMessageBoxShowsTheCaptions)
{
    // The box exists only while messageDlg runs, so what it shows is copied into these variables
    // and checked after the call.
    QString title, text, objectName;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultText;
    // Must be set before messageDlg, which blocks until the box is answered. The timer then fires
    // inside the box's own event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        title = box->windowTitle();
        text = box->text();
        objectName = box->objectName();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The click closes the box, so it comes after everything has been read. The button is
        // found by its Portuguese caption, which holds because the fixture's new dispatcher starts
        // in language 1.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&Não"))
                b->click();
    });
    const ui::Button answer = ui::messageDlg(QStringLiteral("Arquivo já existe. Deseja substituí-lo?"),
                                             ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No);
    EXPECT_EQ(answer, ui::Button::No);
    EXPECT_EQ(objectName, QStringLiteral("MessageDialog"));
    EXPECT_EQ(title, QStringLiteral("Confirmação"));
    EXPECT_EQ(text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
    EXPECT_EQ(icon, QMessageBox::Question);
    // The order of the buttons in a QMessageBox depends on the platform's style, so the captions
    // are sorted before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Não", "&Sim"}));
    EXPECT_EQ(defaultText, QStringLiteral("&Sim"));

    // Esc closes a Yes/No box with No, as the ERP's dialogs do.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ui::messageBox(QStringLiteral("t"), QStringLiteral(".:: Aviso ::."), ui::Icon::Warning,
                             ui::Button::Yes | ui::Button::No),
              ui::Button::No);
}

// A text from the database holding markup is shown as typed, not rendered; and a question asked
// during long work shows the pointer, not the wait cursor, while it waits for the answer.
TEST_F(MessagesTest, TextsAreShownAsTypedAndTheQuestionGetsThePointer)
{
    // Under Qt::AutoText these tags would make Qt treat the text as rich text and render it, so
    // the box has to ask for plain text.
    const QString typed = QStringLiteral("Produto <b>PICANHA</b> & <a href='x'>cia</a>");
    // The starting values differ from the ones expected at the end, so the test also fails if the
    // timer's code never reads the box.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    Qt::CursorShape cursor = Qt::BlankCursor;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        format = box->textFormat();
        // This is the object name Qt itself gives the label holding the text. If no such label is
        // found, shown stays empty and the comparison at the end fails.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            shown = label->text();
        // Both ways of showing the pointer count: no override cursor at all, or an override whose
        // shape is the arrow.
        cursor = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        box->accept();
    });
    // Plays the part of the long work that is running when the question comes up. After the box
    // closes this same cursor must be back, and the restore below balances this call so that later
    // tests start without an override.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ui::messageDlg(typed, ui::DialogKind::Information, ui::Button::Ok);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(cursor, Qt::ArrowCursor);
}
