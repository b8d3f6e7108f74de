/*
 * Checks how a db::Database gets its connection, either by adopting the host's handle or by
 * logging in from its own parameters, and what queries, the connect hook and transactions then
 * see. Each test starts with the host's connection already adopted by the fixture. Tests that need
 * other parameters call releaseHandle() first, because parameters are locked while the database is
 * open. Queries reach the database through its alias, so they follow whichever connection it holds
 * at the moment they run.
 */
#include "DbFixture.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

using db::DatabaseError;

namespace {

// The server line's value holds further '=' signs (host=, port=, dbname=). That works because a
// parameter's value is everything after the first '='.
QStringList loginParams(const testsupport::FreshDatabase& fresh, const testsupport::Login& login)
{
    const testsupport::PgCluster& c = testsupport::PgCluster::instance();
    const QString server = QStringLiteral("host=%1 port=%2 dbname=%3")
                               .arg(QString::fromStdString(c.socketDir()))
                               .arg(c.port())
                               .arg(QString::fromStdString(fresh.name()));
    return {QStringLiteral("SERVER NAME=") + server, QStringLiteral("USER NAME=") + QString::fromStdString(login.user),
            QStringLiteral("PASSWORD=") + QString::fromStdString(login.password)};
}

} // namespace

// The layer never owns an adopted handle: neither releaseHandle() nor the destructor may close it,
// and both must leave the host's session usable.
TEST_F(DbTest, AdoptedHandleStaysTheHostsAfterReleaseAndDestruction)
{
    auto q = query({"SELECT 41 + 1 AS answer FROM dual"});
    q->open();
    EXPECT_DOUBLE_EQ(q->fieldByName("ANSWER").asFloat(), 42);
    EXPECT_TRUE(database->isAdopted());

    database->releaseHandle();
    EXPECT_FALSE(q->isActive()) << "releasing the handle closes the data sets";
    EXPECT_FALSE(database->isConnected());
    EXPECT_EQ(PQstatus(conn()), CONNECTION_OK);
    EXPECT_EQ(hostScalar("SELECT 7"), "7");

    // The handle is adopted a second time so that reset() destroys a database that still holds it,
    // which the release above did not cover.
    database->adoptHandle(conn());
    database.reset();
    EXPECT_EQ(PQstatus(conn()), CONNECTION_OK);
    // pg_cursors lists only the cursors of the session that asks, so the count must be read on the
    // host's own connection.
    EXPECT_EQ(hostScalar("SELECT count(*) FROM pg_cursors WHERE name LIKE 'ccp%'"), "0") << "no cursor left behind on the host's session";
}

TEST_F(DbTest, RefusesHandlesThatAreNotOpenConnections)
{
    database->releaseHandle();
    EXPECT_THROW(database->adoptHandle(nullptr), DatabaseError);

    // libpq returns a non-null PGconn even when connecting fails, so a null check is not enough
    // and adoptHandle() has to look at the status. The host is a socket folder that does not
    // exist.
    testsupport::PgConn broken(PQconnectdb("host=/nonexistent-socket-folder dbname=x connect_timeout=1"));
    ASSERT_NE(PQstatus(broken.get()), CONNECTION_OK);
    try {
        database->adoptHandle(broken.get());
        FAIL() << "a failed connection was adopted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("not an open connection"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(database->isConnected());

    // A later correct adoption still works.
    database->adoptHandle(conn());
    auto q = query({"SELECT 1 AS one"});
    q->open();
    EXPECT_EQ(q->fieldByName("one").asInteger(), 1);
}

// Aliases and parameter names are matched without regard to case.
TEST_F(DbTest, AliasParametersAndTheirLock)
{
    EXPECT_EQ(db::Database::findByAlias("DATA_BASE"), database.get());
    EXPECT_EQ(db::Database::findByAlias("data_base"), database.get());
    EXPECT_EQ(db::Database::findByAlias("other"), nullptr);

    EXPECT_THROW(database->setParams({"LANGUAGE=3"}), DatabaseError) << "parameters of an open database are locked";
    database->releaseHandle();
    // "LANGUAGE" and "language" are the same name: lookup takes the first, 3, but both lines stay
    // in the list, which is why params() has five entries.
    database->setParams({"LANGUAGE=3", "DEFAULT COMPANY=7", "EXPR=a=b", "language=9", "EMPTY="});
    EXPECT_EQ(database->paramValue("Language"), "3") << "first of two lines with the same name";
    EXPECT_EQ(database->paramValue("default company"), "7");
    EXPECT_EQ(database->paramValue("EXPR"), "a=b") << "everything after the first '='";
    EXPECT_EQ(database->paramValue("EMPTY"), "");
    // isNull() is needed here, since a null QString also compares equal to "" and would look like
    // the EMPTY parameter.
    EXPECT_TRUE(database->paramValue("MISSING").isNull());
    EXPECT_EQ(database->params().size(), 5);
}

TEST_F(DbTest, OwnLoginFromParametersRunsTheConnectHookOnce)
{
    database->releaseHandle();
    database->setParams(loginParams(db(), cluster().gerente()));
    int hookRuns = 0;
    QString userSeenByHook;
    // The hook opens a query on the same database while the login is still in progress. The count
    // of 1 below shows that this nested query does not start the hook again.
    database->afterConnect = [&](db::Database& d) {
        ++hookRuns;
        EXPECT_FALSE(d.isAdopted());
        auto q = query({"select user \"USER\" from dual"});
        q->open();
        userSeenByHook = q->fieldByName("USER").asString();
    };

    // A query opening while the database is closed logs in.
    auto q = query({"SELECT current_user AS who"});
    q->open();
    EXPECT_EQ(q->fieldByName("WHO").asString(), "erp_gerente");
    EXPECT_EQ(hookRuns, 1);
    // The server's role name is lower case, as current_user shows above; the translated USER gives
    // it in upper case.
    EXPECT_EQ(userSeenByHook, "ERP_GERENTE");
    auto again = query({"SELECT 1 AS one"});
    again->open();
    EXPECT_EQ(hookRuns, 1);

    // Closing finishes the own connection; the next statement logs in again.
    database->close();
    EXPECT_FALSE(q->isActive());
    // This open finds the database closed, so it logs in anew and the hook runs for the new
    // connection.
    again->open();
    EXPECT_EQ(hookRuns, 2);
}

TEST_F(DbTest, FailedOwnLoginNamesNoPassword)
{
    database->releaseHandle();
    // This is a copy, so the changed password does not reach the login the cluster hands out
    // elsewhere.
    testsupport::Login wrong = cluster().gerente();
    wrong.password = "Wr0ngSecretXyz";
    database->setParams(loginParams(db(), wrong));
    bool hookRan = false;
    database->afterConnect = [&](db::Database&) { hookRan = true; };
    try {
        query({"SELECT 1"})->open();
        FAIL() << "logged in with a wrong password";
    } catch (const DatabaseError& e) {
        const std::string text = e.what();
        // The server's own refusal must appear, which shows that the attempt got as far as
        // authentication and did not fail earlier for another reason.
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
        EXPECT_EQ(text.find("Wr0ngSecretXyz"), std::string::npos) << "the password appears in the error";
    }
    EXPECT_FALSE(hookRan);
    EXPECT_FALSE(database->isConnected());
}

// The hook's exception travels through the login to the caller's open(), with its message and
// SQLSTATE intact.
TEST_F(DbTest, FailureInTheConnectHookFailsTheOperationAndKeepsTheConnection)
{
    database->releaseHandle();
    database->setParams(loginParams(db(), cluster().gerente()));
    int hookRuns = 0;
    database->afterConnect = [&](db::Database&) {
        ++hookRuns;
        query({"SELECT 1/0 AS x"})->open();
        ADD_FAILURE() << "statements after the failing one ran";
    };
    auto q = query({"SELECT 2 AS two"});
    try {
        q->open();
        FAIL() << "the hook's failure was lost";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "division by zero");
        EXPECT_EQ(e.sqlState(), "22012");
    }
    EXPECT_FALSE(q->isActive());
    EXPECT_TRUE(database->isConnected()) << "the connection itself stays open";
    // The second open() finds a live connection and works at once; the hook count stays at 1, so a
    // failed hook is not repeated on the same connection.
    q->open();
    EXPECT_EQ(q->fieldByName("TWO").asInteger(), 2);
    EXPECT_EQ(hookRuns, 1);
}

// inTransaction() reflects the state of the connection, not a flag set by startTransaction(), so a
// BEGIN sent by the host counts and can be ended with commit().
TEST_F(DbTest, TransactionsFollowTheConnectionsState)
{
    testsupport::exec(conn(), "CREATE TABLE t (id int PRIMARY KEY)");
    auto other = db().connect();  // sees only committed rows

    EXPECT_FALSE(database->inTransaction());
    database->startTransaction();
    EXPECT_TRUE(database->inTransaction());
    // The refused second start leaves the first transaction running; the insert and the rollback
    // below still belong to it.
    EXPECT_THROW(database->startTransaction(), DatabaseError);
    run({"INSERT INTO t VALUES (1)"});
    EXPECT_EQ(testsupport::scalar(other.get(), "SELECT count(*) FROM t"), "0");
    database->rollback();
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(hostScalar("SELECT count(*) FROM t"), "0");

    database->startTransaction();
    run({"INSERT INTO t VALUES (2)"});
    database->commit();
    EXPECT_EQ(testsupport::scalar(other.get(), "SELECT string_agg(id::text, ',') FROM t"), "2");

    // A transaction the host started is the connection's transaction too.
    testsupport::exec(conn(), "BEGIN");
    EXPECT_TRUE(database->inTransaction());
    database->commit();
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
}

// PostgreSQL answers COMMIT in a failed transaction with a rollback and no error, so commit() has
// to notice this itself or the lost insert would pass as saved. The transaction is over either
// way.
TEST_F(DbTest, CommitOfATransactionTheServerRolledBackIsAnError)
{
    testsupport::exec(conn(), "CREATE TABLE t (id int PRIMARY KEY)");
    database->startTransaction();
    run({"INSERT INTO t VALUES (1)"});
    // A failure outside the access layer (here: on the host's side) dooms the transaction.
    EXPECT_FALSE(testsupport::errorText(conn(), "SELECT 1/0").empty());
    EXPECT_THROW(database->commit(), DatabaseError);
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(hostScalar("SELECT count(*) FROM t"), "0");
}
