// The two earlier lookup generations: argument-driven without auto-accept, and the oldest,
// whose search fills a bind parameter and whose title sort rewrites the statement text.

#include "LookupFixture.h"

#include "lookup/LookupSearch.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "ui/grid/DataGrid.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <stdexcept>

using lookuptest::child;
using lookuptest::columnTexts;
using lookuptest::whenShown;

namespace {

// Drives both dialogs by key presses and mouse clicks against the fixture's database, then checks
// the statement text, the rows shown, the focus and what Open returns. The lambda given to
// whenShown is registered first and runs inside the modal loop of the Open call written below it,
// so each block of steps belongs to the next Open. Every such lambda ends with Enter or Esc in the
// grid, which closes the dialog and lets Open return. The last test needs neither dialog nor
// database and calls the statement helpers directly.
const QString kProdutos = QStringLiteral(
    "SELECT CODIGO_PRODUTO \"Código\", DESCRICAO \"Produto\" FROM TALVO_VEN.PRODUTO ORDER BY DESCRICAO");

class EarlierLookupsTest : public lookuptest::LookupTest {
protected:
    // Counts straight from the table, past the dialog's own query, so a test has an independent
    // figure to compare with. The condition is pasted into the statement as it stands, and the
    // default "true" counts every product.
    int productCount(const std::string& where = "true")
    {
        return std::stoi(scalar("SELECT count(*) FROM talvo_ven.produto WHERE " + where));
    }
};

TEST_F(EarlierLookupsTest, PesquisaGlobal2NeverAcceptsByItself)
{
    TF_PesquisaGlobal2 dialog;
    auto* grid = child<ui::DataGrid>(&dialog, "DBGrid1");
    auto& query = *child<db::Query>(&dialog, "Query");
    whenShown(&dialog, [&] {
        // The wrapped statement has five lines, the last one for the order. Searching and sorting
        // change lines in place, which is why last() can be checked after the title click.
        EXPECT_EQ(query.sql().size(), 5);
        // Operator 1 of this generation is "Contendo".
        EXPECT_EQ(child<QComboBox>(&dialog, "ComboBox2")->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(&dialog, "Word_Search"));
        child<QLineEdit>(&dialog, "Word_Search")->setText(QStringLiteral("fatiada"));
        // Enter in any control of the search panel searches and moves to the grid.
        QTest::keyClick(child<QComboBox>(&dialog, "ComboBox1"), Qt::Key_Return);
        // The search leaves exactly one row, the case in which a self-accepting lookup would
        // close. Here the dialog must stay open until Enter is pressed in the grid.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(columnTexts(query, QStringLiteral("Código")), QStringList{QStringLiteral("10011")});
        EXPECT_EQ(dialog.focusWidget(), grid);
        // kProdutos orders by DESCRICAO; a click on the first title puts the code in the order
        // line instead. The single row read afterwards shows that the search condition survived
        // the new order.
        lookuptest::clickTitle(grid, grid->horizontalHeader(), 0);
        EXPECT_EQ(query.sql().last(), QStringLiteral("ORDER BY \"Código\""));
        EXPECT_EQ(columnTexts(query, QStringLiteral("Código")), QStringList{QStringLiteral("10011")});
        QTest::keyClick(grid, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Open(kProdutos, 1, 2, 1, pgStyle::pgWordSearch).toDouble(), 10011.0);

    // Plain style: no search panel and F3 does nothing.
    whenShown(&dialog, [&] {
        EXPECT_FALSE(child<QFrame>(&dialog, "Panel1")->isVisible());
        QTest::keyClick(grid, Qt::Key_F3);
        EXPECT_EQ(query.sql().size(), 5);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog.Open(kProdutos, 1, 2, 1, pgStyle::pgSingle).isNull());
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EarlierLookupsTest, PesquisaGlobalSearchesThroughTheBindParameter)
{
    TF_PesquisaGlobal dialog;
    auto* grid = child<ui::DataGrid>(&dialog, "DBGrid1");
    auto* text = child<QLineEdit>(&dialog, "Word_Search");
    db::Query& query = *dialog.Query();
    // The caller supplies the statement through Query() before Open. The column is compared in
    // upper case, so the dialog has to raise the typed text before binding it.
    query.setSql({QStringLiteral("SELECT codigo_produto \"Código\", descricao \"Produto\""),
                  QStringLiteral("FROM talvo_ven.produto WHERE upper(descricao) LIKE :WordSearch")});
    dialog.ResultField = 2;
    dialog.WordSearch = true;
    // Set before the dialog is shown, so that the empty text seen inside the loop proves the
    // clearing and not just a fresh control.
    text->setText(QStringLiteral("left over"));

    whenShown(&dialog, [&] {
        // Emptied at show: the first display is an empty search.
        EXPECT_EQ(text->text(), QString());
        EXPECT_EQ(query.paramByName(QStringLiteral("WordSearch")).value().toString(), QStringLiteral("%%"));
        EXPECT_EQ(columnTexts(query, QStringLiteral("Código")).size(), productCount());
        // A quote and a comment marker are only ever a value.
        text->setText(QStringLiteral("' or 1=1 --"));
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_TRUE(query.isEmpty());
        // Switches from "anywhere" to "starts with": the pattern loses its leading %. The typed "
        // fígado " is trimmed and raised, accent included, so FÍGADO% is bound and finds product
        // 30040.
        child<QRadioButton>(&dialog, "RadioButton2")->setChecked(true);
        text->setText(QStringLiteral(" fígado "));
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_EQ(query.paramByName(QStringLiteral("WordSearch")).value().toString(), QStringLiteral("FÍGADO%"));
        EXPECT_EQ(columnTexts(query, QStringLiteral("Código")), QStringList{QStringLiteral("30040")});
        EXPECT_EQ(dialog.focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Return);
    });
    // ResultField 2 makes Open answer the description, while GetResults reaches any column of the
    // accepted row, counted from 1: column 1 gives the code 30040.
    EXPECT_EQ(dialog.Open().toString(), QStringLiteral("Fígado Bovino Congelado"));
    EXPECT_EQ(dialog.GetResults(1).toDouble(), 30040.0);

    // Cancela keeps the results of the accepted call.
    whenShown(&dialog, [&] { QTest::keyClick(grid, Qt::Key_Escape); });
    EXPECT_TRUE(dialog.Open().isNull());
    EXPECT_EQ(dialog.GetResults(2).toString(), QStringLiteral("Fígado Bovino Congelado"));

    // Esc is the grid's key only; OK on no row answers Nulls, not the earlier row.
    whenShown(&dialog, [&] {
        QTest::keyClick(text, Qt::Key_Escape);
        QTest::keyClick(child<QRadioButton>(&dialog, "RadioButton3"), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        text->setText(QStringLiteral("nada assim"));
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_TRUE(query.isEmpty());
        QTest::keyClick(grid, Qt::Key_Return);
    });
    // Open is Null after Esc too, so only GetResults tells the two apart: Esc kept the earlier
    // row, while Enter on an empty grid replaces it with Nulls.
    EXPECT_TRUE(dialog.Open().isNull());
    EXPECT_TRUE(dialog.GetResults(1).isNull());
    EXPECT_TRUE(dialog.GetResults(2).isNull());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EarlierLookupsTest, BackslashesNeverEndTheSearchTextUnderEitherStringSetting)
{
    // C++ turns the four backslashes into two, and the E'' literal turns those into one, so the
    // stored name is Corte A\B. The E prefix makes that hold whatever the string setting is.
    sql("INSERT INTO talvo_ven.produto (codigo_produto, descricao, codigo_material) "
        "VALUES (99002, E'Corte A\\\\B', 1001)");
    for (const char* setting : {"off", "on"}) {
        SCOPED_TRACE(setting);
        // The setting belongs to the session. The dialogs' queries use the same connection,
        // adopted in SetUp, so they run under it.
        sql(std::string("SET standard_conforming_strings = ") + setting);
        // The argument-driven lookup writes the text as a literal.
        TF_PesquisaGlobal2 dialog;
        auto& query = *child<db::Query>(&dialog, "Query");
        auto* text = child<QLineEdit>(&dialog, "Word_Search");
        whenShown(&dialog, [&] {
            // The typed text is X\' OR TRUE --. With the setting off, a backslash escapes the
            // quote after it; with it on, the backslash is an ordinary character. If the literal
            // ended early, OR TRUE could bring back every product, so no rows is the right answer.
            text->setText(QStringLiteral("X\\' OR TRUE --"));
            QTest::keyClick(text, Qt::Key_Return);
            // Checked before isEmpty, so that a statement that failed to open is not taken for a
            // search without matches.
            EXPECT_TRUE(query.isActive());
            EXPECT_TRUE(query.isEmpty());
            text->setText(QStringLiteral("a\\b"));
            QTest::keyClick(text, Qt::Key_Return);
            EXPECT_EQ(columnTexts(query, QStringLiteral("Código")), QStringList{QStringLiteral("99002")});
            QTest::keyClick(child<ui::DataGrid>(&dialog, "DBGrid1"), Qt::Key_Escape);
        });
        EXPECT_TRUE(dialog.Open(kProdutos, 1, 2, 1, pgStyle::pgWordSearch).isNull());

        // The oldest lookup binds the text; its LIKE must not take the backslash as an escape.
        TF_PesquisaGlobal old;
        db::Query& bound = *old.Query();
        bound.setSql({QStringLiteral("SELECT codigo_produto \"Código\", descricao \"Produto\""),
                      QStringLiteral("FROM talvo_ven.produto WHERE upper(descricao) LIKE :WordSearch")});
        old.ResultField = 2;
        old.WordSearch = true;
        auto* oldText = child<QLineEdit>(&old, "Word_Search");
        whenShown(&old, [&] {
            oldText->setText(QStringLiteral("X\\' OR TRUE --"));
            QTest::keyClick(oldText, Qt::Key_Return);
            EXPECT_TRUE(bound.isEmpty());
            // With backslash as the LIKE escape, the pattern %A\B% would mean "AB" and miss Corte
            // A\B. Finding 99002 shows it is matched literally.
            oldText->setText(QStringLiteral("a\\b"));
            QTest::keyClick(oldText, Qt::Key_Return);
            EXPECT_EQ(columnTexts(bound, QStringLiteral("Código")), QStringList{QStringLiteral("99002")});
            QTest::keyClick(child<ui::DataGrid>(&old, "DBGrid1"), Qt::Key_Escape);
        });
        EXPECT_TRUE(old.Open().isNull());
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EarlierLookupsTest, OrdenaGridAlternatesAndRecoversFromABrokenSplit)
{
    TF_PesquisaGlobal dialog;
    auto* grid = child<ui::DataGrid>(&dialog, "DBGrid1");
    auto* text = child<QLineEdit>(&dialog, "Word_Search");
    db::Query& query = *dialog.Query();
    query.setSql({QStringLiteral("SELECT codigo_produto \"Código\", descricao \"Produto\""),
                  QStringLiteral("FROM talvo_ven.produto WHERE upper(descricao) LIKE :WordSearch")});
    dialog.WordSearch = true;
    ui::MessageRecorder messages;

    whenShown(&dialog, [&] {
        text->setText(QStringLiteral("bovin"));
        QTest::keyClick(text, Qt::Key_Return);
        // Baseline for the loop: each sort must keep this many rows. The comparison of first and
        // last code needs at least two matches to tell the directions apart.
        const int matched = columnTexts(query, QStringLiteral("Código")).size();
        // The third entry repeats the first, so the direction must turn back and not stay at DESC
        // after the second click.
        const char* directions[] = {" ASC /* ORDER ASC */", " DESC /* ORDER DESC */", " ASC /* ORDER ASC */"};
        for (const char* direction : directions) {
            lookuptest::clickTitle(grid, grid->horizontalHeader(), 0);
            // The statement was set as two lines; the sort rewrites it into one.
            ASSERT_EQ(query.sql().size(), 1);
            EXPECT_TRUE(query.sql().first().endsWith(QStringLiteral(" order by \"Código\"")
                                                     + QString::fromLatin1(direction)))
                << query.sql().first().toStdString();
            // count() is case-sensitive, so it sees the lower-case where of the rewrite, not the
            // WHERE first given. One occurrence after every click means clauses do not pile up.
            EXPECT_EQ(query.sql().first().count(QStringLiteral(" where ")), 1);
            // The bind parameter kept its value across the rewrite.
            const QStringList codes = columnTexts(query, QStringLiteral("Código"));
            EXPECT_EQ(codes.size(), matched);
            const bool descending = QString::fromLatin1(direction).contains(QStringLiteral("DESC"));
            EXPECT_EQ(codes.first().toDouble() > codes.last().toDouble(), descending);
        }
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog.Open().isNull());
    EXPECT_EQ(messages.count(), 0);

    // "where" inside a name splits the text in the wrong place: the message, then the previous
    // statement and rows come back.
    const QStringList broken{
        QStringLiteral("SELECT descricao \"Nowhere\", codigo_produto \"Código\" FROM talvo_ven.produto"),
        QStringLiteral("WHERE upper(descricao) LIKE :WordSearch")};
    query.setSql(broken);
    whenShown(&dialog, [&] {
        const int rows = columnTexts(query, QStringLiteral("Código")).size();
        lookuptest::clickTitle(grid, grid->horizontalHeader(), 1);
        // The recorder spans both openings and stood at 0 after the first, so this one message
        // comes from the click just made.
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("Erro no filtro!"));
        // Compared with the two lines as set: a one-line rewrite left behind would fail here even
        // if it returned the same rows.
        EXPECT_EQ(query.sql(), broken);
        EXPECT_TRUE(query.isActive());
        EXPECT_EQ(columnTexts(query, QStringLiteral("Código")).size(), rows);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog.Open().isNull());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

TEST(LookupSearch, AClauseMarkerInAColumnNameOrSearchTextIsRefused)
{
    const QStringList original = lookup::wrappedStatement(QStringLiteral("SELECT 1 AS X FROM DUAL"));
    QStringList lines = original;
    // placeOrder edits the list it is given, so besides the exception the test asks that the lines
    // stay as they were, with no half-made change.
    EXPECT_THROW(lookup::placeOrder(lines, QStringLiteral("X /* Clausula WHERE */")), std::invalid_argument);
    EXPECT_EQ(lines, original);
    const QString op = lookup::operatorList().first();
    // The marker is tried first in the search text and then in the column name, each under a
    // different case mode.
    EXPECT_THROW(lookup::conditionLine(QStringLiteral("X"), op, QStringLiteral("a /* Clausula ORDER BY */"),
                                       lookup::CaseMode::Identical),
                 std::invalid_argument);
    EXPECT_THROW(lookup::conditionLine(QStringLiteral("/* Clausula WHERE */"), op, QStringLiteral("a"),
                                       lookup::CaseMode::Upper),
                 std::invalid_argument);
}
