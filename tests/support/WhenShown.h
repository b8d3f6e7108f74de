#pragma once

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

// Fails the test and cancels the window when it is still open timeoutMs after this call. The
// limits here only stop a hung test: generous, so a slow machine never trips them.
inline void failIfStillOpen(QDialog* dialog, int timeoutMs = 120000)
{
    QTimer::singleShot(timeoutMs, dialog, [dialog] {
        if (dialog->isVisible()) {
            ADD_FAILURE() << "window " << dialog->objectName().toStdString() << " left open";
            dialog->reject();
        }
    });
}

// Runs action once the modal window is shown, inside its own loop. A window never shown, or
// still open timeoutMs after the action, fails the test and is cancelled, so no test can hang.
inline void whenShown(QDialog* dialog, std::function<void()> action, int timeoutMs = 120000)
{
    auto* poll = new QTimer(dialog);
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        if (!dialog->isVisible()) {
            if (++*tries >= 24000) {
                ADD_FAILURE() << "window " << dialog->objectName().toStdString() << " never shown";
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        action();
        failIfStillOpen(dialog, timeoutMs);
    });
    poll->start();
}

} // namespace testsupport
