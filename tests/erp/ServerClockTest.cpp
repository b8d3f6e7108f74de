// SYSDATE as the module sends it reads the clock of the statement, as Oracle does, also inside a
// transaction the host keeps open.
#include "support/PgCluster.h"

#include "db/Database.h"
#include "db/Query.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ServerClockTest : public ErpTest {};

QDateTime sysdate()
{
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")});
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

} // namespace

TEST_F(ServerClockTest, SysdateIsTheStatementsTimeNotTheOpenTransactionsStart)
{
    db::Database database;
    database.setAliasName(QStringLiteral("Data_Base"));
    database.adoptHandle(conn());
    exec(conn(), "BEGIN");
    const QDateTime start = QDateTime::fromString(QString::fromStdString(scalar(conn(), "SELECT date_trunc('second', localtimestamp)::text")),
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    exec(conn(), "SELECT pg_sleep(2.1)");
    const QDateTime later = sysdate();
    exec(conn(), "COMMIT");
    database.releaseHandle();
    ASSERT_TRUE(start.isValid());
    EXPECT_GE(start.secsTo(later), 2) << start.toString().toStdString() << " " << later.toString().toStdString();
    EXPECT_EQ(later.time().msec(), 0);  // a DATE: whole seconds
}
