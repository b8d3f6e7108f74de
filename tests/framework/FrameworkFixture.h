#pragma once

// Fixtures of the framework tests: a fresh reference ERP database behind the alias Data_Base
// (the module's connection plays the host's), failures of guarded handlers collected instead of
// shown, message boxes answered by a recorder, and helpers to act inside a modal loop.

#include "support/FailureLog.h"
#include "support/DataBaseTest.h"
#include "support/Screenshot.h"

#include "db/Database.h"
#include "db/Query.h"
#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwtest {

using testsupport::FailureLog;

// Runs action on the first visible modal widget of type T (inside its own loop); a modal widget
// still open timeoutMs later fails the test and is closed, so no test can hang (the limits only
// stop a hung test: generous, so a slow machine never trips them).
template <typename T>
void onModal(std::function<void(T*)> action, int timeoutMs = 120000)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll, timeoutMs] {
        auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) {
            // The next try needs the poll itself: it is let go only when the tries end.
            if (++*tries < 24000) {
                QTimer::singleShot(5, *poll);
                return;
            }
            ADD_FAILURE() << "no modal dialog appeared";
            *poll = nullptr;
            return;
        }
        QPointer<T> target(modal);
        QApplication::setActiveWindow(modal);
        if (!QTest::qWaitForWindowActive(modal, 30000))
            ADD_FAILURE() << "dialog did not become active";
        action(modal);
        QTimer::singleShot(timeoutMs, [target] {
            if (target && target->isVisible()) {
                ADD_FAILURE() << "dialog " << target->objectName().toStdString() << " left open";
                target->close();
            }
        });
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

// Shows window and makes it the active window (shortcuts and focus need one).
inline void showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 2000))
        ADD_FAILURE() << "window did not become active";
}

// Saves a picture of widget into CCP_SHOT_DIR (when set) under name.
inline void screenshot(QWidget* widget, const QString& name)
{
    testsupport::screenshot(widget, name + QStringLiteral(".png"));
}

// A fresh reference database whose connection the alias Data_Base adopts.
class DbTest : public testsupport::DataBaseTest {
protected:
    void SetUp() override
    {
        DataBaseTest::SetUp();
        failures = std::make_unique<FailureLog>();
    }
    void TearDown() override
    {
        failures.reset();
        DataBaseTest::TearDown();
    }

    // A value read on the host's connection, not through the access layer.
    std::string hostScalar(const std::string& sql) { return testsupport::scalar(conn(), sql); }
    void hostExec(const std::string& sql) { testsupport::exec(conn(), sql); }

    std::unique_ptr<db::Query> query(const QStringList& sql)
    {
        auto q = std::make_unique<db::Query>();
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->setSql(sql);
        return q;
    }

    std::unique_ptr<FailureLog> failures;
};

// The collected failures, one per line (for test messages).
inline std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts)
        all += t + "\n";
    return all;
}

// Every value of a field of an open query, as text, from the first row (the current row moves).
inline QStringList columnTexts(db::Query& query, const QString& field)
{
    QStringList texts;
    for (query.first(); !query.eof(); query.next())
        texts << query.fieldByName(field).asString();
    return texts;
}

}  // namespace fwtest
