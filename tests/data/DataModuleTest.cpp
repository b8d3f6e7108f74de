// The data module: DBSync's hand-over of the host's session and parameters, the connect hook of
// the module's own login, SetEmpresa, and the grid suite's translation file.

#include "HostSession.h"
#include "support/PgCluster.h"

#include "data/GridLocalizer.h"
#include "data/ModuleSettings.h"
#include "data/TDataModule_Library.h"
#include "data/U_TALVO.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "ui/grid/GridTypes.h"
#include "ui/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using hostsession::Row;
using testsupport::scalar;

namespace {

// Fixture in which one connection plays the host and a fresh data module plays its guest. A test
// writes session rows through conn(), hands the same connection to the module, and then compares
// what the module holds with what the session shows.
class DataModuleTest : public testsupport::ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        hostsession::prepare(conn(), 1);
        dm = std::make_unique<TDataModule_Library>();
    }
    void TearDown() override
    {
        // The module goes before the base fixture is torn down, because after DBSync its Database1
        // still holds the handle that conn() provides.
        dm.reset();
        ErpTest::TearDown();
    }

    int language() const { return dm->siLangDispatcher_Main->activeLanguage(); }
    QStringList params() const { return dm->Database1->params(); }

    std::unique_ptr<TDataModule_Library> dm;
};

// An environment variable set for the scope, restored afterwards.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before the body changes the variable. Only the
    // pointer to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // A null array means the variable must be absent for the scope; an empty but non-null one
        // sets it to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

struct SyncCase {
    const char* what;
    std::vector<Row> rows;
    QStringList params;
    int language;
};

} // namespace

// The cases run on one module without a reset between them, so each also shows that the previous
// hand-over is replaced: the case with no rows follows language 3 and must end with no parameters
// and language 1.
TEST_F(DataModuleTest, DBSyncTakesOverTheHostsRowsAndLanguage)
{
    // A language that is not a whole number leaves the module at 1 while its text stays in the
    // parameters unchanged: "2.5" gives the line LANGUAGE=2.5 and language 1. A null value becomes
    // an empty one, so the line still ends in its equals sign.
    const std::vector<SyncCase> cases = {
        {"language 3, company 7", {{"*BDE*LANGUAGE", "3", 1}, {"*BDE*DEFAULT COMPANY", "7", 2}},
         {"LANGUAGE=3", "DEFAULT COMPANY=7"}, 3},
        {"no rows", {}, {}, 1},
        {"language x", {{"*BDE*LANGUAGE", "x", 1}}, {"LANGUAGE=x"}, 1},
        {"language 2.5", {{"*BDE*LANGUAGE", "2.5", 1}}, {"LANGUAGE=2.5"}, 1},
        {"every marker removed, value keeps its '='", {{"*BDE*A*BDE*B", "v=w=", 1}, {"*BDE*LANGUAGE", "2", 2}},
         {"AB=v=w=", "LANGUAGE=2"}, 2},
        {"rows in n_value order, first duplicate wins", {{"*BDE*LANGUAGE", "3", 2}, {"*BDE*LANGUAGE", "2", 1}},
         {"LANGUAGE=2", "LANGUAGE=3"}, 2},
        {"null value", {{"*BDE*USER NAME", std::nullopt, 1}}, {"USER NAME="}, 1},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.what);
        hostsession::writeRows(conn(), c.rows);
        // With n_value 0 this row sorts ahead of the marked ones, so it would show up as the first
        // parameter if the marker were not checked.
        testsupport::exec(conn(), "INSERT INTO talvo.talvo_session (name, c_value, n_value) VALUES ('OUTRA', 'x', 0)");

        dm->DBSync(conn());

        EXPECT_EQ(params(), c.params);
        EXPECT_EQ(language(), c.language);
        // A name reads the value of its first line, everything after the first '='.
        for (const QString& line : c.params) {
            const QString name = line.left(line.indexOf('='));
            const auto first = std::find_if(c.params.begin(), c.params.end(),
                                            [&](const QString& l) { return l.startsWith(name + '='); });
            EXPECT_EQ(dm->Database1->paramValue(name.toLower()), first->mid(name.size() + 1));
        }
        EXPECT_TRUE(dm->Database1->isAdopted());
        EXPECT_EQ(hostsession::markerRows(conn()), 0);
        // Rows without the marker are not the module's.
        EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo.talvo_session WHERE name = 'OUTRA'"), "1");
        // Adoption runs no connect hook: the session keeps the host's company.
        EXPECT_EQ(hostsession::company(conn()), "1");
        // The table is emptied because the cases share one session; a leftover OUTRA row would
        // make the next count 2.
        testsupport::exec(conn(), "DELETE FROM talvo.talvo_session");
    }
}

// The first call deletes the rows it reads, so the second finds none and treats that as a
// hand-over of nothing. Contrast this with a failed read, which keeps the old values.
TEST_F(DataModuleTest, SecondDBSyncWithoutFreshRowsEmptiesTheParametersAndResetsTheLanguage)
{
    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "3", 1}, {"*BDE*DEFAULT COMPANY", "7", 2}});
    dm->DBSync(conn());
    ASSERT_EQ(language(), 3);
    EXPECT_EQ(dm->Database1->paramValue("default company"), "7");

    dm->DBSync(conn());
    EXPECT_TRUE(params().isEmpty());
    EXPECT_EQ(language(), 1);
    EXPECT_TRUE(dm->Database1->isAdopted());
}

TEST_F(DataModuleTest, LeParametrosSessaoConsumesTheRows)
{
    dm->Database1->adoptHandle(conn());
    hostsession::writeRows(conn(), {{"*BDE*SERVER NAME", "host=x dbname=y", 2}, {"*BDE*USER NAME", "X", 1}});
    EXPECT_EQ(LeParametrosSessao(), "USER NAME=X\nSERVER NAME=host=x dbname=y\n");
    EXPECT_EQ(LeParametrosSessao(), "");
}

TEST_F(DataModuleTest, ABadHandleFailsDBSyncAndALaterGoodOneWorks)
{
    try {
        dm->DBSync(nullptr);
        FAIL() << "DBSync accepted a null handle";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("handle"), std::string::npos) << e.what();
    }
    // A connection that never opened.
    testsupport::PgConn broken(PQconnectdb("host=/nonexistent-folder-of-ccp dbname=none connect_timeout=1"));
    // PQconnectdb returns an object even when the connection fails, so this handle is not null but
    // unusable, a different path from the case above.
    ASSERT_NE(PQstatus(broken.get()), CONNECTION_OK);
    EXPECT_THROW(dm->DBSync(broken.get()), db::DatabaseError);
    EXPECT_FALSE(dm->Database1->isConnected());

    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "3", 1}});
    dm->DBSync(conn());
    EXPECT_EQ(language(), 3);
    EXPECT_EQ(params(), QStringList{"LANGUAGE=3"});
}

TEST_F(DataModuleTest, AFailureReadingTheRowsKeepsTheOldParametersAndLanguage)
{
    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "2", 1}});
    dm->DBSync(conn());
    ASSERT_EQ(language(), 2);
    hostsession::writeRows(conn(), {{"*BDE*LANGUAGE", "3", 1}});
    // The host's transaction has failed: nothing can be read until it ends.
    testsupport::exec(conn(), "BEGIN");
    // Division by zero aborts the open transaction, and PostgreSQL then rejects further queries
    // until the ROLLBACK below.
    testsupport::errorText(conn(), "SELECT 1/0");

    EXPECT_THROW(dm->DBSync(conn()), db::DatabaseError);
    EXPECT_TRUE(dm->Database1->isAdopted());
    EXPECT_EQ(params(), QStringList{"LANGUAGE=2"});
    EXPECT_EQ(language(), 2);
    testsupport::exec(conn(), "ROLLBACK");
}

TEST_F(DataModuleTest, SetEmpresaChangesTheSessionsCompany)
{
    dm->Database1->adoptHandle(conn());
    dm->SetEmpresa(9);
    EXPECT_EQ(EmpresaAtual(), QVariant(9));
    EXPECT_EQ(hostsession::company(conn()), "9");
}

// The module's own login (no handle adopted): the connect hook enables the role with the
// module's setting, sets the NLS parameters and makes DEFAULT COMPANY current.
class OwnLoginTest : public DataModuleTest {
protected:
    // Only stores the login and the extra lines; the connection opens with the first operation
    // that needs it, so the environment and the parameters must be in place before that operation.
    void useOwnLogin(const QStringList& extra)
    {
        const auto& login = cluster().gerente();
        QStringList lines{QString::fromStdString("SERVER NAME=" + db().conninfo()),
                          QString::fromStdString("USER NAME=" + login.user),
                          QString::fromStdString("PASSWORD=" + login.password)};
        dm->Database1->setParams(lines + extra);
    }
    // Asks the module's session, reached by the database name, and not conn(). The expression
    // becomes part of the SQL text, so it must be valid SQL such as current_user.
    QString sessionValue(const QString& expression)
    {
        db::Query q;
        q.setDatabaseName("Data_Base");
        q.setSql({"SELECT " + expression + " AS v"});
        q.open();
        return q.field(0).asString();
    }
};

TEST_F(OwnLoginTest, ConnectHookEnablesRoleNlsAndDefaultCompany)
{
    const std::vector<std::pair<QStringList, int>> cases = {
        {{"DEFAULT COMPANY=7"}, 7},
        {{}, 1},
        {{"DEFAULT COMPANY=sete"}, 1},
        {{"DEFAULT COMPANY=9"}, 9},
    };
    for (const auto& [extra, company] : cases) {
        SCOPED_TRACE(extra.join(","));
        // A connection already open would keep its login, so it is closed to make the next
        // operation log in and run the hook again.
        dm->Database1->close();
        useOwnLogin(extra);
        EXPECT_EQ(EmpresaAtual(), QVariant(company));
        EXPECT_FALSE(dm->Database1->isAdopted());
        // Taking a role changes current_user but not session_user, so the pair shows that the
        // login stayed the same and the role was enabled on top of it.
        EXPECT_EQ(sessionValue("current_user"), "talvo_user");
        EXPECT_EQ(sessionValue("session_user"), "erp_gerente");
        EXPECT_EQ(sessionValue("current_setting('DateStyle')"), "ISO, DMY");
    }
}

TEST_F(OwnLoginTest, AWrongRolePasswordFailsTheOperationAndStopsTheHook)
{
    const QByteArray wrong = "WRONGPASSWORD123";
    const ScopedEnv env("TALVO_ROLE_PASSWORD", wrong);
    useOwnLogin({"DEFAULT COMPANY=7"});
    try {
        DataHoraServidor();
        FAIL() << "the login with a wrong role password succeeded";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(wrong.constData()), std::string::npos);
    }
    // The connection stays open; the NLS and company statements never ran.
    EXPECT_TRUE(dm->Database1->isConnected());
    // These queries go over the connection that is still open. A new login would run the hook
    // again with the wrong password, which the environment still holds, and throw.
    EXPECT_EQ(sessionValue("current_user"), "erp_gerente");
    EXPECT_NE(sessionValue("current_setting('DateStyle')"), "ISO, DMY");
}

TEST_F(OwnLoginTest, ARolePasswordThatIsNotAPlainWordNeverReachesTheServer)
{
    // Placed inside a quoted SQL literal, this value would end the literal at its quote and become
    // an expression that joins two strings, so it has to be turned down instead of sent.
    const QByteArray odd = "ABC' || 'DEF";
    const ScopedEnv env("TALVO_ROLE_PASSWORD", odd);
    useOwnLogin({});
    try {
        DataHoraServidor();
        FAIL() << "the odd password was used";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find(odd.constData()), std::string::npos) << e.what();
    }
    EXPECT_EQ(sessionValue("current_user"), "erp_gerente");
}

TEST(ModuleSettingsTest, RolePasswordComesFromTheEnvironmentThenTheFileBesideTheModule)
{
    // The real path beside the test program is used, so the test stops if a file is already there
    // instead of overwriting it.
    const QString file = ModuleSettings::configurationFile();
    ASSERT_EQ(QFileInfo(file).absolutePath(), QCoreApplication::applicationDirPath());
    ASSERT_FALSE(QFile::exists(file)) << "leftover " << file.toStdString();
    {
        const ScopedEnv env("TALVO_ROLE_PASSWORD", "FROMENV1");
        EXPECT_EQ(ModuleSettings::rolePassword(), "FROMENV1");
    }
    // From here to the end of the test the variable is unset, so the file alone decides; while
    // that is missing too, the call throws.
    const ScopedEnv env("TALVO_ROLE_PASSWORD", QByteArray());
    EXPECT_THROW(ModuleSettings::rolePassword(), std::runtime_error);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Database]\nRolePassword=FROMFILE2\n");
    }
    // A file others may read or change is refused, whatever it holds.
    for (const auto perms : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther}) {
        // The three modes are 0640, 0604 and 0602: a single extra bit for group or others is
        // enough for refusal.
        ASSERT_TRUE(QFile::setPermissions(file, perms));
        try {
            ModuleSettings::rolePassword();
            ADD_FAILURE() << "a file with permissions " << int(perms) << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("FROMFILE2"), std::string::npos) << e.what();
        }
    }
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    const QString fromFile = ModuleSettings::rolePassword();
    QFile::remove(file);
    EXPECT_EQ(fromFile, "FROMFILE2");
}

TEST(ModuleSettingsTest, RolePasswordAcceptsExactlyTheCharactersItsMessageNames)
{
    // The last literal is written in two pieces because a hex escape runs on as long as hex digits
    // follow: joined, B, C and 1 would be swallowed by it.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012", true}, {"abcXYZ0189", true}, {"A_B", false}, {"A$B", false},
        {"A#B", false}, {"A B", false}, {"SENHA'--", false}, {"\xc3\x81" "BC1", false},
    };
    for (const auto& [password, accepted] : cases) {
        SCOPED_TRACE(password.constData());
        const ScopedEnv env("TALVO_ROLE_PASSWORD", password);
        try {
            EXPECT_EQ(ModuleSettings::rolePassword().toUtf8(), password);
            // Reached only when the call returned, so a password that should have been refused
            // fails here; one that should have passed but threw fails in the handler.
            EXPECT_TRUE(accepted);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(accepted);
            EXPECT_NE(std::string(e.what()).find("use apenas letras sem acento (A-Z, a-z) e dígitos (0-9)"), std::string::npos)
                << e.what();
        }
    }
}

// The grid suite's translation file.

TEST(GridTranslationsTest, WithoutTheFileTheGridsKeepTheirBuiltInTexts)
{
    ASSERT_FALSE(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("traducaodevexpress.ini")));
    TDataModule_Library dm;
    EXPECT_FALSE(dm.cxLocalizer->isActive());
    EXPECT_EQ(ui::GridTexts::instance().all, ui::GridTexts().all);
    EXPECT_EQ(dm.siLangDispatcher_Main->activeLanguage(), 1);
    EXPECT_FALSE(dm.Database1->isConnected());
    EXPECT_EQ(dm.Database1->paramValue("SQLPASSTHRU MODE"), "SHARED AUTOCOMMIT");
}

TEST(GridTranslationsTest, TheSecondLanguageOfTheFileOrItsLastIsSelected)
{
    struct Case {
        const char* what;
        QByteArray content;
        int index;
        QString all;
        QString blanks;
    };
    const ui::GridTexts builtIn;
    // The index is the smaller of 1 and the last section's number: three sections give 1, one
    // gives 0 and none gives -1, which leaves the built-in texts. The first case also has a second
    // equals sign inside a value, the second CRLF line ends.
    const std::vector<Case> cases = {
        {"three languages",
         "; comment\n[English]\ncxSFilterBoxAllCaption=(All)\n\n[Português (Brasil)]\n"
         "cxSFilterBoxAllCaption = (Tudo = todos)\ncxSFilterBoxBlanksCaption=(Em branco)\n[Español]\ncxSFilterBoxAllCaption=(Todo)\n",
         1, "(Tudo = todos)", "(Em branco)"},
        {"one language", "[English]\r\ncxSFilterBoxAllCaption=(All)\r\n", 0, "(All)", builtIn.blanks},
        {"no language", "cxSFilterBoxAllCaption=(All)\n", -1, builtIn.all, builtIn.blanks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QFile f(folder.filePath("traducaodevexpress.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        {
            // The module lives in its own block because GridTexts::instance() is shared: the
            // module's destructor must have run before the last check.
            TDataModule_Library dm;
            dm.loadGridTranslations(folder.path());
            // Active means that the file was read, not that a language was found; the case without
            // a section expects it too.
            EXPECT_TRUE(dm.cxLocalizer->isActive());
            EXPECT_EQ(dm.cxLocalizer->languageIndex(), c.index);
            EXPECT_EQ(ui::GridTexts::instance().all, c.all);
            EXPECT_EQ(ui::GridTexts::instance().blanks, c.blanks);
        }
        // The texts go back with the data module.
        EXPECT_EQ(ui::GridTexts::instance().all, builtIn.all);
    }
}
