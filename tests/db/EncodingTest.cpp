// The host's session may speak LATIN1, WIN1252 or SQL_ASCII: statements, values, results and
// messages cross in that encoding and arrive as the same text; any other encoding is refused
// before a statement is sent.

#include "DbFixture.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

namespace {

class EncodingTest : public DbTest {
protected:
    // The host switches its session's encoding, then hands the handle over again.
    void adoptIn(const char* encoding)
    {
        database->releaseHandle();
        testsupport::exec(conn(), std::string("SET client_encoding = '") + encoding + "'");
        database->adoptHandle(conn());
    }
    // The stored text, read on a UTF-8 session of its own.
    std::string storedNote(int sequencial)
    {
        testsupport::PgConn utf8 = db().connect();
        return testsupport::scalar(utf8.get(), "SELECT coalesce(historico, '(null)') FROM talvo_mat.conta_corrente_estoque "
                                               "WHERE sequencial_material = " + std::to_string(sequencial));
    }
    void writeNote(const QString& note)
    {
        auto q = query({"UPDATE talvo_mat.conta_corrente_estoque SET historico = :h WHERE sequencial_material = 1004"});
        q->paramByName("h").setAsString(note);
        q->execSql();
    }
};

TEST_F(EncodingTest, AccentedNotesSearchesNamesAndMessagesCrossALatin1OrWin1252Session)
{
    struct Session {
        const char* encoding;
        QString note;
    };
    const Session sessions[] = {
        {"LATIN1", QStringLiteral("Ajuste de custo: preço médio, ação ÀÉÎÕÜ ç ß ÿ")},
        {"WIN1252", QStringLiteral("Ajuste – “preço” € 10 • Œuvre ž")},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.encoding);
        adoptIn(s.encoding);
        writeNote(s.note);
        EXPECT_EQ(storedNote(1004), s.note.toStdString());

        // The note read back, an accented search written in the statement, and an accented alias.
        auto q = query({"SELECT p.codigo_produto \"Código\", c.historico FROM talvo_ven.produto p,",
                        " talvo_mat.conta_corrente_estoque c WHERE upper(p.descricao) LIKE 'FÍGADO%'",
                        " AND c.sequencial_material = 1004"});
        q->open();
        ASSERT_EQ(q->recordCount(), 1);
        EXPECT_DOUBLE_EQ(q->fieldByName(QStringLiteral("Código")).asFloat(), 30040);
        EXPECT_EQ(q->fieldByName(QStringLiteral("HISTORICO")).asString(), s.note);

        // The server's own message, with accents, arrives readable.
        try {
            query({"DO $$BEGIN RAISE EXCEPTION 'Falha no preço médio'; END$$"})->execSql();
            FAIL() << "no exception";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Falha no preço médio", 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(hostScalar("SHOW client_encoding"), "WIN1252") << "the host's setting is left as it was";
}

TEST_F(EncodingTest, TextTheSessionCannotCarryIsRefusedAndNothingIsWritten)
{
    const std::string before = storedNote(1004);
    struct Refusal {
        const char* encoding;
        QString note;
    };
    const Refusal refusals[] = {
        {"LATIN1", QStringLiteral("preço € 10")},
        {"WIN1252", QStringLiteral("Ωmega")},
        {"SQL_ASCII", QStringLiteral("preço")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.encoding);
        adoptIn(r.encoding);
        try {
            writeNote(r.note);
            FAIL() << "the text was sent";
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(r.encoding), std::string::npos) << e.what();
        }
        EXPECT_EQ(storedNote(1004), before);
    }
    // ASCII text on a SQL_ASCII session goes through.
    writeNote(QStringLiteral("plain note"));
    EXPECT_EQ(storedNote(1004), "plain note");
}

TEST_F(EncodingTest, AnEncodingTheLayerCannotConvertIsRefusedBeforeAnyStatement)
{
    database->releaseHandle();
    testsupport::exec(conn(), "SET client_encoding = 'EUC_JP'");
    try {
        database->adoptHandle(conn());
        FAIL() << "a EUC_JP session was adopted";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("EUC_JP"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(database->isConnected());

    // A host that changes its encoding after the hand-over: the next statement is refused
    // before it is sent.
    testsupport::exec(conn(), "SET client_encoding = 'UTF8'");
    database->adoptHandle(conn());
    testsupport::exec(conn(), "SET client_encoding = 'SJIS'");
    try {
        writeNote(QStringLiteral("nunca"));
        FAIL() << "a statement ran on a SJIS session";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("SJIS"), std::string::npos) << e.what();
    }
    EXPECT_NE(storedNote(1004), "nunca");
}

} // namespace
