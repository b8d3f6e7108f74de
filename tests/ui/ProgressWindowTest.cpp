// The progress window of long work and the fetch of every row of a load-on-demand data set:
// rows in order, Cancel at any moment, input to other screens held back while Cancel stays
// clickable, and a session lost in the middle.

#include "support/ProgressObserver.h"
#include "UiDbFixture.h"

#include "db/DatabaseError.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Observe = testsupport::ProgressObserver;

class ProgressWindowTest : public UiDbTest {
protected:
    void expectInOrder(db::Query& q, int n)
    {
        ASSERT_EQ(q.recordCount(), n);
        const int col = q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
        for (int r = 0; r < n; ++r)
            ASSERT_EQ(q.rows().number(r, col), r + 1) << "row " << r;
    }
};

TEST_F(ProgressWindowTest, FetchesEveryRowInOrderAndRestoresTheBatchSize)
{
    auto q = query(sampleSql(30000));
    q->setBatchSize(150);
    q->open();
    ASSERT_FALSE(q->allFetched());
    QString lastCounts;
    Observe observe([&](ui::ProgressWindow& w) { lastCounts = w.countsText(); });
    EXPECT_TRUE(ui::fetchAllRows(*q));
    EXPECT_TRUE(q->allFetched());
    EXPECT_EQ(q->batchSize(), 150);
    expectInOrder(*q, 30000);
    EXPECT_EQ(lastCounts, QStringLiteral("30.000 de 30.000 linhas"));
    // Nothing left to fetch: no window at all.
    bool shown = false;
    Observe none([&](ui::ProgressWindow&) { shown = true; });
    EXPECT_TRUE(ui::fetchAllRows(*q));
    EXPECT_FALSE(shown);
}

TEST_F(ProgressWindowTest, CancelKeepsTheRowsReadAndALaterFetchCompletesThem)
{
    auto q = query(sampleSql(30000));
    q->open();
    int held = -1;
    {
        // Cancel pressed by the mouse once some rows have come, as a user would.
        Observe observe(
            [&](ui::ProgressWindow& w) {
                if (held < 0 && q->recordCount() > 1000) {
                    held = q->recordCount();
                    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
                }
            },
            Observe::At::Step);
        EXPECT_FALSE(ui::fetchAllRows(*q));
    }
    ASSERT_GT(held, 0);
    EXPECT_EQ(q->recordCount(), held);   // stops at the next step, nothing more read
    EXPECT_FALSE(q->allFetched());
    EXPECT_TRUE(ui::fetchAllRows(*q));
    expectInOrder(*q, 30000);
}

TEST_F(ProgressWindowTest, EscCancelsAndOtherScreensTakeNoInputMeanwhile)
{
    auto q = query(sampleSql(20000));
    q->open();
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("Outro comando"), &other);
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    bool done = false;
    Observe observe(
        [&](ui::ProgressWindow& w) {
            if (done || q->recordCount() == 0)
                return;
            done = true;
            // Through the window system, as the user's input comes.
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
            QTest::keyClick(other.windowHandle(), Qt::Key_Space);
            QTest::mouseClick(button, Qt::LeftButton);   // straight to the widget, past the window system
            QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
        },
        Observe::At::Step);
    button->setFocus();
    EXPECT_FALSE(ui::fetchAllRows(*q));
    EXPECT_TRUE(done);
    EXPECT_EQ(clicked, 0);
    QApplication::setActiveWindow(&other);
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicked, 1);   // and the screen works again afterwards
}

TEST_F(ProgressWindowTest, ASessionLostInTheMiddleIsAFailureAndTheWindowGoes)
{
    auto q = query(sampleSql(50000));
    q->open();
    testsupport::PgConn admin = db().connect();
    bool terminated = false;
    Observe observe(
        [&](ui::ProgressWindow&) {
            if (!terminated && q->recordCount() > 0) {
                terminated = true;
                testsupport::exec(admin.get(),
                                  "SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(conn())) + ")");
            }
        },
        Observe::At::Step);
    EXPECT_THROW(ui::fetchAllRows(*q), std::exception);
    EXPECT_TRUE(terminated);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("ProgressWindow")) << "window left behind";
}

} // namespace
