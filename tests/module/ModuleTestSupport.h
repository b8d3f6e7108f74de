#pragma once

// Finding and closing the module's windows from outside, as a user would.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace moduletest {

// Live top-level widgets with the given objectName (deferred deletions done first).
inline std::vector<QWidget*> windowsNamed(const QString& name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            found.push_back(w);
    return found;
}

inline std::vector<QWidget*> ledgers()
{
    return windowsNamed(QStringLiteral("F_Conta_Corrente_Produto"));
}

// What happened while a blocking call ran its nested loops.
struct Seen {
    bool ledgerShown = false;
    bool ledgerModal = false;
    std::vector<std::pair<QString, QString>> messageBoxes;  // title, text
};

// Runs call (which blocks in a modal loop) while a timer closes whatever the module shows: the
// ledger and real message boxes. Reports what it saw.
inline Seen whileClosingWindows(const std::function<void()>& call)
{
    Seen seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen.messageBoxes.emplace_back(box->windowTitle(), box->text());
                box->done(0);
            } else if (w->objectName() == QLatin1String("F_Conta_Corrente_Produto")) {
                seen.ledgerShown = true;
                seen.ledgerModal = w->isModal();
                w->close();
            }
        }
    });
    closer.start();
    call();
    closer.stop();
    return seen;
}

// Runs action once, from the event loop, after the first window for which `is` holds has been
// shown: the test acts when the module has put the window up, however long that took.
class WhenShown : public QObject {
public:
    WhenShown(std::function<bool(QWidget*)> is, std::function<void()> action)
        : m_is(std::move(is))
        , m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~WhenShown() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_fired && event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && m_is(w)) {
                m_fired = true;
                QMetaObject::invokeMethod(this, m_action, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_is;
    std::function<void()> m_action;
    bool m_fired = false;
};

} // namespace moduletest
