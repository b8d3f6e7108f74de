#include "DbFixture.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

using db::DatabaseError;

// Blocks run as one unit, as an anonymous block does in Oracle: a failing block undoes its own
// work and nothing else, inside and outside the module's transaction.
class BlockTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        testsupport::exec(conn(), "CREATE TABLE t (id int PRIMARY KEY)");
    }
    std::string ids() { return hostScalar("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM t"); }
    static QStringList insertTwice(int first, int second)
    {
        return {"BEGIN", QStringLiteral("  INSERT INTO t VALUES (%1);").arg(first),
                QStringLiteral("  INSERT INTO t VALUES (%1);").arg(second), "END;"};
    }
};

TEST_F(BlockTest, OutsideATransactionAFailingBlockLeavesNothing)
{
    run(insertTwice(1, 2));
    EXPECT_EQ(ids(), "1,2");
    EXPECT_THROW(run(insertTwice(3, 3)), DatabaseError);
    EXPECT_EQ(ids(), "1,2") << "the block's first insert was undone";
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
}

TEST_F(BlockTest, InsideATransactionAFailingBlockUndoesOnlyItself)
{
    database->startTransaction();
    run({"INSERT INTO t VALUES (10)"});
    run(insertTwice(11, 12));
    EXPECT_THROW(run(insertTwice(13, 13)), DatabaseError);
    EXPECT_TRUE(database->inTransaction());
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_INTRANS) << "the transaction is still usable";
    // A failing single statement does not spoil the transaction either.
    EXPECT_THROW(run({"INSERT INTO t VALUES (10)"}), DatabaseError);
    run({"INSERT INTO t VALUES (14)"});
    database->commit();
    EXPECT_EQ(ids(), "10,11,12,14");

    // A block that succeeded inside a transaction is undone by its rollback.
    database->startTransaction();
    run(insertTwice(20, 21));
    database->rollback();
    EXPECT_EQ(ids(), "10,11,12,14");
}

TEST_F(BlockTest, CommitInsideABlockEndsTheTransactionInProgress)
{
    database->startTransaction();
    run({"INSERT INTO t VALUES (1)"});
    run({" BEGIN ", " INSERT INTO t VALUES (2); ", " COMMIT; ", " END; "});
    EXPECT_FALSE(database->inTransaction());
    auto other = db().connect();
    EXPECT_EQ(testsupport::scalar(other.get(), "SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,2");

    // What follows the COMMIT is still one unit: its failure undoes only that part.
    EXPECT_THROW(run({"BEGIN", "INSERT INTO t VALUES (3);", "COMMIT;", "INSERT INTO t VALUES (4);",
                      "INSERT INTO t VALUES (4);", "END;"}),
                 DatabaseError);
    EXPECT_EQ(ids(), "1,2,3");
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
}

TEST_F(BlockTest, ANestedBlockWithAProcedureCall)
{
    testsupport::exec(conn(), "CREATE SCHEMA talvo_teste");
    testsupport::exec(conn(), "CREATE PROCEDURE talvo_teste.pkg_teste__grava(v numeric) LANGUAGE sql "
                              "AS 'INSERT INTO t VALUES (v::int)'");
    auto q = query({"BEGIN", "  BEGIN", "    TALVO_TESTE.PKG_TESTE.GRAVA(:valor);", "  END;", "END;"});
    q->paramByName("valor").setAsFloat(5);
    q->execSql();
    EXPECT_EQ(ids(), "5");
    EXPECT_THROW(q->execSql(), DatabaseError);
    EXPECT_EQ(ids(), "5");
}
