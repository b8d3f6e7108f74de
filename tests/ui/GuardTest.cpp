// The exception guard: every failure reaches the handler once, the silent abort none, and a
// failing handler still leaves the user with the original text.

#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws from callables run by ui::guard, ui::connect and ui::singleShot and checks where each
// failure ends up. The fixture installs a handler that appends sender and text to seen, while
// boxes records the message boxes that would have been shown. A failure that reached the handler
// therefore grows seen, and one that fell back to a box grows boxes. Tests that replace or remove
// the handler bypass seen and look at boxes instead.
struct Seen {
    QObject* sender = nullptr;
    std::string text;
};

// Installs a handler for the test and restores the previous one.
class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call hands back the handler it replaces, kept for TearDown. The lambda captures the
        // fixture, so it must not stay installed after the test ends.
        previous = ui::setExceptionHandler([this](QObject* sender, const std::exception& e) {
            seen.push_back({sender, e.what()});
        });
    }
    void TearDown() override { ui::setExceptionHandler(previous); }

    ui::ExceptionHandler previous;
    std::vector<Seen> seen;
    ui::MessageRecorder boxes;
};

} // namespace

TEST_F(GuardTest, FailuresReachTheHandlerAndTheSilentAbortDoesNot)
{
    QObject sender;
    ui::guard(&sender, [] { throw std::runtime_error("ORA-20001: falhou\nlinha 2"); });
    ui::guard(&sender, [] { ui::silentAbort(); });
    // An int is not a std::exception and has no text of its own, so the handler gets the text
    // "Unknown failure", checked below.
    ui::guard(nullptr, [] { throw 42; });
    ui::guard(&sender, [] {});
    // Four calls leave two entries: the silent abort and the normal return add nothing.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sender, &sender);
    EXPECT_EQ(seen[0].text, "ORA-20001: falhou\nlinha 2");
    EXPECT_EQ(seen[1].text, "Unknown failure");
    EXPECT_EQ(boxes.count(), 0);

    // With a fallback value, guard passes the callable's result through (7). On a throw it returns
    // the fallback (-1) and still reports, which takes seen from 2 to 3.
    EXPECT_EQ(ui::guard(&sender, -1, [] { return 7; }), 7);
    EXPECT_EQ(ui::guard(&sender, -1, []() -> int { throw std::logic_error("x"); }), -1);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GuardTest, WithoutAHandlerAnErrorBoxShowsTheText)
{
    ui::setExceptionHandler(nullptr);
    ui::guard(nullptr, [] { throw std::runtime_error("Falha técnica"); });
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().isDialog);
    EXPECT_EQ(boxes.last().kind, ui::DialogKind::Error);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Erro"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Falha técnica"));
}

TEST_F(GuardTest, AFailingHandlerFallsBackToTheOriginalText)
{
    ui::setExceptionHandler([](QObject*, const std::exception&) {
        throw std::runtime_error("connection lost while translating");
    });
    ui::guard(nullptr, [] { throw std::runtime_error("ORA-00001: unique constraint violated"); });
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("ORA-00001: unique constraint violated"));

    // A handler that ends with the silent abort has dealt with the failure.
    ui::setExceptionHandler([](QObject*, const std::exception&) { ui::silentAbort(); });
    ui::guard(nullptr, [] { throw std::runtime_error("handled"); });
    EXPECT_EQ(boxes.count(), 1);

    // Even the box failing never lets the failure out.
    ui::setExceptionHandler(nullptr);
    // Takes over from the fixture's recorder until the end of the test, so the attempt to show the
    // box throws too.
    ui::ScopedResponder throwing([](const ui::MessageRequest&) -> ui::Button { throw std::runtime_error("no box"); });
    EXPECT_NO_THROW(ui::guard(nullptr, [] { throw std::runtime_error("lost"); }));
}

TEST_F(GuardTest, ConnectRunsSlotsInsideTheGuardWithTheArgumentsTheyTake)
{
    QLineEdit edit;
    QString received;
    int plain = 0;
    ui::connect(&edit, &QLineEdit::textChanged, &edit, [&](const QString& text) { received = text; });
    ui::connect(&edit, &QLineEdit::textChanged, [&] { ++plain; });
    ui::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) {
        if (text == QStringLiteral("bad"))
            throw std::runtime_error("slot failed");
    });
    edit.setText(QStringLiteral("ok"));
    EXPECT_EQ(received, QStringLiteral("ok"));
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(seen.empty());

    edit.setText(QStringLiteral("bad"));
    ASSERT_EQ(seen.size(), 1u);
    // The throwing slot was connected without a context object, yet the failure still names the
    // emitting widget as sender.
    EXPECT_EQ(seen[0].sender, &edit);
    EXPECT_EQ(seen[0].text, "slot failed");
    EXPECT_EQ(plain, 2);
}

TEST_F(GuardTest, SingleShotRunsInsideTheGuardAndDiesWithItsContext)
{
    auto context = std::make_unique<QObject>();
    ui::singleShot(0, context.get(), [] { throw std::runtime_error("timer failed"); });
    bool ran = false;
    auto doomed = std::make_unique<QObject>();
    ui::singleShot(0, doomed.get(), [&] { ran = true; });
    // Destroyed before the event loop has run, so its zero-delay timer is still pending. The wait
    // below then runs the loop, and only the timer of the living context fires.
    doomed.reset();
    QTest::qWait(20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "timer failed");
    EXPECT_FALSE(ran);
}
