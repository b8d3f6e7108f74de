// Clause markers: finding marker lines, splitting a statement around its condition section,
// and replacing its order section on a real query.

#include "FrameworkFixture.h"

#include "db/DatabaseError.h"
#include "framework/ClauseMarkers.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using framework::kOrderByMarker;
using framework::kWhereMarker;

namespace {

// The tables build inputs and expectations from these constants, so both follow a change of the
// marker text. The near-miss cases below spell their text out and would need changing by hand.
const QString W = kWhereMarker;
const QString O = kOrderByMarker;

// The expected value is a zero-based line index, with 0 also standing for "not found".
struct MarkerCase {
    const char* name;
    QStringList lines;
    QString marker;
    int expected;
};

TEST(LinhaMarcador, FindsTheLastLineHoldingTheExactMarker)
{
    const MarkerCase cases[] = {
        {"no marker", {"select 1", "from dual"}, W, 0},
        {"marker on line 0 means missing", {W + " select 1", "from dual"}, W, 0},
        {"plain marker line", {"select 1", "from dual", W}, W, 2},
        {"last of two", {"select 1", O, "x", O, "order by 1"}, O, 3},
        {"shares the line with other text", {"select 1", "  and x = 1 " + W + " -- note"}, W, 1},
        {"case matters", {"select 1", "/* clausula where */"}, W, 0},
        {"inner blanks matter", {"select 1", "/*  Clausula WHERE */"}, W, 0},
        {"the other marker does not count", {"select 1", O}, W, 0},
        {"empty statement", {}, W, 0},
    };
    for (const MarkerCase& c : cases)
        EXPECT_EQ(framework::LinhaMarcador(c.lines, c.marker), c.expected) << c.name;
}

// The head is what stays before the condition section, and the tail starts at the order marker.
// The section between them is in neither list, so a caller can put a new one there.
struct SplitCase {
    const char* name;
    QStringList lines;
    QStringList head;
    QStringList tail;
};

TEST(TrocaCondicao, SplitsAroundTheConditionSection)
{
    const QString sel = QStringLiteral("select * from t");
    const SplitCase cases[] = {
        {"marked statement", {sel, W, "WHERE ", "  \"A\" = 1", O, "ORDER BY a"}, {sel}, {O, "ORDER BY a"}},
        {"markers with no sections", {sel, W, O}, {sel}, {O}},
        {"no WHERE marker keeps every line before the order section",
         {sel, "where x = 1", O, "ORDER BY a"}, {sel, "where x = 1"}, {O, "ORDER BY a"}},
        {"no ORDER BY marker", {sel, W, "WHERE ", "  \"A\" = 1"}, {sel}, {}},
        {"no markers", {sel, "order by a"}, {sel, "order by a"}, {}},
        {"two ORDER BY markers: the last one is used", {sel, "-- " + O, W, "WHERE ", "  x", O, "ORDER BY a"},
         {sel, "-- " + O}, {O, "ORDER BY a"}},
        {"ORDER BY marker on line 0 is no marker", {O + " " + sel, W, "WHERE ", "  x"}, {O + " " + sel}, {}},
        {"WHERE marker after the ORDER BY marker deletes nothing", {sel, O, "ORDER BY a", W},
         {sel}, {O, "ORDER BY a", W}},
        {"marker lines with other text move whole", {sel, "/*x*/ " + W + " and", "WHERE ", "1=1 " + O + " y"},
         {sel}, {"1=1 " + O + " y"}},
    };
    for (const SplitCase& c : cases) {
        const framework::ConditionSplit split = framework::TrocaCondicao(c.lines);
        EXPECT_EQ(split.head, c.head) << c.name;
        EXPECT_EQ(split.tail, c.tail) << c.name;
    }
}

// Letter case and accents pass through unchanged, which matters because a quoted SQL name is
// matched exactly. An inner quote is doubled so that it does not end the name.
TEST(QuotedIdentifier, DoublesInnerDoubleQuotes)
{
    EXPECT_EQ(framework::quotedIdentifier("CODIGO_PRODUTO"), "\"CODIGO_PRODUTO\"");
    EXPECT_EQ(framework::quotedIdentifier("Código"), "\"Código\"");
    EXPECT_EQ(framework::quotedIdentifier("a\"b"), "\"a\"\"b\"");
}

// TrocaOrdenacao against the reference database: products of the small fixture (90001 Picanha,
// 90002 Costela, 90003 Sebo) from a view that takes a parameter.
class TrocaOrdenacaoTest : public fwtest::DbTest {
protected:
    const QString head = QStringLiteral(
        "SELECT * FROM (SELECT codigo_produto, descricao FROM talvo_ven.produto WHERE codigo_produto >= :minimo) v");

    // The parameter gets its value before the sort reopens the query. The limit of 90000 lets in
    // all three fixture products.
    std::unique_ptr<db::Query> products(const QStringList& sql)
    {
        auto q = query(sql);
        q->paramByName(QStringLiteral("minimo")).setAsFloat(90000);
        return q;
    }
};

// Both line lists leave out the head line, which the loop puts in front of each.
struct OrderCase {
    const char* name;
    QStringList lines;        // after the head line
    QString orderBy;
    QStringList expected;     // after the head line
    QStringList codes;        // rows in order
};

// Costela, Picanha, Sebo is the order by name, giving 90002, 90001, 90003. That differs from the
// code order in both directions, so the row check cannot pass on a query that kept its old order.
TEST_F(TrocaOrdenacaoTest, ReplacesTheOrderSectionAndReopens)
{
    const QString byName = QStringLiteral("ORDER BY \"DESCRICAO\"");
    const QString byCodeDesc = QStringLiteral("ORDER BY \"CODIGO_PRODUTO\" DESC");
    const OrderCase cases[] = {
        {"marked statement", {W, O, "ORDER BY codigo_produto"}, byName, {W, O, byName}, {"90002", "90001", "90003"}},
        {"condition section stays", {W, "WHERE ", "  \"CODIGO_PRODUTO\" <> 90003", O, "ORDER BY codigo_produto"},
         byCodeDesc, {W, "WHERE ", "  \"CODIGO_PRODUTO\" <> 90003", O, byCodeDesc}, {"90002", "90001"}},
        {"no markers: both are appended", {}, byName, {W, O, byName}, {"90002", "90001", "90003"}},
        {"no ORDER BY marker", {W}, byCodeDesc, {W, O, byCodeDesc}, {"90003", "90002", "90001"}},
        {"two ORDER BY markers: from the last one on", {"-- " + O, W, O, "ORDER BY 1"}, byName,
         {"-- " + O, W, O, byName}, {"90002", "90001", "90003"}},
    };
    for (const OrderCase& c : cases) {
        auto q = products(QStringList{head} + c.lines);
        framework::TrocaOrdenacao(*q, c.orderBy);
        EXPECT_EQ(q->sql(), QStringList{head} + c.expected) << c.name;
        // The rows can be read only from an open query, so a case that failed to reopen stops
        // here.
        ASSERT_TRUE(q->isActive()) << c.name;
        EXPECT_EQ(fwtest::columnTexts(*q, "CODIGO_PRODUTO"), c.codes) << c.name;
        // Replacing the statement text must not lose the parameter value, or the reopened query
        // would run without its limit.
        EXPECT_EQ(q->paramByName("minimo").value().toDouble(), 90000) << c.name;
        // No override cursor may remain: one left set would stay on screen for the whole
        // application.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
    }
}

TEST_F(TrocaOrdenacaoTest, WhereMarkerOnTheFirstLineCountsForTheTextSearch)
{
    auto q = products({W + " " + head, O, "ORDER BY 1"});
    framework::TrocaOrdenacao(*q, "ORDER BY \"DESCRICAO\"");
    EXPECT_EQ(q->sql(), (QStringList{W + " " + head, O, "ORDER BY \"DESCRICAO\""}));
    EXPECT_TRUE(q->isActive());
}

TEST_F(TrocaOrdenacaoTest, SortingTwiceLeavesExactlyOneOrderSection)
{
    auto q = products({head, W, O, "ORDER BY codigo_produto"});
    framework::TrocaOrdenacao(*q, "ORDER BY \"DESCRICAO\"");
    framework::TrocaOrdenacao(*q, "ORDER BY \"CODIGO_PRODUTO\" DESC");
    // The second sort must find the section written by the first. If it appended instead, two
    // lines would start with ORDER BY and the database would refuse the statement.
    EXPECT_EQ(q->sql().filter(QRegularExpression("^ORDER BY ")).size(), 1);
    EXPECT_EQ(q->sql().last(), "ORDER BY \"CODIGO_PRODUTO\" DESC");
    EXPECT_EQ(fwtest::columnTexts(*q, "CODIGO_PRODUTO").first(), "90003");
}

// An ORDER BY without a marker is not recognised as the order section, so both markers and the new
// clause go after it. The statement then has two ORDER BY clauses and fails to open. The new text
// stays in the query, which is closed, and the cursor is restored even on this path.
TEST_F(TrocaOrdenacaoTest, UnmarkedOrderByFailsWithTheNewTextInPlace)
{
    auto q = products({head, "ORDER BY codigo_produto"});
    EXPECT_THROW(framework::TrocaOrdenacao(*q, "ORDER BY \"DESCRICAO\""), db::DatabaseError);
    EXPECT_EQ(q->sql(), (QStringList{head, "ORDER BY codigo_produto", W, O, "ORDER BY \"DESCRICAO\""}));
    EXPECT_FALSE(q->isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
