// TrocaOrdenacao: replacing the order section of a real query's statement.

#include "FrameworkFixture.h"

#include "db/ClauseMarkers.h"
#include "db/DatabaseError.h"
#include "framework/TrocaOrdenacao.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using db::kOrderByMarker;
using db::kWhereMarker;

namespace {

// QString copies, so the markers can be joined with literals and listed as statement lines.
const QString W = kWhereMarker;
const QString O = kOrderByMarker;

// TrocaOrdenacao against the reference database: products of the small fixture (90001 Picanha,
// 90002 Costela, 90003 Sebo) from a view that takes a parameter.
class TrocaOrdenacaoTest : public fwtest::DbTest {
protected:
    // The parameter sits inside the subselect, so conditions and an order section can follow the
    // alias v as separate lines.
    const QString head = QStringLiteral(
        "SELECT * FROM (SELECT codigo_produto, descricao FROM talvo_ven.produto WHERE codigo_produto >= :minimo) v");

    // Binds a minimum of 90000, below all three fixture codes, so only a test's own condition can
    // drop rows. The query is not opened here; the tests expect TrocaOrdenacao to do that.
    std::unique_ptr<db::Query> products(const QStringList& sql)
    {
        auto q = query(sql);
        q->paramByName(QStringLiteral("minimo")).setAsFloat(90000);
        return q;
    }
};

struct OrderCase {
    const char* name;
    QStringList lines;        // after the head line
    QString orderBy;
    QStringList expected;     // after the head line
    QStringList codes;        // rows in order
};

TEST_F(TrocaOrdenacaoTest, ReplacesTheOrderSectionAndReopens)
{
    const QString byName = QStringLiteral("ORDER BY \"DESCRICAO\"");
    const QString byCodeDesc = QStringLiteral("ORDER BY \"CODIGO_PRODUTO\" DESC");
    // By description the rows run Costela, Picanha, Sebo, hence 90002, 90001, 90003. Where the
    // condition excludes 90003, descending codes leave 90002, 90001. With two ORDER BY markers,
    // the earlier line and the WHERE marker after it must survive.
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
        // An assertion that ends the test, because the rows below can only be read from an open
        // query.
        ASSERT_TRUE(q->isActive()) << c.name;
        EXPECT_EQ(fwtest::columnTexts(*q, "CODIGO_PRODUTO"), c.codes) << c.name;
        // The value bound before the text changed must still be there afterwards.
        EXPECT_EQ(q->paramByName("minimo").value().toDouble(), 90000) << c.name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
    }
}

// The marker shares its line with the SELECT, so a search for a whole line equal to it would miss
// it and append a second one.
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
    // The starting text also has a line beginning with ORDER BY, so any section left behind would
    // raise the count to 2.
    EXPECT_EQ(q->sql().filter(QRegularExpression("^ORDER BY ")).size(), 1);
    EXPECT_EQ(q->sql().last(), "ORDER BY \"CODIGO_PRODUTO\" DESC");
    // 90003 comes first only under the second sort; by description it would be 90002.
    EXPECT_EQ(fwtest::columnTexts(*q, "CODIGO_PRODUTO").first(), "90003");
}

// Without markers the old ORDER BY is not recognised: both markers and the new order go after it,
// and the database rejects the two ORDER BY clauses. The changed text is not rolled back.
TEST_F(TrocaOrdenacaoTest, UnmarkedOrderByFailsWithTheNewTextInPlace)
{
    auto q = products({head, "ORDER BY codigo_produto"});
    EXPECT_THROW(framework::TrocaOrdenacao(*q, "ORDER BY \"DESCRICAO\""), db::DatabaseError);
    EXPECT_EQ(q->sql(), (QStringList{head, "ORDER BY codigo_produto", W, O, "ORDER BY \"DESCRICAO\""}));
    EXPECT_FALSE(q->isActive());
    // The cursor override must be gone on the exception path too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
