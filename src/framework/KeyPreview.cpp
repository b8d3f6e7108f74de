/*
 * Lets a window act on keys ahead of its controls, through event filters placed on the
 * application. KeyPreview offers a key press to a handler, and ShortcutPriority keeps a focused
 * control from claiming keys that belong to an enabled action. isEnterKey and applyEnterRule are
 * the pieces such a handler uses to turn Enter into a move to the next control or column.
 */
#include "framework/KeyPreview.h"

#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace framework {

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    // qApp is null once the application object is gone, and a window may outlive it.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_enabled || event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    // Only the first delivery: a key the control ignores travels on to its parents, and the
    // window must not see it twice.
    QWidget* focus = m_window->focusWidget();
    // With no focused control the window itself is the expected receiver.
    if (watched != (focus ? focus : m_window.data()))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return ui::guard(m_window.data(), false, [&] { return m_handler(key); });
}

ShortcutPriority::ShortcutPriority(QWidget* window, QList<QAction*> actions)
    : QObject(window), m_window(window)
{
    // Held as guarded pointers: an action deleted later turns null and is skipped in eventFilter.
    for (QAction* a : actions)
        m_actions << a;
    qApp->installEventFilter(this);
}

ShortcutPriority::~ShortcutPriority()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ShortcutPriority::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_window || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Keys pressed in another window, such as a dialog opened from this one, are left alone.
    if (widget->window() != m_window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QPointer<QAction>& action : m_actions) {
        // A disabled action gives its keys back to the control.
        if (!action || !action->isEnabled())
            continue;
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                // Not accepted: the control gives the key up and the shortcut runs.
                event->ignore();
                return true;
            }
        }
    }
    return false;
}

bool isEnterKey(const QKeyEvent* event)
{
    const int k = event->key();
    // Shift and the keypad flag are let through. Alt and Ctrl are not, which leaves combinations
    // such as Alt+Enter free for shortcuts.
    return (k == Qt::Key_Return || k == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

namespace {

void nextGridColumn(ui::DataGrid* grid)
{
    const int count = grid->columnCount();
    if (count == 0)
        return;
    int column = grid->selectedColumn();
    // Hidden columns are skipped as the grid skips them when tabbing.
    for (int step = 0; step < count; ++step) {
        // With three visible columns, 2 wraps to 0. If every column is hidden, the loop ends after
        // count steps on the column it started from.
        column = column + 1 >= count ? 0 : column + 1;
        if (grid->isColumnVisible(column))
            break;
    }
    grid->setSelectedColumn(column);
}

bool isMultiLine(QWidget* w)
{
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

}  // namespace

bool applyEnterRule(QWidget* window, EnterRule rule, const std::function<void()>& focusNext)
{
    QWidget* focus = window->focusWidget();
    if (auto* grid = qobject_cast<ui::DataGrid*>(focus)) {
        nextGridColumn(grid);
        return false;
    }
    switch (rule) {
    case EnterRule::SingleForm:
        if (isMultiLine(focus))
            return false;
        focusNext();
        return true;
    case EnterRule::Filter:
        if (focus && focus != window) {
            try {
                focusNext();
            } catch (...) {
                // a control that refuses to let the focus go keeps it; nothing to report
            }
        }
        // Enter is consumed even when no control has the focus.
        return true;
    case EnterRule::EntryGrid:
        focusNext();
        return true;
    }
    return false;
}

}  // namespace framework
