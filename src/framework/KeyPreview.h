#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QKeyEvent;

namespace framework {

// Key preview: the window sees each key press of its controls before the control does.
// The handler returns true when it consumed the key (the control then never gets it).
class KeyPreview : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(KeyPreview)
public:
    using Handler = std::function<bool(QKeyEvent* event)>;

    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    Handler m_handler;
    bool m_enabled = true;
};

// Menu shortcuts of a window win over its focused control's own use of the same keys (an
// edit box would otherwise take Ctrl+Delete for itself), as a menu's shortcuts do.
class ShortcutPriority : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ShortcutPriority)
public:
    ShortcutPriority(QWidget* window, QList<QAction*> actions);
    ~ShortcutPriority() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QList<QPointer<QAction>> m_actions;
};

// The framework's variants of the Enter rule.
enum class EnterRule {
    SingleForm,  // multi-line text boxes keep Enter for a new line
    Filter,      // moves on only when some control has the focus; failures are ignored
    EntryGrid,   // moves on from every control but the plain data grid
};

// True for Enter and the keypad's Enter without Alt or Ctrl.
bool isEnterKey(const QKeyEvent* event);

// Applies rule to window's focused control. focusNext moves the focus to the next control in
// tab order. Returns true when the key is consumed; a plain data grid moves its selected
// column one to the right (wrapping to the first) and still gets the key.
bool applyEnterRule(QWidget* window, EnterRule rule, const std::function<void()>& focusNext);

}  // namespace framework
