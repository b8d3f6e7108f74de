/*
 * Turns a request for a message into a pressed button. messageDlg() and messageBox() fill a
 * MessageRequest and pass it to show(), which adds the captions in the current language, settles
 * the default button and then either asks the installed responder or runs a real QMessageBox. The
 * responder is one process-wide slot; ScopedResponder and MessageRecorder take it over and put the
 * previous one back when destroyed, so they must end in the reverse order of their creation.
 */
#include "ui/Messages.h"

#include "ui/Language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <stdexcept>

namespace ui {

namespace {

// Display order of the buttons, as the ERP's dialogs lay them out.
constexpr std::array<Button, 11> kButtonOrder = {
    Button::Yes, Button::No, Button::Ok, Button::Cancel, Button::Abort, Button::Retry,
    Button::Ignore, Button::All, Button::NoToAll, Button::YesToAll, Button::Help,
};

struct Row {
    const char* cell[3];  // Portuguese, Spanish, English; "" = no text of its own
};

// Titles and captions per language. A blank cell falls back to Portuguese, the language the
// texts were written in, so a dialog never shows an empty title or button.
Row titleRow(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning: return {{"Advertência", "", "Warning"}};
    case DialogKind::Error: return {{"Erro", "Error", "Error"}};
    case DialogKind::Information: return {{"Informação", "Informacíon", "Information"}};
    case DialogKind::Confirmation: return {{"Confirmação", "", "Confirm"}};
    }
    return {{"", "", ""}};
}

// The ampersand marks the letter that Qt underlines and accepts with Alt.
Row captionRow(Button button)
{
    switch (button) {
    case Button::Yes: return {{"&Sim", "&Si", "&Yes"}};
    case Button::No: return {{"&Não", "&No", "&No"}};
    case Button::Ok: return {{"OK", "OK", "OK"}};
    case Button::Cancel: return {{"Cancela", "Cancela", "Cancel"}};
    case Button::Abort: return {{"&Aborta", "", "&Abort"}};
    case Button::Retry: return {{"&Retry", "", "&Retry"}};
    case Button::Ignore: return {{"&Ignore", "", "&Ignore"}};
    case Button::All: return {{"&All", "", "&All"}};
    case Button::NoToAll: return {{"N&o to All", "", "N&o to All"}};
    case Button::YesToAll: return {{"Yes to &All", "", "Yes to &All"}};
    case Button::Help: return {{"&Help", "", "&Help"}};
    case Button::None: break;
    }
    // Reached for Button::None, which has no caption.
    return {{"", "", ""}};
}

QString pick(const Row& row, int language)
{
    // An unknown language number takes column 0, Portuguese. A blank cell does the same on the
    // next line: the Warning title in Spanish (language 2) finds "" in column 1 and becomes
    // "Advertência".
    const int i = (language >= 1 && language <= 3) ? language - 1 : 0;
    const char* text = row.cell[i][0] ? row.cell[i] : row.cell[0];
    return QString::fromUtf8(text);
}

// Empty means that real message boxes are shown. A function static, so it exists as soon as the
// first caller needs it, also during static initialisation.
Responder& installedResponder()
{
    static Responder responder;
    return responder;
}

Button chooseDefault(Buttons buttons, Button wanted)
{
    // A wanted button that is not part of the message is ignored, and the choice goes on as if
    // none had been named.
    if (wanted != Button::None && buttons.testFlag(wanted))
        return wanted;
    for (Button b : {Button::Ok, Button::Yes, Button::Retry})
        if (buttons.testFlag(b))
            return b;
    // None of the preferred three is there: Abort with Ignore gives Abort, the first in display
    // order. An empty set gives None.
    for (Button b : kButtonOrder)
        if (buttons.testFlag(b))
            return b;
    return Button::None;
}

// The button that Escape and the title bar's close button stand for: the most harmless answer on
// offer. Yes with No gives No; a lone Ok gives Ok. With none of the three, showReal() names no
// escape button and leaves the matter to Qt.
Button escapeButton(Buttons buttons)
{
    for (Button b : {Button::Cancel, Button::No, Button::Ok})
        if (buttons.testFlag(b))
            return b;
    return Button::None;
}

// The role guides Qt in placing the button. It does not decide the answer: Yes and All share a
// role, and showReal() tells them apart by the button object.
QMessageBox::ButtonRole roleOf(Button button)
{
    switch (button) {
    case Button::Yes:
    case Button::YesToAll:
    case Button::All: return QMessageBox::YesRole;
    case Button::No:
    case Button::NoToAll: return QMessageBox::NoRole;
    case Button::Ok: return QMessageBox::AcceptRole;
    case Button::Cancel:
    case Button::Abort: return QMessageBox::RejectRole;
    case Button::Help: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

Button showReal(const MessageRequest& request)
{
    // An open modal window comes first, so that the message appears above the window that is
    // blocking the others.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    // exec() runs an event loop in which the parent can be destroyed, and the box with it. The
    // QPointer shows that afterwards.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    // The box must outlive its closing, because clickedButton() is read after exec().
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setObjectName(request.isDialog ? QStringLiteral("MessageDialog") : QStringLiteral("MessageBox"));
    box->setWindowTitle(request.title);
    // Texts may come from the database: shown as typed, never rendered as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setIcon(qtIcon(request.icon));
    // Pairs each Qt button with its Button value, for translating the click back into a result.
    std::vector<std::pair<QPushButton*, Button>> made;
    for (const auto& [button, caption] : request.captions) {
        QPushButton* b = box->addButton(caption, roleOf(button));
        made.emplace_back(b, button);
        if (button == request.defaultButton)
            box->setDefaultButton(b);
        if (button == escapeButton(request.buttons))
            box->setEscapeButton(b);
    }
    // Long work may have set the wait cursor: the question needs the pointer to answer it.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow is pushed over the wait cursor and popped after the
    // answer, so the caller's wait cursor returns.
    if (waiting)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    box->exec();
    if (waiting)
        QGuiApplication::restoreOverrideCursor();
    // Stays Cancel when the box was destroyed or no button of ours was clicked, even if the
    // message offered no Cancel.
    Button result = Button::Cancel;
    if (box) {
        for (const auto& [b, button] : made)
            if (box->clickedButton() == b)
                result = button;
        delete box.data();
    }
    return result;
}

// Works on its own copy of the request and completes it before anyone sees it, so a responder gets
// the same captions and default button that a real box would show.
Button show(MessageRequest request)
{
    const int language = LangDispatcher::currentLanguage();
    for (Button b : kButtonOrder)
        if (request.buttons.testFlag(b))
            request.captions.emplace_back(b, buttonCaption(b, language));
    request.defaultButton = chooseDefault(request.buttons, request.defaultButton);
    // A copy, so that a responder which calls setResponder() while it runs does not destroy the
    // function being executed.
    const Responder responder = installedResponder();
    if (responder)
        return responder(request);
    return showReal(request);
}

} // namespace

QString dialogTitle(DialogKind kind, int language)
{
    return pick(titleRow(kind), language);
}

QString buttonCaption(Button button, int language)
{
    return pick(captionRow(button), language);
}

// The kind decides icon and title here; the rest of the way is shared with messageBox().
Button messageDlg(const QString& text, DialogKind kind, Buttons buttons, Button defaultButton)
{
    MessageRequest request;
    request.isDialog = true;
    request.kind = kind;
    switch (kind) {
    case DialogKind::Warning: request.icon = Icon::Warning; break;
    case DialogKind::Error: request.icon = Icon::Critical; break;
    case DialogKind::Information: request.icon = Icon::Information; break;
    case DialogKind::Confirmation: request.icon = Icon::Question; break;
    }
    request.title = dialogTitle(kind, LangDispatcher::currentLanguage());
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return show(std::move(request));
}

Button messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons, Button defaultButton)
{
    // kind keeps its initial value, which says nothing about a plain box: responders should test
    // isDialog first.
    MessageRequest request;
    request.isDialog = false;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return show(std::move(request));
}

// Moves the old responder out before storing the new one, so the caller owns it and can hand it
// back later.
Responder setResponder(Responder responder)
{
    Responder previous = std::move(installedResponder());
    installedResponder() = std::move(responder);
    return previous;
}

Responder responder()
{
    return installedResponder();
}

ScopedResponder::ScopedResponder(Responder responder)
    : m_previous(setResponder(std::move(responder)))
{
}

ScopedResponder::~ScopedResponder()
{
    // Puts back what was installed at construction, whatever has been installed since.
    setResponder(std::move(m_previous));
}

MessageRecorder::MessageRecorder(std::vector<Button> answers)
    : m_answers(std::move(answers))
{
    // The responder holds this pointer, which is why the recorder cannot be copied and must take
    // the responder out again in its destructor.
    m_previous = setResponder([this](const MessageRequest& request) {
        // Recorded before the answer is chosen, so last() already shows this message when show()
        // returns.
        m_requests.push_back(request);
        if (m_answers.empty())
            return request.defaultButton;
        // The oldest answer is used up, first in, first out. It is returned even if the message
        // has no such button, so the queue has to match the messages expected.
        const Button answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    setResponder(std::move(m_previous));
}

const MessageRequest& MessageRecorder::last() const
{
    // back() on an empty vector is undefined, hence the exception. The reference returned is good
    // until the next message is recorded or clear() is called.
    if (m_requests.empty())
        throw std::logic_error("no message was shown");
    return m_requests.back();
}

void MessageRecorder::answerNext(Button button)
{
    m_answers.push_back(button);
}

// Answers still waiting in the queue are kept.
void MessageRecorder::clear()
{
    m_requests.clear();
}

} // namespace ui
