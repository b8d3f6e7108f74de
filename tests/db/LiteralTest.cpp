// Literals made from values read back by the server as the very text, whatever the session's
// standard_conforming_strings says.

#include "DbFixture.h"

#include "db/Literal.h"

#include <gtest/gtest.h>

namespace {

// In a plain quoted literal a backslash is an ordinary character when the setting is on and an
// escape when it is off, so texts with backslashes need a form that reads the same both ways.
TEST_F(DbTest, TextLiteralsReadTheSameUnderBothStringSettings)
{
    const std::string texts[] = {
        "", "plain", "it's", "''", "X\\' OR TRUE --", "\\", "\\\\", "a\\'b", "\\x41\\n\\t", "\\'); DROP TABLE t; --",
        "E'", "Coxão d'Água \\ fígado", "%_\\%",
    };
    for (const char* setting : {"on", "off"}) {
        testsupport::exec(conn(), std::string("SET standard_conforming_strings = ") + setting);
        for (const std::string& text : texts) {
            const std::string literal = db::textLiteral(text);
            // The added bar marks where the text ends: the empty text must come back as exactly
            // "|".
            EXPECT_EQ(hostScalar("SELECT " + literal + "::text || '|'"), text + "|")
                << "standard_conforming_strings=" << setting << " literal " << literal;
        }
    }
    // Without a backslash the literal is the plain form the module always wrote.
    EXPECT_EQ(db::textLiteral(std::string_view("it's")), "'it''s'");
    EXPECT_EQ(db::textLiteral(QStringLiteral("Ç'")), QStringLiteral("'Ç'''"));
}

TEST(Literal, NulIsRefusedNotCutShort)
{
    // The explicit length of 14 carries the view past the NUL; built from the bare literal, it
    // would end after "a".
    EXPECT_THROW(db::textLiteral(std::string_view("a\0' OR TRUE --", 14)), db::DatabaseError);
    EXPECT_THROW(db::textLiteral(QStringLiteral("a") + QChar(0)), db::DatabaseError);
}

} // namespace

namespace {

// The value must be refused before sending: treated as a C string, it would be stored as "abc"
// without any error. The column is read before and after to show that nothing was written.
TEST_F(DbTest, NulInABoundValueIsRefusedNotCutShort)
{
    const std::string before = hostScalar("SELECT descricao FROM talvo_ven.produto WHERE codigo_produto = 10011");
    auto q = query({"UPDATE talvo_ven.produto SET descricao = :d WHERE codigo_produto = 10011"});
    q->paramByName("d").setAsString(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
    try {
        q->execSql();
        FAIL() << "a value with NUL was sent";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
    }
    EXPECT_EQ(hostScalar("SELECT descricao FROM talvo_ven.produto WHERE codigo_produto = 10011"), before);
}

} // namespace
