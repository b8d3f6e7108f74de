// Clause markers: finding marker lines and splitting a statement around its condition section.

#include "db/ClauseMarkers.h"

#include <gtest/gtest.h>

using db::kOrderByMarker;
using db::kWhereMarker;

namespace {

// As QString the markers can be joined with other text, so a case can put one in the middle of a
// line, as in O + " " + sel.
const QString W = kWhereMarker;
const QString O = kOrderByMarker;

// The expected value is a zero-based line index, and 0 also means "not found", so a marker on the
// first line counts as missing.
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
        EXPECT_EQ(db::LinhaMarcador(c.lines, c.marker), c.expected) << c.name;
}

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
        const db::ConditionSplit split = db::TrocaCondicao(c.lines);
        EXPECT_EQ(split.head, c.head) << c.name;
        EXPECT_EQ(split.tail, c.tail) << c.name;
    }
}

// Case and accents stay as given; only an inner quote changes, so a"b becomes "a""b" and cannot
// end the identifier early.
TEST(QuotedIdentifier, DoublesInnerDoubleQuotes)
{
    EXPECT_EQ(db::quotedIdentifier("CODIGO_PRODUTO"), "\"CODIGO_PRODUTO\"");
    EXPECT_EQ(db::quotedIdentifier("Código"), "\"Código\"");
    EXPECT_EQ(db::quotedIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
