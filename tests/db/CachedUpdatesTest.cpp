/*
 * Checks how db::Query keeps edits in memory until they are applied. Posting and deleting change
 * only the local rows; applyUpdates sends them to the table through the insert, update and delete
 * texts, while cancelUpdates and close drop them. The fixture opens one query over three rows, and
 * the tests compare the local side, read by localKeys, with the stored side, read by table. The
 * last test fills a data set that has no database behind it.
 */
#include "DbFixture.h"

#include <gtest/gtest.h>

using db::DatabaseError;
using db::Query;

// A small stock-ledger-like table whose key itself can change: the row to update or delete is
// found by the key's value before the change (OLD_ binds).
class CachedUpdatesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        testsupport::exec(conn(), "CREATE TABLE mov (seq numeric PRIMARY KEY, operacao varchar(1), quantidade numeric, "
                                  "quantidade_digitada numeric, data_saldo timestamp)");
        testsupport::exec(conn(), "INSERT INTO mov VALUES (1,'E',10,10,'2024-01-01'), (2,'S',4,4,'2024-01-02'), "
                                  "(3,'E',6,6,'2024-01-03')");
        q = query({"SELECT seq, operacao, quantidade, quantidade_digitada, data_saldo FROM mov ORDER BY seq"});
        q->setCachedUpdates(true);
        // The texts come in the order insert, update, delete. A plain bind takes the field's
        // present value and an OLD_ bind the value before the change; TRUNC cuts the time off the
        // date.
        q->setUpdateSql({{"insert /*PRG 6238*/ into MOV (SEQ, OPERACAO, QUANTIDADE, QUANTIDADE_DIGITADA, DATA_SALDO)",
                          "values (:SEQ, :OPERACAO, :QUANTIDADE, :QUANTIDADE_DIGITADA, TRUNC(:DATA_SALDO))"},
                         {"update /*PRG 6238*/ MOV set SEQ = :SEQ, OPERACAO = :OPERACAO, QUANTIDADE = :QUANTIDADE,",
                          "QUANTIDADE_DIGITADA = :QUANTIDADE_DIGITADA, DATA_SALDO = TRUNC(:DATA_SALDO)",
                          "where SEQ = :OLD_SEQ"},
                         {"delete /*PRG 6238*/ from MOV where SEQ = :OLD_SEQ"}});
        // Runs within each post, so the tests set only QUANTIDADE and expect the typed quantity to
        // follow.
        q->beforePost = [](Query& m) { m.fieldByName("QUANTIDADE_DIGITADA").setValue(m.fieldByName("QUANTIDADE").value()); };
        q->open();
    }
    // The stored rows in key order, the first one as "1:E:10:10:01/01 00:00". A null column makes
    // its whole row null and string_agg skips it, so use this only on rows with all columns
    // filled.
    std::string table()
    {
        return hostScalar("SELECT coalesce(string_agg(seq || ':' || operacao || ':' || quantidade || ':' || quantidade_digitada "
                          "|| ':' || to_char(data_saldo, 'DD/MM HH24:MI'), ' ' ORDER BY seq), '') FROM mov");
    }
    // The keys in local order, read from column 0 by row index, with pending inserts included and
    // pending deletes left out.
    std::vector<qint64> localKeys()
    {
        std::vector<qint64> keys;
        for (int r = 0; r < q->recordCount(); ++r)
            keys.push_back(qint64(q->rows().number(r, 0)));
        return keys;
    }
    std::unique_ptr<Query> q;
};

TEST_F(CachedUpdatesTest, EditsStayLocalUntilAppliedWithOldBinds)
{
    const std::string before = table();
    q->setRecNo(2);
    q->edit();
    q->fieldByName("SEQ").setValue(20);  // the key changes: the update finds the row by OLD_SEQ
    // The text uses a decimal comma and is read as 4.5.
    q->fieldByName("QUANTIDADE").setValue(QString("4,5"));
    EXPECT_EQ(q->fieldByName("SEQ").oldValue(), QVariant(2.0));
    q->post();
    EXPECT_EQ(q->fieldByName("QUANTIDADE_DIGITADA").asFloat(), 4.5) << "before-post rule";
    // Posting does not reset the old value: it stays 2 so that the later update can still find the
    // stored row.
    EXPECT_EQ(q->fieldByName("SEQ").oldValue(), QVariant(2.0));

    int inserted = 0;
    // Fills the new row's other columns right after append. The time 15:45 is there to be cut off
    // by the insert's TRUNC.
    q->afterInsert = [&](Query& m) {
        ++inserted;
        m.fieldByName("OPERACAO").setValue("E");
        m.fieldByName("DATA_SALDO").setValue(QDateTime(QDate(2024, 2, 1), QTime(15, 45)));
    };
    q->last();
    q->append();
    q->fieldByName("SEQ").setValue(4);
    q->fieldByName("QUANTIDADE").setValue(1);
    q->post();
    EXPECT_EQ(inserted, 1);

    q->first();
    q->deleteRecord();
    // The changed row keeps its place, so 20 stands before 3 until the query is read again.
    EXPECT_EQ(localKeys(), (std::vector<qint64>{20, 3, 4}));
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(table(), before) << "nothing reached the database yet";

    q->applyUpdates();
    EXPECT_FALSE(q->updatesPending());
    // Row 1 is deleted, row 2 is now 20 with 4.5 in both quantities, and row 4 has its date at
    // midnight.
    EXPECT_EQ(table(), "3:E:6:6:03/01 00:00 4:E:1:1:01/02 00:00 20:S:4.5:4.5:02/01 00:00");
}

TEST_F(CachedUpdatesTest, CancelUpdatesRestoresTheLocalRows)
{
    q->setRecNo(2);
    q->insert();  // before the current row
    q->fieldByName("SEQ").setValue(15);
    q->post();
    EXPECT_EQ(localKeys(), (std::vector<qint64>{1, 15, 2, 3}));
    // With 15 inserted before it, record 3 is the row whose key is 2.
    q->setRecNo(3);
    q->edit();
    q->fieldByName("OPERACAO").setValue("X");
    q->post();
    q->first();
    q->deleteRecord();
    // Deleting the first row left 15, 2, 3, so key 2 is now the second record.
    q->setRecNo(2);  // row 2 again, now deleted after its edit
    q->deleteRecord();
    EXPECT_EQ(localKeys(), (std::vector<qint64>{15, 3}));

    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(localKeys(), (std::vector<qint64>{1, 2, 3}));
    q->setRecNo(2);
    // The edit to "X" is undone too, although the row was deleted after it.
    EXPECT_EQ(q->fieldByName("OPERACAO").asString(), "S");
}

TEST_F(CachedUpdatesTest, ClosingDropsPendingChanges)
{
    q->edit();
    q->fieldByName("QUANTIDADE").setValue(99);
    q->post();
    q->close();
    EXPECT_FALSE(q->updatesPending());
    q->open();
    EXPECT_EQ(q->fieldByName("QUANTIDADE").asFloat(), 10);
    // The first eight characters are enough: a stored edit would begin "1:E:99:9".
    EXPECT_EQ(table().substr(0, 8), "1:E:10:1");
}

TEST_F(CachedUpdatesTest, AFailingApplyChangesNothingAndKeepsThePendingChanges)
{
    q->edit();
    q->fieldByName("QUANTIDADE").setValue(11);
    q->post();
    q->append();
    q->fieldByName("SEQ").setValue(3);  // duplicate key: the insert fails
    q->fieldByName("QUANTIDADE").setValue(0);
    q->post();
    // Taken after both posts, which changed only the local rows.
    const std::string before = table();
    EXPECT_THROW(q->applyUpdates(), DatabaseError);
    EXPECT_EQ(table(), before) << "the modify that ran first was undone";
    EXPECT_TRUE(q->updatesPending());

    // The refused insert is still pending as the last row, so correcting its key and applying
    // again sends both changes.
    q->last();
    q->edit();
    q->fieldByName("SEQ").setValue(9);
    q->post();
    q->applyUpdates();
    // Row 9 has no operation or date, and table() would leave it out, so only key and quantity are
    // read here.
    EXPECT_EQ(hostScalar("SELECT string_agg(seq || '=' || quantidade, ' ' ORDER BY seq) FROM mov"), "1=11 2=4 3=6 9=0");
}

TEST_F(CachedUpdatesTest, EditingRulesAndEvents)
{
    int posts = 0, deletes = 0;
    q->afterPost = [&](Query&) { ++posts; };
    q->afterDelete = [&](Query&) { ++deletes; };
    EXPECT_THROW(q->fieldByName("SEQ").setValue(5), DatabaseError) << "browse state";
    q->edit();
    EXPECT_EQ(q->state(), Query::State::Edit);
    q->fieldByName("QUANTIDADE").setValue(7);
    EXPECT_EQ(q->fieldByName("QUANTIDADE").asFloat(), 7);
    // Cancelling brings back 10 and does not fire afterPost.
    q->cancel();
    EXPECT_EQ(q->fieldByName("QUANTIDADE").asFloat(), 10);
    EXPECT_EQ(posts, 0);
    q->edit();
    EXPECT_THROW(q->fieldByName("QUANTIDADE").setValue("abc"), DatabaseError) << "not a number";
    // The refused value does not end the edit, so it is cancelled before the next one.
    q->cancel();

    q->edit();
    q->fieldByName("QUANTIDADE").setValue(8);
    q->next();  // moving on posts the edit
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(q->state(), Query::State::Browse);

    q->insert();
    q->cancel();  // a cancelled new row disappears
    EXPECT_EQ(q->recordCount(), 3);
    q->deleteRecord();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(q->recordCount(), 2);

    // This query has neither cached updates nor update texts, so it refuses to be edited.
    auto readOnly = query({"SELECT seq FROM mov"});
    readOnly->open();
    EXPECT_THROW(readOnly->edit(), DatabaseError);
}

TEST(LocalDataSet, TakesRowsWithoutADatabase)
{
    Query buffer;
    // The field list takes the place of a statement, and append, post and delete then work on
    // memory alone.
    buffer.openLocal({{"CONECTOR", db::FieldType::Text}, {"VALOR1", db::FieldType::Float}});
    EXPECT_TRUE(buffer.isEmpty());
    for (int i = 1; i <= 3; ++i) {
        buffer.append();
        buffer.fieldByName("CONECTOR").setValue(i == 1 ? "" : "E");
        buffer.fieldByName("VALOR1").setValue(i);
        buffer.post();
    }
    buffer.setRecNo(2);
    buffer.deleteRecord();
    std::vector<double> values;
    // The loop meets only the rows left after the delete, so the value 2 is missing.
    for (buffer.first(); !buffer.eof(); buffer.next())
        values.push_back(buffer.fieldByName("VALOR1").asFloat());
    EXPECT_EQ(values, (std::vector<double>{1, 3}));
    // Closing drops the declared fields along with the rows.
    buffer.close();
    EXPECT_EQ(buffer.fieldCount(), 0);
}
