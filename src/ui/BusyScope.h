#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace ui {

class InputHold;

// Long work in progress. While the scope lives, the windows that were visible when it began keep
// repainting but get none of the user's clicks, keys, wheel turns or close requests, so no
// command can start in the middle of the work; what the user gave them meanwhile is dropped, not
// replayed afterwards. Windows shown later (a message, a question) and the allowed widgets with
// their children keep taking input. Shows the wait cursor, or the busy arrow when some widget
// (a Cancel button) still takes clicks. Nests; restored also when the scope ends by an exception.
class BusyScope {
    Q_DISABLE_COPY(BusyScope)
public:
    explicit BusyScope(QWidget* allowed = nullptr);
    ~BusyScope();

    // The widget and its children keep taking input while the scope lives.
    void allow(QWidget* widget);

    // True while some scope holds input back.
    static bool active();

private:
    std::unique_ptr<InputHold> m_hold;
    bool m_busyArrow = false;
};

} // namespace ui
