#include "ui/BusyScope.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <vector>

namespace ui {

namespace {

int g_activeScopes = 0;

} // namespace

// The event filter behind a scope: drops input to the windows it holds.
class InputHold : public QObject {
public:
    InputHold()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_held.emplace_back(w);
        qApp->installEventFilter(this);
    }
    ~InputHold() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    void allow(QWidget* widget)
    {
        if (widget)
            m_allowed.emplace_back(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (!holds(qobject_cast<QWidget*>(watched)))
                return false;
            event->ignore();
            return true;
        case QEvent::ShortcutOverride:
            // Accepted, the key goes to the widget (and is dropped there) instead of firing a
            // shortcut.
            if (!holds(qobject_cast<QWidget*>(watched)))
                return false;
            event->accept();
            return true;
        case QEvent::Shortcut:
            if (!holds(shortcutOwner(watched)))
                return false;
            return true;
        case QEvent::Close:
            // The window manager's close button reaches the window spontaneously; the program's
            // own close() goes through.
            if (!event->spontaneous() || !holdsWindow(qobject_cast<QWindow*>(watched)))
                return false;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    static QWidget* shortcutOwner(QObject* watched)
    {
        if (auto* w = qobject_cast<QWidget*>(watched))
            return w;
        if (auto* s = qobject_cast<QShortcut*>(watched))
            return qobject_cast<QWidget*>(s->parent());
        if (auto* a = qobject_cast<QAction*>(watched)) {
            for (QObject* o : a->associatedObjects())
                if (auto* w = qobject_cast<QWidget*>(o))
                    return w;
        }
        return nullptr;
    }

    bool holdsWindow(const QWindow* window) const
    {
        if (!window)
            return false;
        for (const QPointer<QWidget>& h : m_held)
            if (h && h->windowHandle() == window)
                return holds(h.data());
        return false;
    }

    bool holds(const QWidget* widget) const
    {
        if (!widget)
            return false;
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (std::any_of(m_allowed.begin(), m_allowed.end(), [w](const QPointer<QWidget>& a) { return a == w; }))
                return false;
        const QWidget* window = widget->window();
        return std::any_of(m_held.begin(), m_held.end(), [window](const QPointer<QWidget>& h) { return h == window; });
    }

    // Guarded pointers: a new window may later take the address of one that is gone.
    std::vector<QPointer<QWidget>> m_held;
    std::vector<QPointer<QWidget>> m_allowed;
};

BusyScope::BusyScope(QWidget* allowed)
    : m_hold(std::make_unique<InputHold>()), m_busyArrow(allowed != nullptr)
{
    m_hold->allow(allowed);
    QGuiApplication::setOverrideCursor(QCursor(m_busyArrow ? Qt::BusyCursor : Qt::WaitCursor));
    ++g_activeScopes;
}

BusyScope::~BusyScope()
{
    // Clicks and keys given during the work are still queued: they are delivered now, under the
    // hold, so that none of them starts a command once the work is over.
    if (std::uncaught_exceptions() == 0 && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    --g_activeScopes;
    m_hold.reset();
    QGuiApplication::restoreOverrideCursor();
}

void BusyScope::allow(QWidget* widget)
{
    m_hold->allow(widget);
    if (widget && !m_busyArrow) {
        m_busyArrow = true;
        QGuiApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
    }
}

bool BusyScope::active()
{
    return g_activeScopes > 0;
}

} // namespace ui
