// The built library loaded by path, the way the host loads it: only its three exported entry
// points, the host's own connection, real windows.

#include "../data/HostSession.h"
#include "ModuleTestSupport.h"
#include "support/PgCluster.h"

#include "ui/Language.h"
#include "ui/Messages.h"

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

using moduletest::ledgers;
using moduletest::windowsNamed;
using testsupport::exec;

namespace {

// dlopen / dlsym / dlclose of the module; LibExit is the test's to call.
class LoadedModule {
public:
    LoadedModule()
    {
        m_handle = dlopen(CCP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        DBSync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(m_handle, "DBSync"));
        Ex_F_Conta_Corrente_Produto = reinterpret_cast<void (*)(void*, bool)>(dlsym(m_handle, "Ex_F_Conta_Corrente_Produto"));
        LibExit = reinterpret_cast<void (*)()>(dlsym(m_handle, "LibExit"));
        if (!DBSync || !Ex_F_Conta_Corrente_Produto || !LibExit)
            throw std::runtime_error("an entry point is missing");
    }
    ~LoadedModule() { dlclose(m_handle); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void (*DBSync)(void*, void*, void*) = nullptr;
    void (*Ex_F_Conta_Corrente_Produto)(void*, bool) = nullptr;
    void (*LibExit)() = nullptr;

private:
    void* m_handle = nullptr;
};

// The host's session as the ERP user ERP_GERENTE, and the module loaded.
class EntryPointsTest : public testsupport::ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        host = db().connect(cluster().gerente());
        hostsession::prepare(host.get(), 1);
        module = std::make_unique<LoadedModule>();
    }
    void TearDown() override
    {
        module->LibExit();
        module.reset();
        host.reset();
        ErpTest::TearDown();
    }

    // Shifts the host session's clock: its local time becomes the test process's local time
    // plus seconds (the module's server time is the session's local time of the statement).
    void shiftServerClock(qint64 seconds, bool local = false)
    {
        const qint64 offset = QDateTime::currentDateTime().offsetFromUtc() + seconds;
        exec(host.get(), std::string(local ? "SET LOCAL" : "SET") + " TIME ZONE INTERVAL '" + std::to_string(offset) + " seconds'");
    }

    testsupport::PgConn host;
    std::unique_ptr<LoadedModule> module;
};


} // namespace

TEST(ModuleLibraryTest, ExportsExactlyTheThreeEntryPoints)
{
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -D --defined-only " CCP_MODULE_PATH, "r"), pclose);
    ASSERT_TRUE(nm);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, nm.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        names.insert(text.substr(text.find_last_of(' ') + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"DBSync", "Ex_F_Conta_Corrente_Produto", "LibExit"}));
}

TEST_F(EntryPointsTest, LoadCreatesTheSharedDialogsHidden)
{
    for (const char* name : {"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5", "F_PesquisaGlobal5Report", "F_Erro"}) {
        const auto found = windowsNamed(name);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_FALSE(found.front()->isVisible()) << name;
    }
}

TEST_F(EntryPointsTest, HostSessionFromDBSyncToLibExit)
{
    // A failure inside an entry point reaches the host as a std::exception.
    try {
        module->DBSync(nullptr, nullptr, nullptr);
        ADD_FAILURE() << "DBSync accepted no handle";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("handle"), std::string::npos) << e.what();
    }

    hostsession::writeRows(host.get(), {{"*BDE*LANGUAGE", "3", 1}, {"*BDE*DEFAULT COMPANY", "7", 2}});
    module->DBSync(nullptr, host.get(), nullptr);
    EXPECT_EQ(hostsession::markerRows(host.get()), 0);
    EXPECT_EQ(hostsession::company(host.get()), "1");

    // The clock guard, just past 3 hours either way: a warning (in English now), no screen.
    for (qint64 shift : {3 * 3600 + 2, -(3 * 3600 + 2)}) {
        SCOPED_TRACE(shift);
        shiftServerClock(shift);
        const moduletest::Seen seen = moduletest::whileClosingWindows([this] { module->Ex_F_Conta_Corrente_Produto(nullptr, true); });
        EXPECT_FALSE(seen.ledgerShown);
        ASSERT_EQ(seen.messageBoxes.size(), 1u);
        EXPECT_EQ(seen.messageBoxes.front().first, ui::dialogTitle(ui::DialogKind::Warning, ui::LangDispatcher::English));
        EXPECT_EQ(seen.messageBoxes.front().second,
                  QStringLiteral("The server's date and time are very different from the local computer's."));
        EXPECT_TRUE(ledgers().empty());
    }

    // Server exactly 3 hours ahead: the screen opens modally. The server's clock stands still
    // during the transaction, so the local clock catches up with it before the call.
    exec(host.get(), "BEGIN");
    shiftServerClock(3 * 3600, true);
    QThread::msleep(700);
    const moduletest::Seen seen = moduletest::whileClosingWindows([this] { module->Ex_F_Conta_Corrente_Produto(nullptr, true); });
    EXPECT_TRUE(seen.ledgerShown);
    EXPECT_TRUE(seen.ledgerModal);
    EXPECT_TRUE(seen.messageBoxes.empty());
    EXPECT_TRUE(ledgers().empty());
    exec(host.get(), "ROLLBACK");

    // Two non-modal openings: two screens, no clock comparison.
    shiftServerClock(5 * 3600);
    module->Ex_F_Conta_Corrente_Produto(nullptr, false);
    module->Ex_F_Conta_Corrente_Produto(nullptr, false);
    const auto open = ledgers();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[0]->isVisible() && open[1]->isVisible());
    EXPECT_FALSE(open[0]->isModal() || open[1]->isModal());

    // LibExit, twice: every window of the module is gone, the host's connection lives on.
    module->LibExit();
    module->LibExit();
    EXPECT_TRUE(ledgers().empty());
    EXPECT_TRUE(windowsNamed("F_Erro").empty());
    EXPECT_TRUE(windowsNamed("F_PesquisaGlobal5").empty());
    EXPECT_EQ(PQstatus(host.get()), CONNECTION_OK);
    EXPECT_EQ(testsupport::scalar(host.get(), "SELECT 1"), "1");
    EXPECT_EQ(hostsession::company(host.get()), "1");
}

TEST_F(EntryPointsTest, AModuleLoadedAgainAfterLibExitStartsAfreshOnItsFirstCall)
{
    module->LibExit();
    module.reset();
    EXPECT_TRUE(windowsNamed("F_Erro").empty());
    // The library stayed mapped: loading it again runs no load hook, its first call does.
    module = std::make_unique<LoadedModule>();
    hostsession::writeRows(host.get(), {{"*BDE*LANGUAGE", "2", 1}});
    module->DBSync(nullptr, host.get(), nullptr);
    EXPECT_EQ(windowsNamed("F_Erro").size(), 1u);
    EXPECT_EQ(hostsession::markerRows(host.get()), 0);
    module->Ex_F_Conta_Corrente_Produto(nullptr, false);
    EXPECT_EQ(ledgers().size(), 1u);
}
