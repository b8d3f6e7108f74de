#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <vector>

// The message facade over QMessageBox: message dialogs of a kind with translated titles and
// button captions, and plain message boxes with their own titles. Tests replace the responder
// to read the texts and give the answers.
namespace ui {

// Kind of a message dialog; decides its icon and its translated title.
enum class DialogKind { Warning, Error, Information, Confirmation };

// Icon of a plain message box.
enum class Icon { None, Information, Warning, Critical, Question };

// Buttons of a message (a set of them as Buttons).
enum class Button : unsigned {
    None = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
    Help = 1u << 10,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// Everything a responder needs to know about one message, as it would be shown.
struct MessageRequest {
    bool isDialog = false;                       // messageDlg (true) or messageBox (false)
    DialogKind kind = DialogKind::Information;   // meaningful when isDialog
    Icon icon = Icon::None;
    QString title;                               // translated title (dialog) or the given one (box)
    QString text;
    Buttons buttons;
    Button defaultButton = Button::None;         // the button Enter presses
    std::vector<std::pair<Button, QString>> captions;  // caption of each button, in display order
};

// Answers a message instead of showing it; returns the button "pressed".
using Responder = std::function<Button(const MessageRequest&)>;

// Shows a message dialog of a kind: title and captions in the active language. defaultButton
// None picks Ok, else Yes, else Retry, else the first button. Returns the pressed button
// (Cancel when the box was closed without one).
Button messageDlg(const QString& text, DialogKind kind, Buttons buttons = Button::Ok,
                  Button defaultButton = Button::None);

// Shows a plain message box with its own title; buttons captioned in the active language.
Button messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons = Button::Ok,
                  Button defaultButton = Button::None);

// Title of a dialog kind in a language (1 Portuguese, 2 Spanish, 3 English); a language without
// its own text takes the Portuguese one.
QString dialogTitle(DialogKind kind, int language);
// Caption of a button in a language; same fallback.
QString buttonCaption(Button button, int language);

// Installs the responder (empty: real message boxes); returns the one it replaces.
Responder setResponder(Responder responder);
Responder responder();

// Installs a responder for its lifetime and restores the previous one afterwards.
class ScopedResponder {
public:
    explicit ScopedResponder(Responder responder);
    ~ScopedResponder();
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    Responder m_previous;
};

// A scoped responder that records every message and answers from a queue of answers (the
// default button when the queue is empty).
class MessageRecorder {
public:
    explicit MessageRecorder(std::vector<Button> answers = {});
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<MessageRequest>& requests() const { return m_requests; }
    int count() const { return static_cast<int>(m_requests.size()); }
    const MessageRequest& last() const;     // throws when nothing was recorded
    void answerNext(Button button);          // appends to the queue of answers
    void clear();                            // forgets the recorded requests

private:
    std::vector<MessageRequest> m_requests;
    std::vector<Button> m_answers;
    Responder m_previous;
};

} // namespace ui
