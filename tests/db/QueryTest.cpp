/*
 * Runs the access layer's query class against a live PostgreSQL session and checks what the client
 * holds as well as what the server is left with. A test gets a query from the fixture, sets its
 * batch size, handlers or parameters, then opens it; rows arrive in batches as navigation, a
 * search or an explicit fetch asks for them. Row positions are counted from 1, field and parameter
 * indexes from 0. The cursor counts cover the host's whole session, so a query left open with
 * unread rows would change the count seen by a later check in the same test. Failures are expected
 * as DatabaseError, with the server's message and SQLSTATE where the server raised them.
 */
#include "DbFixture.h"

#include "db/Format.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSignalSpy>

#include <libpq-fe.h>

using db::DatabaseError;
using db::FieldType;

namespace {
// The cursors the access layer declared on the host's session (pg_cursors also lists the
// protocol-level portal of the statement that reads it).
const char* const kOurCursors = "SELECT count(*) FROM pg_cursors WHERE name LIKE 'ccp%'";
}

// Values belong to names, not to positions or to one statement text. Names are stored in upper
// case and looked up without regard to case, so a rewritten statement picks up whatever was set
// for the names it still uses.
TEST_F(DbTest, ParameterValuesSurviveAChangeOfStatementByName)
{
    auto q = query({"SELECT :Empresa AS a, :NOME AS b FROM dual"});
    ASSERT_EQ(q->params().count(), 2);
    EXPECT_EQ(q->params()[0].name(), "EMPRESA");
    q->paramByName("empresa").setAsFloat(7);
    q->paramByName("Nome").setAsString("Picanha");
    q->open();

    // Marker-style rewrite: the same names in a new text, one dropped, one added.
    q->setSql({"SELECT :nome || '/' || :NOVO AS b, :EMPRESA + 1 AS a", "/* Clausula WHERE */", "FROM dual"});
    EXPECT_FALSE(q->isActive()) << "a new statement closes the query";
    // Parameters are listed by first appearance in the new text: NOME, NOVO, EMPRESA. The SQL
    // comment in the middle line adds none.
    ASSERT_EQ(q->params().count(), 3);
    EXPECT_EQ(q->params()[0].name(), "NOME");
    EXPECT_EQ(q->paramByName("NOME").value().toString(), "Picanha");
    // A name the old statement did not have starts as null instead of taking the value of the
    // parameter that stood in its place.
    EXPECT_TRUE(q->paramByName("NOVO").isNull());
    q->paramByName("NOVO").setAsString("Alcatra");
    q->open();
    EXPECT_EQ(q->fieldByName("B").asString(), "Picanha/Alcatra");
    // 7 + 1 = 8: the value of EMPRESA survived although the parameter moved from first to third
    // place.
    EXPECT_EQ(q->fieldByName("A").asFloat(), 8);

    q->setSql({"SELECT 1 AS x FROM dual"});
    EXPECT_EQ(q->params().count(), 0);
    // The dropped name is an error, not a null parameter, so a misspelt name cannot pass
    // unnoticed.
    EXPECT_THROW(q->paramByName("NOME"), DatabaseError);
}

// The SQL uses each parameter in a way that gives a different answer if its type or value was lost
// on the way; :F, :D and :T appear more than once and must carry the same value in each place.
TEST_F(DbTest, ParametersReachTheServerTyped)
{
    // Text goes untyped: the server takes its type from the context, as for the key of a lookup.
    auto q = query({"SELECT pg_typeof(:F)::text AS tf, pg_typeof(:D)::text AS td, upper(:T) AS tt,",
                    "       :F * 2 AS f2, :D + interval '1 day' AS d1, length(:T) AS tl,",
                    "       coalesce(length(:E), -1) AS e,",
                    "       coalesce(:N, 5) AS n FROM dual"});
    q->paramByName("F").setAsFloat(1.25);
    // A leap day just before midnight with half a second: one day more must give 1 March 2024
    // 23:59:58.500, so a lost millisecond part or a wrong month end fails the comparison.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 500));
    q->paramByName("D").setAsDate(when);
    // Ten characters but eleven bytes in UTF-8, because ã takes two. A length of 10 from the
    // server means it decoded the bytes as characters.
    q->paramByName("T").setAsString(QString::fromUtf8("Coxão mole"));
    // length('') is 0, while a null would fall through coalesce to -1, so the result tells the two
    // apart.
    q->paramByName("E").setAsString("");
    q->paramByName("N").setNull(db::ParamType::Float);
    q->open();
    EXPECT_EQ(q->fieldByName("TF").asString(), "numeric");
    EXPECT_EQ(q->fieldByName("TD").asString(), "timestamp without time zone");
    EXPECT_EQ(q->fieldByName("TT").asString(), QString::fromUtf8("COXÃO MOLE"));
    EXPECT_DOUBLE_EQ(q->fieldByName("F2").asFloat(), 2.5);
    EXPECT_EQ(q->fieldByName("D1").asDateTime(), when.addDays(1));
    EXPECT_EQ(q->fieldByName("TL").asInteger(), 10) << "text travels as UTF-8";
    EXPECT_EQ(q->fieldByName("E").asInteger(), 0) << "'' is bound as '', not as null";
    EXPECT_EQ(q->fieldByName("N").asFloat(), 5);

    // setValue picks the type from the value.
    auto v = query({"SELECT pg_typeof(:A)::text AS a, pg_typeof(:B)::text AS b, 1 AS c FROM dual WHERE 7 = :C"});
    // An integer still goes out as numeric, and a QDate without a time as a timestamp, the same
    // server types that setAsFloat and setAsDate give.
    v->paramByName("A").setValue(3);
    v->paramByName("B").setValue(QDate(2024, 1, 2));
    // Sent untyped, '7' is read as an integer next to the literal 7 and the one row passes the
    // WHERE. Declared as text it would fail, since PostgreSQL has no operator for integer = text.
    v->paramByName("C").setValue(QString("7"));
    v->open();
    EXPECT_EQ(v->fieldByName("A").asString(), "numeric");
    EXPECT_EQ(v->fieldByName("B").asString(), "timestamp without time zone");
    EXPECT_EQ(v->recordCount(), 1) << "a text compared with a number";
}

// recordCount is the number of rows held so far, not the size of the result; the two agree only
// once allFetched is true.
TEST_F(DbTest, OpeningAMillionRowsTransfersOneBatchAndLastFetchesAll)
{
    auto q = query({"SELECT g AS n, 'linha ' || g AS texto FROM generate_series(1, 1000000) g ORDER BY g"});
    q->open();
    EXPECT_EQ(q->rowsTransferred(), q->batchSize());
    EXPECT_EQ(q->recordCount(), q->batchSize());
    EXPECT_FALSE(q->allFetched());
    EXPECT_FALSE(q->isEmpty());
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE) << "no transaction is held open for the cursor";
    // The portal of this counting statement is not holdable, so the single row is the query's own
    // cursor. Only a holdable cursor can outlive its transaction, which is how the session can be
    // idle with rows still unread.
    EXPECT_EQ(hostScalar("SELECT count(*) FROM pg_cursors WHERE is_holdable"), "1");

    // Moving past the fetched rows fetches one more batch.
    q->setRecNo(q->batchSize());
    // Standing on the last row held costs nothing; it is the step beyond it that fetches.
    EXPECT_EQ(q->rowsTransferred(), q->batchSize());
    q->next();
    EXPECT_EQ(q->rowsTransferred(), 2 * q->batchSize());
    EXPECT_EQ(q->fieldByName("N").asInteger(), q->batchSize() + 1);

    q->last();
    EXPECT_TRUE(q->allFetched());
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recordCount(), 1000000);
    // Exactly one transfer per row: last() goes on from the batches already held and does not
    // start over.
    EXPECT_EQ(q->rowsTransferred(), 1000000);
    EXPECT_EQ(q->fieldByName("N").asInteger(), 1000000);
    EXPECT_EQ(q->fieldByName("TEXTO").asString(), "linha 1000000");
    EXPECT_EQ(hostScalar(kOurCursors), "0") << "a fully read cursor is closed at once";
}

TEST_F(DbTest, ClosingALazyQueryClosesItsCursor)
{
    auto q = query({"SELECT g AS n FROM generate_series(1, 1000) g"});
    q->setBatchSize(10);
    // The spy has to be connected before open(), because the first batch is already announced
    // there.
    QSignalSpy fetched(q.get(), &db::Query::rowsFetched);
    q->open();
    EXPECT_EQ(q->rowsTransferred(), 10);
    q->fetchMore();
    ASSERT_EQ(fetched.size(), 2) << "views hear of every batch";
    // The arguments are the zero-based indexes of the first and last new row: the second batch of
    // ten is 10 to 19.
    EXPECT_EQ(fetched[1], (QList<QVariant>{10, 19}));
    EXPECT_EQ(hostScalar(kOurCursors), "1");
    // Closed with 980 rows unread, so the cursor goes because of close() and not because the
    // result ran out.
    q->close();
    EXPECT_EQ(hostScalar(kOurCursors), "0");
    EXPECT_EQ(q->recordCount(), 0);

    // A small result is read whole at open and leaves no cursor either.
    auto small = query({"SELECT g AS n FROM generate_series(1, 5) g"});
    small->open();
    EXPECT_TRUE(small->allFetched());
    // q was closed above, so a count of zero speaks for this query alone.
    EXPECT_EQ(hostScalar(kOurCursors), "0");
}

// The commit falls between two fetches: 20 of 50 rows are held, and last() must read the other 30
// afterwards. An ordinary cursor ends with its transaction and would leave nothing to read from.
TEST_F(DbTest, LazyQueryInsideATransactionSurvivesItsCommit)
{
    database->startTransaction();
    auto q = query({"SELECT g AS n FROM generate_series(1, 50) g"});
    q->setBatchSize(20);
    q->open();
    database->commit();
    q->last();
    EXPECT_EQ(q->recordCount(), 50);
    EXPECT_EQ(q->fieldByName("N").asInteger(), 50);
}

TEST_F(DbTest, NavigationOverBatches)
{
    testsupport::exec(conn(), "CREATE TABLE nav (id numeric, nome varchar(20), dia date)");
    testsupport::exec(conn(), "INSERT INTO nav VALUES (1,'um','2024-01-01'), (2,'dois','2024-01-02'), "
                              "(3,'três','2024-01-03'), (4,NULL,NULL), (5,'cinco','2024-01-05')");
    auto q = query({"SELECT id, nome, dia FROM nav ORDER BY id"});
    // Five rows in twos make batches of 2, 2 and 1, so the walk below crosses two batch borders
    // and ends on a short one.
    q->setBatchSize(2);
    int scrolls = 0, rowsSeenAfterOpen = -1;
    // Both handlers are set before open(), which calls them: afterOpen runs with the first batch
    // already held, and landing on the first row counts as one scroll.
    q->afterScroll = [&](db::Query&) { ++scrolls; };
    q->afterOpen = [&](db::Query& opened) { rowsSeenAfterOpen = opened.recordCount(); };
    q->open();
    EXPECT_EQ(rowsSeenAfterOpen, 2);
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recNo(), 1);

    std::vector<qint64> seen;
    // Reaching row 5 does not set eof; only the next() that finds nothing after it does. If eof
    // turned true on arrival, the loop would leave out the last row.
    while (!q->eof()) {
        seen.push_back(q->fieldByName("ID").asInteger());
        q->next();
    }
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(q->recNo(), 5) << "eof stays on the last row";
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_TRUE(q->allFetched());

    // The position was still row 5 at eof, so one step back gives row 4, not row 5 again, and
    // clears eof.
    q->prior();
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recNo(), 4);
    EXPECT_TRUE(q->fieldByName("NOME").isNull());
    q->first();
    EXPECT_TRUE(q->bof());
    // Stepping back from the first row is harmless: the position stays at 1 and bof stays true.
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 1);
    q->setRecNo(3);
    EXPECT_EQ(q->fieldByName("NOME").asString(), QString::fromUtf8("três"));
    q->last();
    // Unlike arriving by next(), last() sets eof straight away.
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 5);

    // Empty result.
    auto empty = query({"SELECT id FROM nav WHERE id < 0"});
    // An empty result is at both ends at once and has position 0. Its fields can still be asked
    // for and read as null, and next() does nothing, so callers need no special case.
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    EXPECT_EQ(empty->recNo(), 0);
    EXPECT_TRUE(empty->fieldByName("ID").isNull());
    empty->next();
    EXPECT_TRUE(empty->eof());
}

// A search is not limited to the rows held. With batches of 50, looking for row 300 just after
// open needs five more batches, while the search for row 12 that follows finds its row already
// held.
TEST_F(DbTest, LocateFetchesUntilItFinds)
{
    auto q = query({"SELECT g AS seq, 'n' || g AS nome, date '2024-01-01' + g AS dia,",
                    "       CASE WHEN g = 777 THEN NULL ELSE g END AS talvez",
                    "FROM generate_series(1, 1000) g ORDER BY g"});
    q->setBatchSize(50);
    q->open();
    // One search: the column, the value sought and the row number it must stop at. The dates start
    // at 1 January plus g days, so 11 January is row 10.
    struct Case {
        const char* field;
        QVariant value;
        int recNo;
    };
    const Case cases[] = {
        {"SEQ", QString("300"), 300},                       // a number searched by its text
        {"seq", 12.0, 12},
        {"NOME", QString("n900"), 900},
        {"DIA", QDateTime(QDate(2024, 1, 11), QTime(0, 0)), 10},
        {"TALVEZ", QVariant(), 777},                        // null matches null
    };
    for (const Case& c : cases) {
        q->first();
        EXPECT_TRUE(q->locate(c.field, c.value)) << c.field;
        EXPECT_EQ(q->recNo(), c.recNo) << c.field;
    }
    // Row 5 holds 'n5', so a search that ignored case would succeed on the spot and the check for
    // false would fail.
    q->setRecNo(5);
    EXPECT_FALSE(q->locate("NOME", QString("N5"))) << "exact, case-sensitive";
    EXPECT_EQ(q->recNo(), 5) << "a failed search leaves the position";
    // An unknown column throws; false is kept for a value that was not found.
    EXPECT_THROW(q->locate("NADA", 1), DatabaseError);
}

// PostgreSQL folds unquoted names to lower case, so codigo_EMPRESA arrives as codigo_empresa.
// Names wholly in lower case are turned to upper case, while a quoted name with mixed case, such
// as Data, keeps its spelling.
TEST_F(DbTest, ColumnNamesAsOracleReportsThem)
{
    auto q = query({"SELECT 1 AS codigo_produto, 2 AS \"DESCRICAO\", 3 AS \"Código\", 4 AS \"Data\", 5 codigo_EMPRESA FROM dual"});
    q->open();
    EXPECT_EQ(q->fieldNames(), (QStringList{"CODIGO_PRODUTO", "DESCRICAO", QString::fromUtf8("Código"), "Data", "CODIGO_EMPRESA"}));
    EXPECT_EQ(q->fieldByName("Descricao").asInteger(), 2);
    // The lookup ignores case for accented letters too: Ó must match ó.
    EXPECT_EQ(q->fieldByName(QString::fromUtf8("CÓDIGO")).asInteger(), 3);
    EXPECT_EQ(q->fieldByName("DATA").asInteger(), 4);
    EXPECT_EQ(q->fieldIndex("codigo_empresa"), 4);
    // hasField asks without throwing, where fieldByName raises an error that quotes the missing
    // name.
    EXPECT_FALSE(q->hasField("nada"));
    try {
        q->fieldByName("NADA");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'NADA' not found");
    }
}

TEST_F(DbTest, ColumnTypesAndTheirTexts)
{
    auto q = query({"SELECT 1234.5::numeric AS n, 7::int AS i, 2::bigint AS b, 0.25::float8 AS f,",
                    "       'abc'::varchar AS v, 'x'::char(3) AS c, 'texto'::text AS t, true AS l,",
                    "       date '2024-03-05' AS d, timestamp '2024-03-05 14:30:15' AS ts,",
                    "       timestamptz '2024-03-05 14:30:15+00' AS tz, '\\x00ff'::bytea AS y,",
                    "       NULL::numeric AS nn FROM dual"});
    q->open();
    // The server's types collapse into four kinds: integers, numeric and float8 all become Float,
    // a boolean becomes Text, and a null column still has the type the server declared for it.
    const std::pair<const char*, FieldType> types[] = {
        {"N", FieldType::Float}, {"I", FieldType::Float}, {"B", FieldType::Float}, {"F", FieldType::Float},
        {"V", FieldType::Text}, {"C", FieldType::Text}, {"T", FieldType::Text}, {"L", FieldType::Text},
        {"D", FieldType::DateTime}, {"TS", FieldType::DateTime}, {"TZ", FieldType::DateTime}, {"Y", FieldType::Blob},
        {"NN", FieldType::Float}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(q->fieldByName(name).type(), type) << name;

    EXPECT_EQ(q->fieldByName("N").value(), QVariant(1234.5));
    EXPECT_EQ(q->fieldByName("N").asString(), "1234,5") << "plain number in the locale's notation";
    // The pattern writes the comma for thousands and the point for decimals, but the output
    // follows the locale, so 1234.5 shows as 1.234,50.
    q->fieldByName("N").setDisplayFormat("##,###,##0.00");
    EXPECT_EQ(q->fieldByName("N").displayText(), "1.234,50");
    // Row and column both count from 0 here, unlike recNo.
    EXPECT_EQ(q->displayText(0, 0), "1.234,50");
    // The padding of a char(3) is kept; code that compares such a column must allow for the two
    // blanks.
    EXPECT_EQ(q->fieldByName("C").asString(), "x  ");
    EXPECT_EQ(q->fieldByName("D").asString(), "05/03/2024");
    EXPECT_EQ(q->fieldByName("TS").asString(), "05/03/2024 14:30:15");
    EXPECT_DOUBLE_EQ(q->fieldByName("D").asFloat(), 45356) << "days since 30/12/1899";
    // The length is given because the first byte is zero and would end a C string at once.
    EXPECT_EQ(q->fieldByName("Y").asBlob(), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(q->fieldByName("NN").isNull());
    // A null reads as 0 or as an empty text without an error, so only isNull tells it from a real
    // 0 or ''.
    EXPECT_EQ(q->fieldByName("NN").asFloat(), 0);
    EXPECT_EQ(q->fieldByName("NN").asString(), "");
    EXPECT_THROW(q->fieldByName("V").asFloat(), DatabaseError) << "a text that is no number";
}

// Values a column can hold that no integer or calendar date can: a clear error, never a
// wrapped number or an undefined conversion; the rows stay readable.
TEST_F(DbTest, ValuesBeyondIntegersAndTheCalendarAreClearErrors)
{
    // TOP is the largest 64-bit integer, yet it is refused: the nearest double is 2^63, one past
    // the range. LOW lies under the lower bound of about -9.223e18.
    auto q = query({"SELECT 'NaN'::numeric AS nan, 1e30::numeric AS big, -9.3e18::float8 AS low,",
                    "       9223372036854775807::numeric AS top, 'infinity'::date AS inf, 1e300::float8 AS far,",
                    "       date '5874897-12-31' AS last FROM dual"});
    q->open();
    for (const char* name : {"NAN", "BIG", "LOW", "TOP"}) {
        // The try block allows the message to be checked, and ADD_FAILURE lets the loop go on to
        // the next name where FAIL would end the test.
        try {
            q->fieldByName(name).asInteger();
            ADD_FAILURE() << name << " read as an integer";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(q->fieldByName("NAN").asString(), "NAN");
    for (const char* name : {"INF", "FAR"}) {
        try {
            q->fieldByName(name).asDateTime();
            ADD_FAILURE() << name << " read as a date";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("holds a date outside the calendar"), std::string::npos) << e.what();
        }
    }
    // The largest date PostgreSQL stores is still inside QDate's range, so it must come through
    // whole: only what no calendar date can express is refused.
    EXPECT_EQ(q->fieldByName("LAST").asDateTime().date(), QDate(5874897, 12, 31));
    EXPECT_EQ(q->fieldByName("FAR").asString(), "1E300");
}

// Values go out through a cached insert and come back through a fresh open, so what is compared
// was stored by the server and not kept by the client.
TEST_F(DbTest, DatesAndBlobsRoundTrip)
{
    testsupport::exec(conn(), "CREATE TABLE arquivo (id numeric PRIMARY KEY, quando timestamp, foto bytea)");
    // All 256 byte values, the zero byte included, so cutting at a zero or a fault in escaping
    // shows up.
    QByteArray every(256, '\0');
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    const QDateTime moments[] = {
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
        QDateTime(QDate(1850, 6, 1), QTime(6, 0)),  // before the day count's origin
        QDateTime(QDate(2000, 2, 29), QTime(12, 0)),
    };

    auto q = query({"SELECT id, quando, foto FROM arquivo ORDER BY id"});
    q->setCachedUpdates(true);
    // Only the first of the three statements is filled, as the test does nothing but append. Its
    // parameters take their values from the fields of the same names.
    q->setUpdateSql({{"INSERT INTO arquivo (id, quando, foto) VALUES (:ID, :QUANDO, :FOTO)"}, {}, {}});
    q->open();
    int id = 0;
    for (const QDateTime& when : moments) {
        q->append();
        q->fieldByName("ID").setValue(++id);
        q->fieldByName("QUANDO").setValue(when);
        // Row 1 carries the bytes; the others carry an empty array, which must be stored as an
        // empty blob.
        q->fieldByName("FOTO").setValue(id == 1 ? every : QByteArray());
        q->post();
    }
    // Posted rows are still local at this point. applyUpdates has to run before close() for the
    // inserts to reach the table.
    q->applyUpdates();
    q->close();

    auto p = query({"SELECT id FROM arquivo WHERE quando = :QUANDO"});
    // The ids start at 1, so moments[2], the date in 1850, is row 3. The equality holds only if
    // the parameter and the stored column were written as the same instant.
    p->paramByName("QUANDO").setAsDate(moments[2]);
    p->open();
    EXPECT_EQ(p->fieldByName("ID").asInteger(), 3) << "a date parameter finds the stored moment";

    q->open();
    for (const QDateTime& when : moments) {
        EXPECT_EQ(q->fieldByName("QUANDO").asDateTime(), when);
        // The day count must convert back to the same instant, also where it is zero (30/12/1899)
        // or negative (1850).
        EXPECT_EQ(db::fromDays(q->fieldByName("QUANDO").asFloat()), when);
        q->next();
    }
    q->first();
    EXPECT_EQ(q->fieldByName("FOTO").asBlob(), every);
    q->next();
    EXPECT_FALSE(q->fieldByName("FOTO").isNull()) << "an empty blob is not null";
    EXPECT_EQ(q->fieldByName("FOTO").asBlob().size(), 0);
    // The server's own hash is compared with the client's, which rules out two faults, one in
    // writing and one in reading, that cancel each other.
    EXPECT_EQ(hostScalar("SELECT md5(foto) FROM arquivo WHERE id = 1"),
              QCryptographicHash::hash(every, QCryptographicHash::Md5).toHex().toStdString());
}

TEST_F(DbTest, ErrorsCarryTheServersFullText)
{
    testsupport::exec(conn(), R"(
        CREATE FUNCTION falha_aplicacao(codigo numeric) RETURNS numeric LANGUAGE plpgsql AS $$
        BEGIN
            RAISE EXCEPTION 'ORA-20001: Produto % não encontrado.', codigo
                USING DETAIL = 'Tabela TALVO_VEN.PRODUTO', HINT = 'Verifique o cadastro.';
        END $$)");
    auto q = query({"SELECT falha_aplicacao(:CODIGO) AS x FROM dual"});
    // A whole number must reach the message as 42, without decimals, since the text is compared
    // literally.
    q->paramByName("CODIGO").setAsFloat(42);
    try {
        q->open();
        FAIL();
    } catch (const DatabaseError& e) {
        const std::string text = e.what();
        // rfind from position 0 can match only at the start, so this checks that the message leads
        // the text, without a severity word before it.
        EXPECT_EQ(text.rfind(std::string("ORA-20001: Produto 42 não encontrado.\n"), 0), 0u) << text;
        EXPECT_NE(text.find("\nDETAIL:  Tabela TALVO_VEN.PRODUTO"), std::string::npos) << text;
        EXPECT_NE(text.find("\nHINT:  Verifique o cadastro."), std::string::npos) << text;
        EXPECT_NE(text.find("\nCONTEXT:  PL/pgSQL function falha_aplicacao(numeric)"), std::string::npos) << text;
        // P0001 is what PL/pgSQL reports for a RAISE EXCEPTION that names no code of its own.
        EXPECT_EQ(e.sqlState(), "P0001");
    }
    EXPECT_FALSE(q->isActive());

    try {
        query({"SELEC 1"})->execSql();
        FAIL();
    } catch (const DatabaseError& e) {
        // 42601 is the standard code for a syntax error, so callers can tell kinds of failure
        // apart without reading the text.
        EXPECT_EQ(e.sqlState(), "42601");
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos);
    }

    auto none = query({"SELECT 1 AS x"});
    none->setDatabaseName("Nao_Existe");
    EXPECT_THROW(none->open(), DatabaseError);
}

TEST_F(DbTest, ErrorOfAnErpPackageThroughABlock)
{
    auto q = query({" BEGIN ", " TALVO_PCP.PKG_CONTA_CORRENTE_LOTE.ATUALIZA_ESTOQUE(:DATA_INICIAL, :DATA_FINAL); ", " COMMIT; ",
                    " END; "});
    // The period runs backwards, from 31 May to 1 May, and the call is expected to fail with
    // ORA-20003. An invalid QTime in a QDateTime with a valid date means midnight.
    q->paramByName("DATA_INICIAL").setAsDate(QDateTime(QDate(2024, 5, 31), QTime()));
    q->paramByName("DATA_FINAL").setAsDate(QDateTime(QDate(2024, 5, 1), QTime()));
    try {
        q->execSql();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ORA-20003: ", 0), 0u) << e.what();
        EXPECT_EQ(e.sqlState(), "P0001");
    }
    EXPECT_FALSE(database->inTransaction()) << "the failed block left no transaction behind";
}

TEST_F(DbTest, ALostConnectionIsAnErrorNotACrash)
{
    auto q = query({"SELECT g AS n FROM generate_series(1, 1000) g"});
    // The small batch leaves rows on the server, so the fetchMore below has to use the connection.
    q->setBatchSize(10);
    q->open();
    // The session is ended from a second connection, found by the process id of the first, as an
    // administrator or a server restart would do it.
    auto admin = db().connect();
    testsupport::exec(admin.get(), "SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(conn())) + ")");
    try {
        q->fetchMore();
        FAIL() << "fetched from a dead session";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("terminating connection"), std::string::npos) << e.what();
    }
    EXPECT_THROW(query({"SELECT 1 AS x"})->open(), DatabaseError);
    EXPECT_THROW(run({"BEGIN", "INSERT INTO nada VALUES (1);", "END;"}), DatabaseError);
    // Closing must work without the server: the cursor died with its session, and only the rows
    // held are left to drop.
    q->close();
    EXPECT_EQ(q->recordCount(), 0);
}

TEST_F(DbTest, AQueryReadAgainKeepsNoCursorNorTransactionBetweenFetches)
{
    testsupport::exec(conn(), "CREATE TABLE lote AS SELECT g AS id, 'linha ' || g AS texto FROM generate_series(1, 1000) g");
    testsupport::exec(conn(), "ALTER TABLE lote ADD PRIMARY KEY (id)");
    auto q = query({"SELECT id, texto FROM lote ORDER BY id"});
    // In this mode the following rows come from running the statement again, which is why neither
    // a cursor nor a transaction has to stay open. The price is that the result may have changed
    // in between, as the last part of the test shows.
    q->setReadAgain(true);
    q->setBatchSize(10);
    q->setCachedUpdates(true);
    QSignalSpy fetched(q.get(), &db::Query::rowsFetched);

    // The same steps run in both settings, since a fetch must end whatever it started itself and
    // yet leave a transaction of the host's open.
    for (bool hostTransaction : {false, true}) {
        SCOPED_TRACE(hostTransaction ? "inside the host's transaction" : "in autocommit");
        fetched.clear();
        if (hostTransaction)
            database->startTransaction();
        q->open();
        EXPECT_EQ(q->recordCount(), 10);
        EXPECT_EQ(hostScalar(kOurCursors), "0");
        EXPECT_EQ(PQtransactionStatus(conn()), hostTransaction ? PQTRANS_INTRANS : PQTRANS_IDLE);

        // A local edit of the last row held does not disturb the next batch.
        q->setRecNo(10);
        // With cached updates the post stays local, so row 10 now differs from the table. The
        // check of the rows held has to go by what the server sent, not by the edited text.
        q->edit();
        q->fieldByName("TEXTO").setValue(QStringLiteral("editada"));
        q->post();
        EXPECT_EQ(q->fetchMore(), 10);
        q->setRecNo(11);
        EXPECT_EQ(q->fieldByName("ID").asInteger(), 11);
        q->last();
        EXPECT_EQ(q->recordCount(), 1000);
        // Rows that were already held are not counted a second time, although the statement ran
        // again.
        EXPECT_EQ(q->rowsTransferred(), 1000);
        EXPECT_EQ(q->fieldByName("TEXTO").asString(), "linha 1000");
        // One signal each for open(), fetchMore() and last(): the remaining 980 rows are announced
        // together, not ten at a time.
        EXPECT_EQ(fetched.size(), 3) << "views hear of every batch";
        EXPECT_EQ(hostScalar(kOurCursors), "0");
        EXPECT_EQ(PQtransactionStatus(conn()), hostTransaction ? PQTRANS_INTRANS : PQTRANS_IDLE);
        if (hostTransaction)
            database->commit();
        // Drops the unsaved edit before closing, so that the second pass starts from the same
        // state as the first.
        q->cancelUpdates();
        q->close();
    }

    // Cancel in the middle of reading the rest: the rows held stay as they were, nothing open.
    q->open();
    qint64 reported = 0;
    // The callback is told how many rows have been read so far, and returning false stops the
    // reading. More than ten were reported, yet ten remain: rows from a cancelled read are
    // discarded as a whole.
    EXPECT_FALSE(q->fetchAll([&](qint64 held) {
        reported = held;
        return false;
    }));
    EXPECT_GT(reported, 10);
    EXPECT_EQ(q->recordCount(), 10);
    EXPECT_EQ(q->rowsTransferred(), 10);
    EXPECT_EQ(hostScalar(kOurCursors), "0");
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    // A cancelled read can be started again and still completes from the ten rows held.
    EXPECT_TRUE(q->fetchAll([](qint64) { return true; }));
    EXPECT_EQ(q->recordCount(), 1000);
    q->close();

    // Rows held that no longer lead the result: a clear error, nothing added, nothing left open.
    q->open();
    // Row 3 is among the ten rows held. Run again, the first ten ids would be 1, 2, 4 to 11, so
    // carrying on at the eleventh would leave out row 11 without notice.
    testsupport::exec(conn(), "DELETE FROM lote WHERE id = 3");
    try {
        q->fetchMore();
        FAIL() << "read on past a changed result";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "The query's rows changed in the database since it was opened. Open it again.");
    }
    EXPECT_EQ(q->recordCount(), 10);
    EXPECT_EQ(hostScalar(kOurCursors), "0");
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    q->close();
    q->open();
    q->last();
    // Opening again is the way out of the error: the new result is read afresh, with 999 rows.
    EXPECT_EQ(q->recordCount(), 999);
}
