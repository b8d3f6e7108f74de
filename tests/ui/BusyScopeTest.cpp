// Long work holds back the user's input: what is queued while it runs never starts a command,
// and only the windows shown meanwhile and the allowed widgets keep taking input.

#include "ui/BusyScope.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A screen with a command button, a Cancel button and an F9 action, counting what ran.
struct Screen {
    Screen()
    {
        auto* layout = new QVBoxLayout(&window);
        command = new QPushButton(QStringLiteral("Comando"), &window);
        cancel = new QPushButton(QStringLiteral("Cancela"), &window);
        layout->addWidget(command);
        layout->addWidget(cancel);
        auto* f9 = new QAction(&window);
        f9->setShortcut(QKeySequence(Qt::Key_F9));
        window.addAction(f9);
        QObject::connect(command, &QPushButton::clicked, [this] { ++commands; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancels; });
        QObject::connect(f9, &QAction::triggered, [this] { ++shortcuts; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        command->setFocus();
    }

    // A click as the window system would queue it while the work blocks.
    static void queueClick(QWidget* target)
    {
        const QPointF at = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(at);
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
    }

    QWidget window;
    QPushButton* command = nullptr;
    QPushButton* cancel = nullptr;
    int commands = 0;
    int cancels = 0;
    int shortcuts = 0;
};

} // namespace

TEST(BusyScopeTest, InputToTheScreensIsDroppedDuringTheWorkAndNotReplayedAfterIt)
{
    Screen s;
    {
        ui::BusyScope busy;
        EXPECT_TRUE(ui::BusyScope::active());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        Screen::queueClick(s.command);
        QTest::keyClick(s.command, Qt::Key_Space);
        QTest::keyClick(&s.window, Qt::Key_F9);
        QCoreApplication::processEvents();  // the work's repaint point
        EXPECT_EQ(s.commands, 0);
        EXPECT_EQ(s.shortcuts, 0);
        Screen::queueClick(s.command);  // still queued when the work ends
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(s.commands, 0);
    EXPECT_FALSE(ui::BusyScope::active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Afterwards the same input works again.
    QTest::mouseClick(s.command, Qt::LeftButton);
    QTest::keyClick(&s.window, Qt::Key_F9);
    EXPECT_EQ(s.commands, 1);
    EXPECT_EQ(s.shortcuts, 1);
}

TEST(BusyScopeTest, AllowedWidgetAndWindowsShownDuringTheWorkKeepTakingInput)
{
    Screen s;
    ui::BusyScope busy;
    busy.allow(s.cancel);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    Screen::queueClick(s.cancel);
    Screen::queueClick(s.command);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.cancels, 1);
    EXPECT_EQ(s.commands, 0);

    // A question or a progress window opened by the work itself.
    QPushButton later(QStringLiteral("Sim"));
    int answers = 0;
    QObject::connect(&later, &QPushButton::clicked, [&] { ++answers; });
    later.show();
    QTest::mouseClick(&later, Qt::LeftButton);
    EXPECT_EQ(answers, 1);
}

TEST(BusyScopeTest, WindowManagerCloseIsRefusedButTheProgramMayClose)
{
    Screen s;
    {
        ui::BusyScope busy;
        s.window.windowHandle()->close();  // what the title bar's close button sends
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.window.isVisible());
    }
    s.window.close();
    EXPECT_FALSE(s.window.isVisible());
}

TEST(BusyScopeTest, NestedScopesAndAnExceptionRestoreEverything)
{
    Screen s;
    try {
        ui::BusyScope outer;
        {
            ui::BusyScope inner(s.cancel);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(ui::BusyScope::active());
        throw std::runtime_error("falha no meio do trabalho");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ui::BusyScope::active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseClick(s.cancel, Qt::LeftButton);
    EXPECT_EQ(s.cancels, 1);
}
