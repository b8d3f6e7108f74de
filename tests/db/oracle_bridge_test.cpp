// The Oracle dialect bridge as a pure function: every statement the module sends, and the
// lexical traps around them (literals, comments, quoted names, casts).

#include "db/ModuleStatements.h"
#include "db/OracleBridge.h"
#include "db/OracleTokenizer.h"
#include "support/PgCluster.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using db::oracle::translate;
using Binds = std::vector<std::string>;

// Builds the text shown when a statement count is wrong: block or plain first, then one bracketed
// line per statement followed by its bind names in order. A commit prints as COMMIT because its
// own text is empty and would otherwise show as a blank pair of brackets.
std::string describe(const db::oracle::Translation& tr)
{
    std::string s = tr.isBlock ? "block" : "plain";
    for (const auto& st : tr.statements) {
        s += "\n  [" + (st.isCommit ? std::string("COMMIT") : st.text) + "]";
        for (const auto& b : st.binds)
            s += " " + b;
    }
    return s;
}

// Translates the text and compares the statements by position, so the order of the expected list
// matters. It doesn't look at isBlock, isSelect or equalsColumn; tests that care about those check
// them separately.
void expectTranslation(const std::string& oracle, const std::vector<ccp_test::ExpectedStatement>& expected)
{
    const auto tr = translate(oracle);
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
    // with its next row. It must stay ahead of the loop, which indexes both lists by the expected
    // size.
    ASSERT_EQ(tr.statements.size(), expected.size()) << describe(tr);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tr.statements[i].text, expected[i].text) << "statement " << i;
        EXPECT_EQ(tr.statements[i].binds, expected[i].binds) << "statement " << i;
        EXPECT_EQ(tr.statements[i].isCommit, expected[i].isCommit) << "statement " << i;
        // These are values the bridge itself took out of the text, such as a role password, as
        // opposed to binds, which are names the caller must supply values for.
        EXPECT_EQ(tr.statements[i].values, expected[i].values) << "statement " << i;
    }
}

TEST(OracleBridge, EveryModuleStatementTranslates)
{
    std::set<std::string> names;
    for (const auto& m : ccp_test::moduleStatements()) {
        SCOPED_TRACE(m.name);
        // The name identifies the failing statement in the trace, so it has to be unique. This
        // insert uses the outer set; further down in the loop body a vector of bind names takes
        // over the same identifier, so the check has to stay above that declaration.
        EXPECT_TRUE(names.insert(m.name).second) << "duplicate name";
        const auto tr = translate(m.oracle);
        EXPECT_EQ(tr.isBlock, m.isBlock);
        EXPECT_EQ(tr.isSelect, m.isSelect);
        expectTranslation(m.oracle, m.expected);

        // The access layer builds the parameter list from bindNames: every bind of every
        // translated statement is in it.
        const auto names = db::oracle::bindNames(m.oracle);
        // Checked in one direction: a name used by a statement but absent from the list would
        // leave a parameter with no value. Names in the list that no statement uses would pass
        // here.
        for (const auto& st : tr.statements)
            for (const auto& b : st.binds)
                EXPECT_NE(std::find(names.begin(), names.end(), b), names.end()) << b;
    }
}

TEST(OracleBridge, CostAdjustmentBlockKeepsItsLineLayout)
{
    // The fourth line of the block the screen sends is 107 characters with one trailing blank.
    const QStringList& block = ledger::costAdjustmentSql();
    // Fatal, because the code below reads the fourth element directly.
    ASSERT_EQ(block.size(), 6);
    const std::string line = block[3].toStdString();
    EXPECT_EQ(line.size(), 107u);
    // Index 105 is the last character that isn't a blank, so in a string of 107 the one trailing
    // blank sits at index 106. The size is counted on the UTF-8 string, where a letter outside
    // ASCII would count as more than one.
    EXPECT_EQ(line.find_last_not_of(' '), 105u);
    EXPECT_EQ(line, ccp_test::costBlockUpdateLine());
}

// One row of a table test: what labels the failure trace, oracle is the input, and expected holds
// the statements in output order, one entry for a plain statement and several for a block.
struct Case {
    const char* what;
    std::string oracle;
    std::vector<ccp_test::ExpectedStatement> expected;
};

TEST(OracleBridge, LiteralsCommentsAndQuotedNamesAreNeverRewritten)
{
    // Bind names come back in upper case, so :e is reported as E. In :x::text the first colon
    // starts a bind and the double colon is left as a cast, giving $1::text. An upper-case quoted
    // name is lowered because PostgreSQL folds unquoted names to lower case: "CODIGO" must meet a
    // column created as codigo, while "Código" is already mixed and stays. Quoted "sysdate" and
    // "NVL" are names, so they don't become the date expression or COALESCE.
    const std::vector<Case> cases = {
        {"bind-like text in literals and comments",
         "SELECT ':a', 'it''s :b' /* :c SYSDATE */ FROM DUAL -- :d NVL(x,1)\nWHERE X = :e",
         {{"SELECT ':a', 'it''s :b' /* :c SYSDATE */ FROM DUAL -- :d NVL(x,1)\nWHERE X = $1", {"E"}}}},
        {"clause markers and table() in comments",
         "SELECT 1 FROM DUAL\n/* Clausula WHERE */\n/* Clausula ORDER BY */ -- table (a.b.c)",
         {{"SELECT 1 FROM DUAL\n/* Clausula WHERE */\n/* Clausula ORDER BY */ -- table (a.b.c)", {}}}},
        {"PostgreSQL casts are not binds", "SELECT :x::text, '1'::numeric FROM DUAL",
         {{"SELECT $1::text, '1'::numeric FROM DUAL", {"X"}}}},
        {"quoted names: upper folded, mixed case kept, inner quotes kept",
         "SELECT \"CODIGO\", \"Código\", \"A\"\"B\", \"sysdate\", \"NVL\" FROM DUAL",
         {{"SELECT \"codigo\", \"Código\", \"a\"\"b\", \"sysdate\", \"nvl\" FROM DUAL", {}}}},
        {"Oracle words inside names stay", "SELECT SYSDATE_X, USER_ID, T.USER, NVLX(1) FROM T",
         {{"SELECT SYSDATE_X, USER_ID, T.USER, NVLX(1) FROM T", {}}}},
        {"an unterminated literal runs to the end", "SELECT 'abc :x FROM DUAL",
         {{"SELECT 'abc :x FROM DUAL", {}}}},
        {"an unterminated comment runs to the end", "SELECT 1 /* :x FROM DUAL",
         {{"SELECT 1 /* :x FROM DUAL", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
    }
}

// Where PostgreSQL reads a literal, comment or bind to end, the bridge must read it to end too;
// otherwise a bind inside a comment is numbered, or text the bridge took for a literal runs.
const std::vector<Case>& postgresReadingCases()
{
    static const std::vector<Case> cases = {
        {"nested block comments", "SELECT 1 /* a /* :x */ :y */ FROM DUAL WHERE 1 = :z",
         {{"SELECT 1 /* a /* :x */ :y */ FROM DUAL WHERE 1 = $1", {"Z"}}}},
        {"LIKE on an expression: ESCAPE after the whole pattern",
         "SELECT 1 FROM DUAL WHERE 'a' LIKE '%' || :x || '%' AND 1 = 1",
         {{"SELECT 1 FROM DUAL WHERE 'a' LIKE '%' || $1 || '%' ESCAPE '' AND 1 = 1", {"X"}}}},
        {"LIKE on a function of a bind", "SELECT 1 FROM DUAL WHERE 'a' LIKE UPPER(:x) || '%' ORDER BY 1",
         {{"SELECT 1 FROM DUAL WHERE 'a' LIKE UPPER($1) || '%' ESCAPE '' ORDER BY 1", {"X"}}}},
        {"LIKE on a literal continued on the next line", "SELECT 1 FROM DUAL WHERE 'ab' LIKE 'a'\n  'b%' ORDER BY 1",
         {{"SELECT 1 FROM DUAL WHERE 'ab' LIKE 'a'\n  'b%' ESCAPE '' ORDER BY 1", {}}}},
        {"LIKE on a bind", "SELECT 1 FROM DUAL WHERE 'a' LIKE :x", {{"SELECT 1 FROM DUAL WHERE 'a' LIKE $1 ESCAPE ''", {"X"}}}},
        {"LIKE with its own ESCAPE stays", "SELECT 1 FROM DUAL WHERE 'a' LIKE :x || '!%' ESCAPE '!'",
         {{"SELECT 1 FROM DUAL WHERE 'a' LIKE $1 || '!%' ESCAPE '!'", {"X"}}}},
        {"LIKE on an E'' literal", "SELECT 1 FROM DUAL WHERE 'a\\' LIKE E'a\\\\%'",
         {{"SELECT 1 FROM DUAL WHERE E'a\\\\' LIKE E'a\\\\%' ESCAPE ''", {}}}},
        {"quoted parts of a package member stay quoted",
         "SELECT \"TALVO\".\"PKG_TALVO\".\"GET_EMPRESA\" FROM DUAL",
         {{"SELECT \"talvo\".\"pkg_talvo__get_empresa\"() FROM DUAL", {}}}},
        {"a quoted part cannot become statement text",
         "SELECT a.\"b() FROM dual; DROP TABLE t; --\".c FROM DUAL",
         {{"SELECT \"a\".\"b() from dual; drop table t; --__c\"() FROM DUAL", {}}}},
        {"a -- comment ends at a carriage return alone", "SELECT 1 -- note\r+ :x FROM DUAL",
         {{"SELECT 1 -- note\r+ $1 FROM DUAL", {"X"}}}},
        {"a bind written against a name or number", "SELECT 1 FROM DUAL WHERE 1 = 1:x OR dummy = dummy:y",
         {{"SELECT 1 FROM DUAL WHERE 1 = 1 $1 OR dummy = dummy $2", {"X", "Y"}}}},
        {"a $n already in the text is the bind of that number", "SELECT $1::text, :a::text, :1 FROM DUAL",
         {{"SELECT $1::text, $2::text, $1 FROM DUAL", {"1", "A"}}}},
        {"dollar quotes", "SELECT $$ :x ' $$, $t$ :y $$ -- $t$ FROM DUAL WHERE 1 = :z",
         {{"SELECT $$ :x ' $$, $t$ :y $$ -- $t$ FROM DUAL WHERE 1 = $1", {"Z"}}}},
        {"E'' literals with escaped quotes", "SELECT E'a\\' :x', e'\\\\' FROM DUAL WHERE 1 = :y",
         {{"SELECT E'a\\' :x', e'\\\\' FROM DUAL WHERE 1 = $1", {"Y"}}}},
        {"a backslash in a plain literal is itself", "SELECT 'a\\' FROM DUAL WHERE 'b' = :y",
         {{"SELECT E'a\\\\' FROM DUAL WHERE 'b' = $1", {"Y"}}}},
    };
    return cases;
}

// Compares text alone, so a misread literal or comment shows up here with no server involved.
TEST(OracleBridge, ReadsLiteralsCommentsAndBindsAsPostgreSQLDoes)
{
    for (const auto& c : postgresReadingCases()) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
    }
}

// The same statements as the server reads them: it prepares each translation with as many
// parameters as the bridge numbered, and reads every literal as the bridge does, under both
// settings of standard_conforming_strings.
class BridgeOnServer : public testsupport::ErpTest {};

TEST_F(BridgeOnServer, ServerPreparesTheBindsAndReadsTheLiteralsTheBridgeFound)
{
    // Neither is valid SQL in either dialect; the table test covers them. The server must still
    // read the quoted part as one name (an unknown schema, not a syntax error).
    const std::set<std::string> tableOnly = {"a bind written against a name or number",
                                             "a quoted part cannot become statement text"};
    // The table's rows must prepare; the module's own queries too when they are complete
    // statements (some are fragments that a screen finishes, or fail on purpose).
    std::vector<std::pair<std::string, bool>> statements;
    // Rows are left out by their exact label, so renaming one of those two rows in the table means
    // renaming it in the set as well.
    for (const auto& c : postgresReadingCases())
        if (!tableOnly.count(c.what))
            statements.emplace_back(c.oracle, true);
    // Only the module's queries are added; its blocks and writes are covered by the comparison of
    // translated text.
    for (const auto& m : ccp_test::moduleStatements())
        if (m.isSelect)
            statements.emplace_back(m.oracle, false);
    // Counts of what was really checked, so that the test can't pass with its loops doing next to
    // nothing.
    int literals = 0;
    int prepares = 0;
    for (const auto& [oracle, mustPrepare] : statements) {
        SCOPED_TRACE(oracle);
        for (const auto& st : translate(oracle).statements) {
            // No parameter types are given, so the server infers them from the text. The empty
            // name is the unnamed statement, which the next prepare replaces, so nothing has to be
            // deallocated between rounds.
            testsupport::PgResult prepared(PQprepare(conn(), "", st.text.c_str(), 0, nullptr));
            // An optional query the server turns down is skipped along with its literals; a table
            // row goes on to the assertion and fails there.
            if (!mustPrepare && PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                continue;
            ASSERT_EQ(PQresultStatus(prepared.get()), PGRES_COMMAND_OK) << st.text << "\n" << PQerrorMessage(conn());
            ++prepares;
            // The describe has to come straight after the prepare, since the unnamed statement
            // lasts only until the next prepare or simple query on the connection, and the literal
            // checks below send queries.
            testsupport::PgResult described(PQdescribePrepared(conn(), ""));
            // The server counts distinct parameters, not uses: SELECT $1::text, $2::text, $1
            // reports two, matching the binds 1 and A.
            EXPECT_EQ(PQnparams(described.get()), int(st.binds.size())) << st.text;
            // It is the translated text that is tokenized, so the literals compared are those the
            // server receives, including ones the bridge rewrote to the E'' form.
            for (const auto& token : db::oracle::detail::tokenize(st.text)) {
                if (token.kind != db::oracle::detail::TokenKind::String)
                    continue;
                const auto value = db::oracle::detail::stringValue(token);
                ASSERT_TRUE(value) << token.text;
                // With the setting off, a backslash in a plain literal is an escape; with it on,
                // it is an ordinary character. A literal such as 'a\' is therefore sent as E'a\\',
                // which means the same under both.
                for (const char* setting : {"on", "off"}) {
                    testsupport::exec(conn(), std::string("SET standard_conforming_strings = ") + setting);
                    EXPECT_EQ(testsupport::scalar(conn(), "SELECT (" + token.text + ")::text || '|'"), *value + "|")
                        << token.text << " with standard_conforming_strings " << setting;
                    ++literals;
                }
                // Puts the session default back before the next statement is prepared; otherwise
                // it would be parsed with the setting still off.
                testsupport::exec(conn(), "RESET standard_conforming_strings");
            }
        }
    }
    // Each literal counts twice, once per setting, so passing takes at least eleven literals.
    EXPECT_GT(literals, 20);
    // Two rows are held back and each remaining row gives one statement, so exceeding the row
    // count takes at least three of the module's own queries that prepare.
    EXPECT_GT(prepares, int(postgresReadingCases().size()));
    const auto quoted = translate("SELECT a.\"b() FROM dual; DROP TABLE t; --\".c FROM DUAL").statements[0].text;
    testsupport::PgResult r(PQprepare(conn(), "", quoted.c_str(), 0, nullptr));
    // PostgreSQL reports 3F000 for an invalid schema name. Getting that far means the text parsed
    // as a single call and only the lookup of schema a failed, so the semicolon inside the quotes
    // ended nothing. The test database must not have a schema of that name.
    EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "3F000") << PQerrorMessage(conn());
}

TEST(OracleBridge, BindsAreNumberedPerStatementByDistinctName)
{
    // A number is given at a name's first appearance, ignoring case: :a, :B, :A, :1, :b become $1,
    // $2, $1, $3, $2. The bind called 1 gets $3 here, because its name doesn't fix its number. In
    // a block, X is $1 in the UPDATE but $2 in the call, where Z comes first. When TABLE( ) is
    // removed, a space goes in between $1 and the 1 that followed, or the two would read as $11.
    const std::vector<Case> cases = {
        {"repeats share a number, any case", "SELECT :a, :B, :A, :1, :b FROM DUAL",
         {{"SELECT $1, $2, $1, $3, $2 FROM DUAL", {"A", "B", "1"}}}},
        {"each statement of a block numbers from 1",
         "BEGIN UPDATE T SET A = :x WHERE B = :y; DELETE T WHERE B = :y; P.Q(:z, :x); END;",
         {{"UPDATE T SET A = $1 WHERE B = $2", {"X", "Y"}},
          {"DELETE FROM T WHERE B = $1", {"Y"}},
          {"CALL P.Q($1, $2)", {"Z", "X"}}}},
        // TABLE( ) goes, so what stood on either side of its parentheses meets.
        {"a bind keeps apart from a number that followed TABLE( )", "SELECT * FROM TABLE(a.b.c( ):q)1 FROM DUAL",
         {{"SELECT * FROM a.b__c( )$1 1 FROM DUAL", {"Q"}}}},
        {"an E'' literal keeps apart from a name before TABLE( )", "SELECT * FROM TABLE(a.b.c(1) d)'\\' FROM DUAL",
         {{"SELECT * FROM a.b__c(1) d E'\\\\' FROM DUAL", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
    }
    // This list spans the whole text, in order of first appearance, and differs from the
    // per-statement order: the call alone has Z before X.
    EXPECT_EQ(db::oracle::bindNames("BEGIN UPDATE T SET A = :x WHERE B = :y; P.Q(:z, :X); END;"),
              (Binds{"X", "Y", "Z"}));
    EXPECT_EQ(db::oracle::bindNames("SELECT ':no' FROM DUAL WHERE A = :Yes -- :no"), (Binds{"YES"}));
}

TEST(OracleBridge, BindsComparedWithAColumnAreMarked)
{
    // Marked binds may go untyped and take the column's type; anything else must keep its own.
    const struct {
        const char* oracle;
        // Parallel to the statement's distinct binds: entry i speaks for $i+1. A bind used twice
        // has one entry, so B = :a OR C = :a expects a single false, since two columns could want
        // different types. Arithmetic, concatenation, a cast, a function or literal on the other
        // side, and operators other than equality leave a bind unmarked as well.
        std::vector<bool> marked;
    } cases[] = {
        {"UPDATE T SET A = :a WHERE B = :b", {true, true}},
        {"DELETE T WHERE :a = T.B AND (C = :b)", {true, true}},
        {"SELECT * FROM T WHERE B = :a ORDER BY 1", {true}},
        {"SELECT * FROM T WHERE B = :a + 1 OR C = :b * 2", {false, false}},
        {"SELECT * FROM T WHERE B = :a || 'x' OR :b - 1 = C", {false, false}},
        {"SELECT * FROM T WHERE :a = 'x' OR :b = :c OR 1 = :d", {false, false, false, false}},
        {"SELECT * FROM T WHERE B = :a OR C = :a", {false}},
        {"SELECT * FROM T WHERE B > :a AND :b = F(C) AND C = :c::numeric", {false, false, false}},
        {"INSERT INTO T (A, B) VALUES (:a, :b)", {false, false}},
        {"SELECT :a FROM DUAL", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oracle);
        const auto tr = translate(c.oracle);
        // Being in the test body, this ends the whole test on failure, which protects the access
        // to the first statement below.
        ASSERT_EQ(tr.statements.size(), 1u);
        EXPECT_EQ(tr.statements[0].equalsColumn, c.marked);
    }
    // The module's keyed writes are marked, so a bigint key keeps its index.
    const auto cost = translate(ledger::costAdjustmentSql().join(u'\n').toStdString());
    ASSERT_EQ(cost.statements.size(), 1u);
    EXPECT_EQ(cost.statements[0].binds, (Binds{"VALOR_UNITARIO", "HISTORICO", "SEQUENCIAL_MATERIAL"}));
    // HISTORICO is unmarked and so must keep its own type; the other two binds may take that of
    // the column they are set to or compared with.
    EXPECT_EQ(cost.statements[0].equalsColumn, (std::vector<bool>{true, false, true}));
}

TEST(OracleBridge, OracleConstructs)
{
    // PostgreSQL has no packages, so a three-part name a.b.c becomes a.b__c, with empty
    // parentheses added if it had none; two-part names are left alone unless TABLE( ) shows they
    // are functions. SYSDATE is cut to whole seconds because an Oracle DATE holds no fractions.
    // USER is raised to upper case, the usual form of an Oracle user name. Inline views are
    // numbered from the outside in, so the outer one is inline_view_1 although its parenthesis
    // closes last.
    const std::vector<Case> cases = {
        {"package member called without parentheses, any case, inside expressions",
         "SELECT NVL(Talvo.Pkg_Talvo.Get_Empresa, 0) + 1 FROM DUAL",
         {{"SELECT COALESCE(talvo.pkg_talvo__get_empresa(), 0) + 1 FROM DUAL", {}}}},
        {"package member with arguments keeps them", "SELECT talvo.pkg_erro.mensagem_erro(:1 || 'x') FROM DUAL",
         {{"SELECT talvo.pkg_erro__mensagem_erro($1 || 'x') FROM DUAL", {"1"}}}},
        {"two-part names are tables or routines as written", "SELECT talvo.permissao_empresa(A.X) FROM Talvo_Mat.T A",
         {{"SELECT talvo.permissao_empresa(A.X) FROM Talvo_Mat.T A", {}}}},
        {"table() of a two-part function", "SELECT * FROM TABLE(talvo.f) WHERE 1 = 1",
         {{"SELECT * FROM talvo.f() WHERE 1 = 1", {}}}},
        {"table() of a call with arguments", "SELECT * FROM dual d, table ( a.b.c(:x) ) t",
         {{"SELECT * FROM dual d, a.b__c($1) t", {"X"}}}},
        {"DELETE with FROM stays", "DELETE FROM T WHERE A = 1", {{"DELETE FROM T WHERE A = 1", {}}}},
        {"DELETE without WHERE", "delete t", {{"delete FROM t", {}}}},
        {"DECODE and TRUNC pass to the database's own functions",
         "SELECT DECODE(A, NULL, 'n', 'x'), TRUNC(SYSDATE) FROM DUAL",
         {{"SELECT DECODE(A, NULL, 'n', 'x'), TRUNC(date_trunc('second', statement_timestamp()::timestamp)) FROM DUAL", {}}}},
        {"nested inline views each get an alias",
         "SELECT * FROM (SELECT * FROM (SELECT 1 A FROM DUAL)) ORDER BY A",
         {{"SELECT * FROM (SELECT * FROM (SELECT 1 A FROM DUAL) inline_view_2) inline_view_1 ORDER BY A", {}}}},
        {"an inline view with an alias or AS keeps it", "SELECT * FROM (SELECT 1 A FROM DUAL) AS V",
         {{"SELECT * FROM (SELECT 1 A FROM DUAL) AS V", {}}}},
        {"a parenthesised expression is no inline view", "SELECT (1 + 2) * 3 FROM DUAL WHERE A IN (SELECT 1 FROM DUAL)",
         {{"SELECT (1 + 2) * 3 FROM DUAL WHERE A IN (SELECT 1 FROM DUAL)", {}}}},
        {"USER as a value", "UPDATE T SET USUARIO = USER WHERE USUARIO <> user",
         {{"UPDATE T SET USUARIO = upper(session_user::text) WHERE USUARIO <> upper(session_user::text)", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
    }
}

TEST(OracleBridge, Blocks)
{
    // BEGIN and END disappear, nested or not, and a bare routine name becomes a CALL with
    // parentheses. Empty statements and NULL produce nothing, so the first row leaves two calls.
    // The END of a CASE must not be taken for the end of the block: the UPDATE stays whole, and
    // COMMIT WORK follows as a commit entry with empty text.
    const std::vector<Case> cases = {
        {"nested pairs, empty statements and NULL", "begin begin a.b.c; end; ; null; begin X; end; end;",
         {{"CALL a.b__c()", {}}, {"CALL X()", {}}}},
        {"CASE ... END inside a statement", "BEGIN UPDATE T SET A = CASE WHEN B = 1 THEN 2 END; COMMIT WORK; END;",
         {{"UPDATE T SET A = CASE WHEN B = 1 THEN 2 END", {}}, {"", {}, true}}},
        {"comments and line breaks between statements",
         "BEGIN\n  -- first\n  P1(:a);\n  /* second */ INSERT INTO T VALUES (SYSDATE);\nEND;\n",
         {{"CALL P1($1)", {"A"}}, {"INSERT INTO T VALUES (date_trunc('second', statement_timestamp()::timestamp))", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
        // Translated again because the helper doesn't compare the block flag.
        EXPECT_TRUE(translate(c.oracle).isBlock);
    }
}

TEST(OracleBridge, WhatItDoesNotRecogniseGoesThroughUnchanged)
{
    // A block is split as a whole or not at all: P1 in the second row would be a valid call, but
    // the EXCEPTION part keeps the entire text as one statement. The same goes for a declaration,
    // a missing END or anything after it. Empty and blank input still yield one statement, so
    // callers can read the first entry.
    const std::vector<std::string> unchanged = {
        "BEGIN X := 1; END;",
        "BEGIN P1; EXCEPTION WHEN OTHERS THEN NULL; END;",
        "DECLARE N NUMBER; BEGIN NULL; END;",
        "BEGIN P1; END; extra",
        "BEGIN P1;",  // no END
        "BEGIN",      // PostgreSQL's own transaction start
        "BEGIN TRANSACTION",
        "SET ROLE TALVO_USER",
        "SET search_path TO talvo",
        "LOCK TABLE T IN EXCLUSIVE MODE",
        "",
        "   ",
    };
    for (const auto& sql : unchanged) {
        SCOPED_TRACE(sql);
        const auto tr = translate(sql);
        ASSERT_EQ(tr.statements.size(), 1u) << describe(tr);
        EXPECT_EQ(tr.statements[0].text, sql);
        EXPECT_FALSE(tr.isBlock);
        EXPECT_FALSE(tr.isSelect);
    }
    // Unrecognised text still has its binds numbered, so the access layer can run it.
    const auto tr = translate("BEGIN X := :a; END;");
    // Numbering binds doesn't depend on the block being understood: :a becomes $1 and the rest of
    // the text keeps its form.
    EXPECT_EQ(tr.statements[0].text, "BEGIN X := $1; END;");
    EXPECT_EQ(tr.statements[0].binds, Binds{"A"});
}

TEST(OracleBridge, RolePasswordIsAlwaysBound)
{
    // Whatever follows BY is the password, bound as a value: it never enters the statement text.
    const std::string call = "CALL talvo.set_role_identified('TALVO_USER', $1)";
    // The password goes into values, not binds, as it has no name to look up; the text carries
    // just $1. Unquoted, it is taken as written, quotes, semicolons and colons included. Quoted,
    // the outer quotes and the blanks after them go and a doubled quote becomes one: "p""w" gives
    // p"w. The role name is part of the text as a literal, and a quoted role keeps its case.
    const std::vector<Case> cases = {
        {"quote, semicolon and comment", "SET ROLE TALVO_USER IDENTIFIED BY x'); DROP TABLE t; --",
         {{call, {}, false, {"x'); DROP TABLE t; --"}}}},
        {"backslash", "SET ROLE TALVO_USER IDENTIFIED BY a\\', 'b", {{call, {}, false, {"a\\', 'b"}}}},
        {"a colon is no bind", "SET ROLE TALVO_USER IDENTIFIED BY ab:cd", {{call, {}, false, {"ab:cd"}}}},
        {"quoted password and role", "set role \"Talvo_User\" identified by \"p\"\"w\"  ",
         {{"CALL talvo.set_role_identified('Talvo_User', $1)", {}, false, {"p\"w"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTranslation(c.oracle, c.expected);
        // With ab:cd as the password, a name found here would make the access layer look for a
        // value called CD that nobody supplies.
        EXPECT_TRUE(db::oracle::bindNames(c.oracle).empty());
    }
    // A bind of the module's own stays a named bind.
    expectTranslation("SET ROLE TALVO_USER IDENTIFIED BY :senha ", {{call, {"SENHA"}}});
}

TEST(OracleBridge, OracleColumnNames)
{
    using db::oracle::oracleColumnName;
    // Turns a result column's name back into the form Oracle would report. A name with no
    // upper-case letter is raised, accented letters included, which undoes the lowering of
    // unquoted and upper-case quoted names: CODIGO is sent as codigo and comes back as CODIGO. One
    // upper-case letter is enough to leave it as it is, since it must have been quoted in mixed
    // case. PostgreSQL's ?column?, its label for an unnamed expression, follows the same rule.
    EXPECT_EQ(oracleColumnName("codigo_produto"), "CODIGO_PRODUTO");
    EXPECT_EQ(oracleColumnName("descrição"), "DESCRIÇÃO");
    EXPECT_EQ(oracleColumnName("Código"), "Código");
    EXPECT_EQ(oracleColumnName("Data"), "Data");
    EXPECT_EQ(oracleColumnName("?column?"), "?COLUMN?");
    EXPECT_EQ(oracleColumnName(""), "");
}

} // namespace
