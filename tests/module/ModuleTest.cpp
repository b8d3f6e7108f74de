// Load, DBSync, the ledger's openings with the server-clock guard, and LibExit, in process.

#include "../data/HostSession.h"
#include "ModuleTestSupport.h"
#include "support/PgCluster.h"

#include "data/TDataModule_Library.h"
#include "data/U_TALVO.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Format.h"
#include "errors/TF_Erro.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "module/Globals.h"
#include "module/Module.h"
#include "module/ModuleApplication.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using moduletest::ledgers;
using testsupport::exec;

namespace {

// Gives each test an initialised module over a prepared host session. SetUp stops short of DBSync,
// so a test starts with the shared instances made but no connection adopted, and has to call
// DBSync before anything that needs the database.
class ModuleTest : public testsupport::ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        hostsession::prepare(conn(), 1);
        module::LibInit();
    }
    void TearDown() override
    {
        // The local clock is module-wide and some tests install lambdas that capture their own
        // locals by reference. Those locals are gone by now, so the override is dropped before
        // anything else runs.
        module::setLocalClock({});
        // Also runs after tests that called LibExit themselves, which relies on a repeated call
        // doing nothing.
        module::LibExit();
        ErpTest::TearDown();
    }

    // Reads the global variables at the moment of the call: the live objects after a load, six
    // nulls after LibExit. A test that wants to watch the objects die must therefore copy the
    // pointers first. The order matters too: it is compared with the application's owned list, and
    // index 2 is used elsewhere as F_PesquisaGlobal5.
    std::vector<QObject*> sharedInstances() const
    {
        return {F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5, F_PesquisaGlobal5Report, F_Erro, DataModule_Library};
    }
};

} // namespace

TEST_F(ModuleTest, LoadCreatesTheSixSharedInstancesInOrderAndTouchesNoDatabase)
{
    ASSERT_NE(module::application(), nullptr);
    // Comparing the vectors checks creation order and count together, so an extra owned object
    // fails as well as a missing one.
    EXPECT_EQ(module::application()->ownedObjects(), sharedInstances());
    for (QWidget* w : {static_cast<QWidget*>(F_PesquisaGlobal), static_cast<QWidget*>(F_PesquisaGlobal2),
                       static_cast<QWidget*>(F_PesquisaGlobal5), static_cast<QWidget*>(F_PesquisaGlobal5Report),
                       static_cast<QWidget*>(F_Erro)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // The ledger's variable stays null until an opening sets it.
    EXPECT_EQ(F_Conta_Corrente_Produto, nullptr);
    EXPECT_FALSE(DataModule_Library->Database1->isConnected());
    // The database is already registered under its alias although it is not connected, so lookups
    // by name work before DBSync.
    EXPECT_EQ(db::Database::findByAlias("data_base"), DataModule_Library->Database1);
    EXPECT_FALSE(static_cast<bool>(ui::exceptionHandler()));
    // With the slash as the system's date separator.
    const QLocale system;
    // The default locale is process-wide. It is put back right after the one check that needs it,
    // so later tests don't inherit it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(db::dateToText(QDate(2024, 3, 5)), "05/03/2024");
    QLocale::setDefault(system);
    // Initialising twice without a LibExit between is refused by an exception, and the instances
    // already made are left for TearDown to release.
    EXPECT_THROW(module::LibInit(), std::logic_error);
}

TEST_F(ModuleTest, DBSyncInstallsTheHandlerAndTakesOverTheSession)
{
    // The rows are the host's message to the module. DBSync has to take language 3 from them and
    // remove them, while the session's company stays the 1 set in SetUp although a row names 7.
    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "3", 1}, {"*BDE*DEFAULT COMPANY", "7", 2}});
    module::DBSync(conn());
    EXPECT_TRUE(static_cast<bool>(ui::exceptionHandler()));
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
    EXPECT_EQ(ui::LangDispatcher::currentLanguage(), 3);
    EXPECT_EQ(hostsession::markerRows(conn()), 0);
    EXPECT_EQ(hostsession::company(conn()), "1");
}

// The shared screens are made at load, before the host names its language; screens opened later
// are made in it. Both follow a later DBSync, and so do the messages.
TEST_F(ModuleTest, TheHostsLanguageReachesEveryScreenAndMessage)
{
    struct Case {
        const char* language;
        const char* lookupCancel;
        const char* lookupTitle;
        const char* errorTitle;
        const char* dateColumn;
        const char* warehouseLabel;
        const char* warehouseMessage;
    };
    // The ampersands mark keyboard mnemonics and belong to the expected text, as does the trailing
    // space in the lookup titles. Starting with 3 and moving to 2 and then 1 makes the same shared
    // instances change language twice without a reload.
    const Case cases[] = {
        {"3", "&Cancel", "Search ", "Message", "Balance Date", "Wareho&use", "Attention! Enter the Warehouse!"},
        {"2", "&Cancela", "Búsqueda ", "Mensaje", "Fecha Saldo", "A&lmacén", "¡Atención! ¡Informe el Almacén!"},
        {"1", "&Cancela", "Pesquisa ", "Mensagem", "Data Saldo", "A&lmoxarifado", "Atenção! Informe o Almoxarifado!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Written again on each pass, because DBSync clears the rows it has read.
        hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", c.language, 1}});
        module::DBSync(conn());
        const auto* cancel = F_PesquisaGlobal5->findChild<QAbstractButton*>(QStringLiteral("B_Cancela"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QString::fromUtf8(c.lookupCancel));
        EXPECT_EQ(F_PesquisaGlobal5Report->windowTitle(), QString::fromUtf8(c.lookupTitle));
        EXPECT_EQ(F_Erro->windowTitle(), QString::fromUtf8(c.errorTitle));

        // Opened non-modally so that the call returns while the screen is still up, with the
        // variable pointing at it.
        module::Ex_F_Conta_Corrente_Produto(false);
        QPointer<TF_Conta_Corrente_Produto> screen = F_Conta_Corrente_Produto;
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->cxGrid1DBTVMainTable->columnByField(QStringLiteral("DATA_SALDO"))->caption(),
                  QString::fromUtf8(c.dateColumn));
        EXPECT_EQ(screen->Label3->text(), QString::fromUtf8(c.warehouseLabel));
        // The recorder has to exist before the click, which is made with no warehouse entered and
        // so ends in exactly one message.
        ui::MessageRecorder messages;
        screen->b_executaClick();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QString::fromUtf8(c.warehouseMessage));
        // Closing destroys this ledger, so the next pass builds a new one in the next language
        // instead of retranslating this one.
        screen->close();
    }
}

TEST_F(ModuleTest, DBSyncFailsOnABadHandleAndALaterGoodOneWorks)
{
    // A null handle must throw without leaving state behind that would stop the next DBSync from
    // adopting a good connection.
    EXPECT_THROW(module::DBSync(nullptr), db::DatabaseError);
    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "2", 1}});
    module::DBSync(conn());
    EXPECT_EQ(ui::LangDispatcher::currentLanguage(), 2);
    EXPECT_TRUE(DataModule_Library->Database1->isAdopted());
}

TEST(ClockGuardTest, ExactlyAnEighthOfADayStillPasses)
{
    const QDateTime server(QDate(2024, 3, 5), QTime(10, 0, 1));
    struct Case {
        qint64 localMinusServerMs;
        bool differ;
    };
    // The limit is 3 * 3600 * 1000 = 10'800'000 ms, an eighth of 86'400'000, and is inclusive in
    // both directions. With the server at 10:00:01, a local time of 07:00:01 passes and one a
    // millisecond earlier differs.
    for (const Case& c : {Case{0, false}, Case{-10'800'000, false}, Case{10'800'000, false}, Case{-10'800'001, true},
                          Case{10'800'001, true}, Case{-10'801'000, true}, Case{86'400'000, true}}) {
        SCOPED_TRACE(c.localMinusServerMs);
        EXPECT_EQ(module::clocksDiffer(server, server.addMSecs(c.localMinusServerMs)), c.differ);
    }
    // An invalid server time counts as different, so an unreadable clock refuses rather than
    // passes.
    EXPECT_TRUE(module::clocksDiffer(QDateTime(), server));
}

TEST_F(ModuleTest, ModalOpeningIsGuardedByTheServerClock)
{
    module::DBSync(conn());
    // The server's clock moves with each statement: the cases keep a margin of a minute around the
    // limit, whose exact edges the comparison's own test covers.
    const QDateTime server = DataHoraServidor();
    struct Case {
        const char* what;
        qint64 localMinusServerSecs;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"same time", 0, true},
        {"server a minute short of 3 hours ahead", -3 * 3600 + 60, true},
        {"server 3 hours and a minute ahead", -3 * 3600 - 60, false},
        {"local a minute short of 3 hours ahead", 3 * 3600 - 60, true},
        {"local 3 hours and a minute ahead", 3 * 3600 + 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module::setLocalClock([&server, &c] { return server.addSecs(c.localMinusServerSecs); });
        ui::MessageRecorder messages;
        // The modal call blocks until its screen closes, so the helper closes the windows and
        // reports what it saw. The recorder made just before catches the warning.
        const moduletest::Seen seen = moduletest::whileClosingWindows([] { module::Ex_F_Conta_Corrente_Produto(true); });
        EXPECT_EQ(seen.ledgerShown, c.opens);
        if (c.opens) {
            EXPECT_TRUE(seen.ledgerModal);
            EXPECT_EQ(messages.count(), 0);
        } else {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().text, QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."));
            EXPECT_TRUE(messages.last().isDialog);
            EXPECT_EQ(messages.last().kind, ui::DialogKind::Warning);
            EXPECT_EQ(messages.last().buttons, ui::Buttons(ui::Button::Ok));
        }
        // The screen is destroyed before the call returns, shown or not.
        EXPECT_TRUE(ledgers().empty());
        EXPECT_EQ(F_Conta_Corrente_Produto, nullptr);
    }
}

TEST_F(ModuleTest, NonModalOpeningsMakeIndependentScreensWithoutTheClockComparison)
{
    module::DBSync(conn());
    // Five hours is 18'000 s, well past the 10'800 s limit, so a modal opening would be refused
    // here. Two screens and no message show that the non-modal path skips the comparison.
    module::setLocalClock([] { return QDateTime::currentDateTime().addSecs(5 * 3600); });
    ui::MessageRecorder messages;
    module::Ex_F_Conta_Corrente_Produto(false);
    // Saved before the second opening, which makes the variable point at the newer screen. The
    // application still owns the first one.
    QPointer<TF_Conta_Corrente_Produto> first = F_Conta_Corrente_Produto;
    module::Ex_F_Conta_Corrente_Produto(false);
    QPointer<TF_Conta_Corrente_Produto> second = F_Conta_Corrente_Produto;
    EXPECT_EQ(messages.count(), 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_FALSE(second->isModal());
    EXPECT_EQ(ledgers().size(), 2u);
    EXPECT_TRUE(module::application()->owns(first));

    // Closing destroys a screen; the variable never points at a destroyed one.
    second->close();
    EXPECT_EQ(ledgers().size(), 1u);
    EXPECT_TRUE(second.isNull());
    // The variable becomes null when its screen is destroyed; it does not fall back to the first
    // screen, which is still open.
    EXPECT_EQ(F_Conta_Corrente_Produto, nullptr);

    // LibExit ends the screens still open with the module.
    module::LibExit();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(ledgers().empty());
}

// A screen closed while it shows itself: its show handler lets events through, as the entry-grid
// screens do while they load.
class ClosedWhileShowing : public QDialog {
protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Queued, so the close waits for processEvents on the next line and runs while the show is
        // still in progress. A modal opening that began waiting only afterwards would wait for a
        // close that has already happened.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
};

TEST_F(ModuleTest, AModalScreenClosedWhileShowingItselfEndsTheOpening)
{
    module::DBSync(conn());
    QPointer<QWidget> screen = module::application()->own(new ClosedWhileShowing);
    // Without this the failure would be a hang. After 10 s it records the failure and ends the
    // running loop; being local, it can't fire into a later test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the opening still waits for a screen that was closed";
        QCoreApplication::exit(1);
    });
    watchdog.start(10'000);
    module::MostraFormulario(screen, true);
    EXPECT_TRUE(screen.isNull());
}

TEST_F(ModuleTest, AFailingServerClockFailsTheOpeningInEitherModeAndLeavesNoScreen)
{
    module::DBSync(conn());
    exec(conn(), "BEGIN");
    // The division by zero aborts the open transaction, and PostgreSQL then rejects further
    // queries until ROLLBACK. The connection stays up but the server time can't be read, and the
    // non-modal opening fails too although it never compares the clocks.
    testsupport::errorText(conn(), "SELECT 1/0");
    for (bool modal : {false, true}) {
        SCOPED_TRACE(modal);
        EXPECT_THROW(module::Ex_F_Conta_Corrente_Produto(modal), db::DatabaseError);
        EXPECT_TRUE(ledgers().empty());
        EXPECT_EQ(F_Conta_Corrente_Produto, nullptr);
    }
    exec(conn(), "ROLLBACK");
}

TEST_F(ModuleTest, LibExitFreesTheSharedInstancesAndLeavesTheHostsConnection)
{
    module::DBSync(conn());
    // Guarded copies taken while the objects live. After LibExit the first loop shows that the
    // objects are destroyed, and the second that the global variables were reset to null.
    std::vector<QPointer<QObject>> shared;
    for (QObject* o : sharedInstances())
        shared.emplace_back(o);

    module::LibExit();
    for (const QPointer<QObject>& o : shared)
        EXPECT_TRUE(o.isNull());
    for (QObject* o : sharedInstances())
        EXPECT_EQ(o, nullptr);
    EXPECT_EQ(module::application(), nullptr);
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    EXPECT_FALSE(static_cast<bool>(ui::exceptionHandler()));
    EXPECT_NO_THROW(module::LibExit());

    EXPECT_EQ(PQstatus(conn()), CONNECTION_OK);
    EXPECT_EQ(testsupport::scalar(conn(), "SELECT 1"), "1");
    EXPECT_EQ(hostsession::company(conn()), "1");

    // An entry point called after LibExit (a host that loaded the library again) starts afresh.
    module::DBSync(conn());
    ASSERT_NE(F_Erro, nullptr);
    EXPECT_TRUE(DataModule_Library->Database1->isAdopted());
}

// A host whose close handler calls LibExit while module code waits in a nested loop: nothing is
// freed under that code; its loop ends, it returns, and then everything is released.
TEST_F(ModuleTest, LibExitFromInsideANestedLoopWaitsForTheRunningCode)
{
    module::DBSync(conn());
    std::vector<QPointer<QObject>> shared;
    for (QObject* o : sharedInstances())
        shared.emplace_back(o);

    // A lookup opened by a screen's handler, as the ledger opens one.
    bool returned = false;
    bool lookupStillThere = false;
    // A non-null starting value, so that a null at the end can only have come from Open returning.
    QVariant chosen = 42;
    ui::guard(nullptr, [&] {
        // The host's close handler, once the lookup is up.
        moduletest::WhenShown exiting([](QWidget* w) { return w == F_PesquisaGlobal5; }, [] { module::LibExit(); });
        chosen = F_PesquisaGlobal5->Open(QStringLiteral("SELECT 1 AS um FROM dual"), 1, 1, 1, pgStyle::pgSingle);
        returned = true;
        // Checked after Open has returned but still inside the guard: both the variable and the
        // object (index 2 of the shared list) must survive until this code is done.
        lookupStillThere = F_PesquisaGlobal5 != nullptr && !shared[2].isNull();
    });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(lookupStillThere) << "freed while its Open still ran";
    EXPECT_TRUE(chosen.isNull()) << "closed by the shut-down, nothing chosen";
    // The release follows the event that ran the code.
    QCoreApplication::sendPostedEvents();
    for (const QPointer<QObject>& o : shared)
        EXPECT_TRUE(o.isNull());
    EXPECT_EQ(module::application(), nullptr);
    EXPECT_FALSE(static_cast<bool>(ui::exceptionHandler()));

    // A modal ledger the host opened: the entry point returns with everything released.
    module::DBSync(conn());
    const QDateTime server = DataHoraServidor();
    // Local time equal to the server's, captured by value, so the clock guard lets the modal
    // opening through.
    module::setLocalClock([server] { return server; });
    QPointer<QObject> lookup = F_PesquisaGlobal5;
    bool shownWhenExiting = false;
    moduletest::WhenShown exiting(
        [](QWidget* w) { return w->objectName() == QLatin1String("F_Conta_Corrente_Produto"); },
        [&] {
            // Recorded before LibExit, while the ledger can still be seen; by the time the entry
            // point returns it is gone.
            shownWhenExiting = !ledgers().empty() && ledgers().front()->isVisible();
            module::LibExit();
        });
    module::Ex_F_Conta_Corrente_Produto(true);
    EXPECT_TRUE(shownWhenExiting);
    // Checked without delivering posted events first, unlike the lookup case: here the release
    // must be complete when the entry point returns.
    EXPECT_TRUE(lookup.isNull());
    EXPECT_EQ(module::application(), nullptr);
    EXPECT_EQ(F_Conta_Corrente_Produto, nullptr);
    EXPECT_TRUE(ledgers().empty());
    EXPECT_EQ(PQstatus(conn()), CONNECTION_OK);
}
