// Condition lines of the criteria filter, built without a database: every operator on text,
// number and date fields, and the values that must be refused.

#include "framework/CriteriaSql.h"

#include <gtest/gtest.h>

using framework::Criterion;
using framework::CriterionLine;
using framework::LiteralKind;
using Status = framework::CriterionLine::Status;

namespace {

// The criterion lists connector, field, operator, first value and second value, in that order. The
// flag first tells whether the line opens the condition, which decides if the connector is
// written.
struct LineCase {
    const char* name;
    Criterion criterion;
    bool first;
    LiteralKind kind;
    Status status;
    QString line;  // when Ok
};

// The twelve words are the ones the table in the next test goes through, so a new operator changes
// this count and needs cases there as well.
TEST(CriteriaSql, OperatorWordsAreListedAlphabetically)
{
    QStringList sorted = framework::operatorWords();
    sorted.sort();
    EXPECT_EQ(framework::operatorWords(), sorted);
    EXPECT_EQ(framework::operatorWords().size(), 12);
}

// A first line starts with two blanks and ignores its connector. Later ones put AND for E or OR
// for OU in front of those blanks, and any other connector is refused. Values are trimmed before
// quoting, so " 7002 " becomes '7002', and a blank text value is still valid as ''.
TEST(CriteriaSql, BuildsOneLinePerOperatorAndKind)
{
    const auto T = LiteralKind::Text;
    const auto N = LiteralKind::Number;
    const auto D = LiteralKind::Date;
    // The kind decides how a bad value is refused: numbers give Invalid, dates give InvalidDate. A
    // pattern operator on a date gives InvalidDate even when the date itself is good, as with
    // INICIADO and 05/03/2025. NULO reads neither value, so it works with both empty, and its line
    // ends in a blank.
    const LineCase cases[] = {
        // every operator on a text field
        {"IGUAL text", {"E", "DOCUMENTO", "IGUAL", " 7002 ", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" = '7002'"},
        {"DIFERENTE text", {"E", "DOCUMENTO", "DIFERENTE", "7002", ""}, true, T, Status::Ok,
         "  \"DOCUMENTO\" <> '7002'"},
        {"CONTENDO", {"E", "DOCUMENTO", "CONTENDO", "boi", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" LIKE '%boi%'"},
        {"INICIADO", {"E", "DOCUMENTO", "INICIADO", "70", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" LIKE '70%'"},
        {"FINALIZADO", {"E", "DOCUMENTO", "FINALIZADO", "02", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" LIKE '%02'"},
        {"MAIOR text", {"E", "DOCUMENTO", "MAIOR", "7", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" > '7'"},
        {"MAIOR IGUAL text", {"E", "DOCUMENTO", "MAIOR IGUAL", "7", ""}, true, T, Status::Ok,
         "  \"DOCUMENTO\" >= '7'"},
        {"MENOR text", {"E", "DOCUMENTO", "MENOR", "7", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" < '7'"},
        {"MENOR IGUAL text", {"E", "DOCUMENTO", "MENOR IGUAL", "7", ""}, true, T, Status::Ok,
         "  \"DOCUMENTO\" <= '7'"},
        {"ENTRE text", {"E", "DOCUMENTO", "ENTRE", "5000", "6000"}, true, T, Status::Ok,
         "  \"DOCUMENTO\" BETWEEN '5000' AND '6000'"},
        {"NULO", {"E", "HISTORICO", "NULO", "ignored", "ignored"}, true, T, Status::Ok, "  \"HISTORICO\" IS NULL "},
        {"DENTRO texts", {"E", "ESPECIE", "DENTRO", " 'NF' , 'OP' ", ""}, true, T, Status::Ok,
         "  \"ESPECIE\" IN ('NF' , 'OP')"},
        {"quote doubled", {"E", "HISTORICO", "IGUAL", "d'agua", ""}, true, T, Status::Ok,
         "  \"HISTORICO\" = 'd''agua'"},
        {"empty text value", {"E", "DOCUMENTO", "IGUAL", "  ", ""}, true, T, Status::Ok, "  \"DOCUMENTO\" = ''"},
        // numbers
        {"IGUAL number", {"E", "QUANTIDADE", "IGUAL", "10", ""}, true, N, Status::Ok, "  \"QUANTIDADE\" = 10"},
        {"signed decimal", {"E", "QUANTIDADE", "MAIOR", "-80.5", ""}, true, N, Status::Ok,
         "  \"QUANTIDADE\" > -80.5"},
        {"ENTRE numbers", {"E", "QUANTIDADE", "ENTRE", "30", "50"}, true, N, Status::Ok,
         "  \"QUANTIDADE\" BETWEEN 30 AND 50"},
        {"DENTRO numbers", {"E", "QUANTIDADE", "DENTRO", "30,50, 9.5", ""}, true, N, Status::Ok,
         "  \"QUANTIDADE\" IN (30,50, 9.5)"},
        {"decimal comma is not SQL", {"E", "QUANTIDADE", "IGUAL", "9,5", ""}, true, N, Status::Invalid, ""},
        {"two points", {"E", "QUANTIDADE", "IGUAL", "1.2.3", ""}, true, N, Status::Invalid, ""},
        {"CONTENDO on a number", {"E", "QUANTIDADE", "CONTENDO", "5", ""}, true, N, Status::Invalid, ""},
        {"ENTRE with empty second value", {"E", "QUANTIDADE", "ENTRE", "30", ""}, true, N, Status::Invalid, ""},
        {"empty number", {"E", "QUANTIDADE", "IGUAL", "", ""}, true, N, Status::Invalid, ""},
        // dates
        {"IGUAL date", {"E", "DATA_SALDO", "IGUAL", "05/03/2025", ""}, true, D, Status::Ok,
         "  \"DATA_SALDO\" = TO_DATE('05/03/2025', 'DD-MM-YYYY')"},
        {"ENTRE dates", {"E", "DATA_SALDO", "ENTRE", "01/03/2025", "31/03/2025"}, true, D, Status::Ok,
         "  \"DATA_SALDO\" BETWEEN TO_DATE('01/03/2025', 'DD-MM-YYYY') AND TO_DATE('31/03/2025', 'DD-MM-YYYY')"},
        {"INICIADO on a date", {"E", "DATA_SALDO", "INICIADO", "05/03/2025", ""}, true, D, Status::InvalidDate, ""},
        {"not a date", {"E", "DATA_SALDO", "IGUAL", "31/02/2025", ""}, true, D, Status::InvalidDate, ""},
        {"NULO on a date needs no value", {"E", "DATA_SALDO", "NULO", "", ""}, true, D, Status::Ok,
         "  \"DATA_SALDO\" IS NULL "},
        // connectors
        {"E after the first", {"E", "QUANTIDADE", "IGUAL", "10", ""}, false, N, Status::Ok, "AND  \"QUANTIDADE\" = 10"},
        {"OU after the first", {"OU", "DESCRICAO_MATERIAL", "CONTENDO", "boi", ""}, false, T, Status::Ok,
         "OR  \"DESCRICAO_MATERIAL\" LIKE '%boi%'"},
        {"connector ignored on the first", {"OU", "QUANTIDADE", "IGUAL", "10", ""}, true, N, Status::Ok,
         "  \"QUANTIDADE\" = 10"},
        {"unknown connector", {"", "QUANTIDADE", "IGUAL", "10", ""}, false, N, Status::Invalid, ""},
        {"unknown operator", {"E", "QUANTIDADE", "PARECIDO", "10", ""}, true, N, Status::Invalid, ""},
        {"no field", {"E", " ", "IGUAL", "10", ""}, true, N, Status::Invalid, ""},
        {"field name blanks removed and quotes doubled", {"E", " A\"B ", "IGUAL", "1", ""}, true, N, Status::Ok,
         "  \"A\"\"B\" = 1"},
    };
    for (const LineCase& c : cases) {
        const CriterionLine line = framework::buildCriterionLine(c.criterion, c.first, c.kind);
        EXPECT_EQ(line.status, c.status) << c.name;
        // Refused criteria have no expected text, so what the line holds in that case is left open
        // and callers should look at the status first.
        if (c.status == Status::Ok) {
            EXPECT_EQ(line.line, c.line) << c.name;
        }
    }
}

// Two rules are checked: text is accepted and escaped, whatever it holds here, while numbers,
// dates and lists have to match a narrow form and are refused otherwise.
TEST(CriteriaSql, HostileValuesNeverLeaveTheirLiteral)
{
    // Text: whatever is typed stays inside one literal.
    const QString texts[] = {
        "x'; DROP TABLE talvo_ven.produto; --",
        "' OR '1'='1",
        "a' /* b */ '",
        "-- comment",
        "1'); DELETE FROM talvo_ven.produto; SELECT ('",
        ":minimo",
        "\\'; select 1; --",
    };
    for (const QString& value : texts) {
        const CriterionLine line =
            framework::buildCriterionLine({"E", "DOCUMENTO", "IGUAL", value, ""}, true, LiteralKind::Text);
        ASSERT_EQ(line.status, Status::Ok) << value.toStdString();
        // The expected literal is worked out separately: each quote is doubled, so ' OR '1'='1
        // turns into '' OR ''1''=''1 between the outer quotes.
        QString inner = value;
        inner.replace("'", "''");
        // A backslash makes it an E'' literal with the backslash doubled.
        const bool escaped = inner.contains('\\');
        // In an E'' literal a backslash starts an escape, so it is doubled to stand for itself.
        // The last sample, which begins with a backslash and a quote, comes out as E'\\''; select
        // 1; --'.
        inner.replace("\\", "\\\\");
        EXPECT_EQ(line.line, QStringLiteral("  \"DOCUMENTO\" = ") + (escaped ? "E'" : "'") + inner + "'")
            << value.toStdString();
    }
    // Numbers, dates and lists: anything that is not a plain literal is refused.
    const QString numbers[] = {"1; DROP TABLE x", "1 OR 1=1", "1--", "1/*", "(1)", "1e5", "0x10", "1 2"};
    for (const QString& value : numbers)
        EXPECT_EQ(framework::buildCriterionLine({"E", "Q", "IGUAL", value, ""}, true, LiteralKind::Number).status,
                  Status::Invalid)
            << value.toStdString();
    // The whole value must be a date: a valid one followed by more text is refused, and so is a
    // function name such as sysdate.
    const QString dates[] = {"01/01/2025'); DROP TABLE x; --", "01/01/2025 OR 1=1", "sysdate"};
    for (const QString& value : dates)
        EXPECT_EQ(framework::buildCriterionLine({"E", "D", "IGUAL", value, ""}, true, LiteralKind::Date).status,
                  Status::InvalidDate)
            << value.toStdString();
    // Each sample breaks the list form in some way: a missing or stray comma, an unclosed quote, a
    // bracket, an E prefix, or nothing at all. An empty list is refused because IN () is not valid
    // SQL.
    const QString lists[] = {"1) OR (1=1", "'a'); DROP TABLE x; --", "'a' 'b'", "'a", "1,", ",1", "", "E'\\''",
                             "(SELECT 1)", "1,2) UNION SELECT (3"};
    for (const QString& value : lists)
        EXPECT_EQ(framework::buildCriterionLine({"E", "Q", "DENTRO", value, ""}, true, LiteralKind::Number).status,
                  Status::Invalid)
            << value.toStdString();
}

// The list is read item by item and written anew, which keeps the quoted text but not necessarily
// its spelling. inListLiteral takes no kind, so quoted texts and numbers may share one list.
TEST(CriteriaSql, ListsAreWrittenAgainSoNothingTypedLeavesALiteral)
{
    struct ListCase {
        QString typed;
        QString list;
    };
    // In the second case a typed backslash is an ordinary character, so the first item ends at the
    // quote right after it and the rest is a second item. Copied unchanged, a server that treats
    // the backslash as an escape would read past that quote. Written as E'\\', the item ends at
    // the same place either way.
    const ListCase cases[] = {
        {"'a', 'b''c' ,1", "('a', 'b''c' ,1)"},
        {"'\\', ') OR TRUE --'", "(E'\\\\', ') OR TRUE --')"},
        {"'X\\'' OR TRUE --'", "(E'X\\\\'' OR TRUE --')"},
        // PostgreSQL reads other Unicode spaces as letters: between items they would make the
        // next literal part of a name, so only its own blanks are kept.
        {QStringLiteral("'',\u2000'>= '"), "('','>= ')"},
        {QStringLiteral("1\u00a0,\u3000\t2 ,\n3"), "(1,\t2 ,\n3)"},
    };
    // A refused list comes back as an empty optional, so value_or turns it into a readable
    // mismatch instead of an access to a missing value.
    for (const ListCase& c : cases)
        EXPECT_EQ(framework::inListLiteral(c.typed).value_or("refused"), c.list) << c.typed.toStdString();
    // PostgreSQL text cannot hold a zero character, so it is refused both inside a list item and
    // in a plain text value.
    EXPECT_FALSE(framework::inListLiteral(QStringLiteral("'a") + QChar(0) + QStringLiteral("'")));
    EXPECT_EQ(framework::buildCriterionLine({"E", "D", "IGUAL", QStringLiteral("a") + QChar(0), ""}, true,
                                            LiteralKind::Text).status,
              Status::Invalid);
}

// LinhaMarcador looks for the marker anywhere in a line and takes the last match, so quoting the
// value would not hide it.
TEST(CriteriaSql, ValuesCarryingAMarkerAreRefused)
{
    // A marker inside a literal would make the next rewrite cut the statement there.
    for (const QString& value : {QStringLiteral("x /* Clausula ORDER BY */"), QStringLiteral("/* Clausula WHERE */")}) {
        EXPECT_EQ(framework::buildCriterionLine({"E", "DOCUMENTO", "IGUAL", value, ""}, true, LiteralKind::Text).status,
                  Status::Invalid);
        // Lists are built on a separate path, so they need their own check. The value is wrapped
        // in quotes to make a well-formed one-item list, which leaves the marker as the reason for
        // the refusal.
        EXPECT_EQ(framework::buildCriterionLine({"E", "DOCUMENTO", "DENTRO", "'" + value + "'", ""}, true,
                                                LiteralKind::Text)
                      .status,
                  Status::Invalid);
    }
}

}  // namespace
