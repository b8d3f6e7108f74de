// The single-choice lookup over the reference database's products.

#include "LookupFixture.h"

#include "db/DatabaseError.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "ui/grid/DataGrid.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

using lookuptest::child;
using lookuptest::columnTexts;
using lookuptest::whenShown;

namespace {

// The product statement of the ledger screen.
const QString kProdutos = QStringLiteral(
    "SELECT /*PRG 6238*/ CODIGO_PRODUTO \"Código\", DESCRICAO \"Produto\" "
    "FROM TALVO_VEN.PRODUTO ORDER BY DESCRICAO ");

// Tests register a callback with whenShown and then call Open(), which runs it while the dialog is
// up and returns the chosen value, or a null QVariant on cancel. The callback has to end the
// dialog unless a search with a single match does so. Text, case mode and position in one dialog
// can affect the next call in the same test, while a new test starts with a new dialog.
class PesquisaGlobal5Test : public lookuptest::LookupTest {
protected:
    TF_PesquisaGlobal5 dialog;

    db::Query& query() { return *child<db::Query>(&dialog, "Query"); }
    ui::DataGrid* grid() { return child<ui::DataGrid>(&dialog, "DBGrid1"); }
    QLineEdit* search() { return child<QLineEdit>(&dialog, "Word_Search"); }
    QComboBox* columns() { return child<QComboBox>(&dialog, "ComboBox1"); }
    QComboBox* operators() { return child<QComboBox>(&dialog, "ComboBox2"); }
    QToolButton* button(const char* name) { return child<QToolButton>(&dialog, name); }

    // Types text into the search box and presses Enter there.
    void searchFor(const QString& text, const QString& op = QStringLiteral("Contendo"))
    {
        // The operator is set on each call, so a search without the second argument runs with
        // "Contendo" whatever operator Open() or an earlier search had chosen.
        operators()->setCurrentText(op);
        search()->setText(text);
        QTest::keyClick(search(), Qt::Key_Return);
    }

    QVariant openProducts(int defaultOperator = 3)
    {
        // Returns column 1, the code, and preselects column 2, the description, for searching.
        // Operator 3 is "Contendo" and 1 is "Iniciado".
        return dialog.Open(kProdutos, 1, 2, defaultOperator, pgStyle::pgWordSearch);
    }

    int productCount(const std::string& where = "true")
    {
        // The condition is pasted in unchanged. It gives an expected count that does not pass
        // through the dialog's own statement building.
        return std::stoi(scalar("SELECT count(*) FROM talvo_ven.produto WHERE " + where));
    }
};

// A plain TEST is enough because Predicado is static and builds its text without a dialog or a
// database.
TEST(Predicado, BuildsQuotedTrimmedPredicates)
{
    struct Case {
        const char* op;
        QString value;
        const char* expected;
    };
    // Expected texts keep the trailing blank that Predicado adds. Blanks and control characters
    // are cut from both ends, a quote inside is doubled, and % and _ pass through unchanged, so
    // typed ones still act as wildcards in LIKE. For example, d'água under "Contendo" becomes LIKE
    // '%d''água%' with a blank after it.
    const Case cases[] = {
        {"Contendo", QStringLiteral("  picanha\t"), "LIKE '%picanha%' "},
        {"Iniciado", QStringLiteral("pic"), "LIKE 'pic%' "},
        {"Finalizado", QStringLiteral("nha"), "LIKE '%nha' "},
        {"=", QStringLiteral("10"), "= '10' "},
        {"<", QStringLiteral("10"), "< '10' "},
        {"<=", QStringLiteral("10"), "<= '10' "},
        {">", QStringLiteral("10"), "> '10' "},
        {">=", QStringLiteral("10"), ">= '10' "},
        {"<>", QStringLiteral("10"), "<> '10' "},
        {"Contendo", QString(), "LIKE '%%' "},
        {"=", QString(), "= '' "},
        {"Contendo", QStringLiteral("d'água"), "LIKE '%d''água%' "},
        {"=", QStringLiteral("' or 1=1 --"), "= ''' or 1=1 --' "},
        {"Iniciado", QStringLiteral("\x01\r\n50%_x \x1f"), "LIKE '50%_x%' "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TF_PesquisaGlobal5::Predicado(QString::fromLatin1(c.op), c.value).toStdString(),
                  c.expected)
            << c.op << " [" << c.value.toStdString() << "]";
    }
}

TEST_F(PesquisaGlobal5Test, OpenWritesTheMarkedLinesAndSetsTheSearchPanel)
{
    whenShown(&dialog, [&] {
        // The layout that later searches and sorts rely on: the statement is entry 1, and the two
        // markers show where the condition and the order go. A search puts its WHERE line after
        // the first marker and a sort puts its ORDER BY line after the second.
        EXPECT_EQ(query().sql(), (QStringList{QStringLiteral("SELECT * FROM ("), kProdutos,
                                              QStringLiteral(")"), QStringLiteral("/* Clausula WHERE */"),
                                              QStringLiteral("/* Clausula ORDER BY */")}));
        EXPECT_EQ(columns()->count(), 2);
        EXPECT_EQ(columns()->currentText(), QStringLiteral("Produto"));
        // openProducts(1) below asks for operator 1, which is "Iniciado" in the list.
        EXPECT_EQ(operators()->currentText(), QStringLiteral("Iniciado"));
        EXPECT_TRUE(child<QFrame>(&dialog, "Panel1")->isVisible());
        EXPECT_TRUE(button("B_Localiza")->isVisible());
        // The button follows the search box: disabled while it is empty, enabled as soon as it
        // holds text. F3 does not depend on it, as a later test shows.
        EXPECT_FALSE(button("B_Localiza")->isEnabled());
        EXPECT_FALSE(button("B_Tabela")->isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pesquisa "));
        EXPECT_EQ(dialog.focusWidget(), search());
        search()->setText(QStringLiteral("x"));
        EXPECT_TRUE(button("B_Localiza")->isEnabled());
        search()->clear();
        EXPECT_FALSE(button("B_Localiza")->isEnabled());
        // Opening applies no condition, so all products are listed until the first search.
        EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(), productCount());
        button("B_Cancela")->click();
    });
    // Cancelling yields a null QVariant, and the query is closed by the time Open() has returned.
    EXPECT_TRUE(openProducts(1).isNull());
    EXPECT_FALSE(query().isActive());
}

TEST_F(PesquisaGlobal5Test, OneRowAcceptsAtOnceTwoRowsStayOnTheFirst)
{
    // One match: the dialog closes by itself with that row's code, as a number.
    whenShown(&dialog, [&] { searchFor(QStringLiteral("fatiada")); });
    const QVariant one = openProducts();
    // The code keeps a numeric type, so callers get a double and not the text shown in the grid.
    EXPECT_EQ(one.metaType().id(), QMetaType::Double);
    EXPECT_EQ(one.toDouble(), 10011.0);

    // Two matches: the dialog stays, on the first row, with the focus in the grid; Enter there
    // accepts that row.
    const QString first = QString::fromStdString(scalar(
        "SELECT codigo_produto FROM talvo_ven.produto WHERE upper(descricao) LIKE '%PICANHA%' "
        "ORDER BY descricao LIMIT 1"));
    // With more than one match the dialog must wait for the user, so this callback ends it itself
    // with Enter in the grid.
    whenShown(&dialog, [&] {
        searchFor(QStringLiteral("picanha"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(),
                  productCount("upper(descricao) LIKE '%PICANHA%'"));
        // Record numbers start at 1, so the cursor is on the first match.
        EXPECT_EQ(query().recNo(), 1);
        // The focus has left the search box; otherwise the next Enter would repeat the search
        // instead of accepting the row.
        EXPECT_EQ(dialog.focusWidget(), grid());
        QTest::keyClick(grid(), Qt::Key_Return);
    });
    EXPECT_EQ(openProducts().toString(), first);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PesquisaGlobal5Test, EmptySearchTextWithEachOperator)
{
    // F3 searches although B_Localiza is disabled for an empty text. The LIKE operators match
    // every row with a description; "=" compares with an empty literal and matches none.
    struct Case {
        const char* op;
        int rows;
    };
    // Counted once as the expected size for the three LIKE operators: an empty text becomes LIKE
    // '%' or LIKE '%%', which matches any description that is not NULL.
    const int all = productCount();
    const Case cases[] = {{"Iniciado", all}, {"Finalizado", all}, {"Contendo", all}, {"=", 0}};
    for (const Case& c : cases) {
        whenShown(&dialog, [&] {
            operators()->setCurrentText(QString::fromLatin1(c.op));
            search()->clear();
            QTest::keyClick(&dialog, Qt::Key_F3);
            EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(), c.rows) << c.op;
            // Neither a full list nor an empty one closes the dialog; a search accepts by itself
            // when exactly one row is left.
            EXPECT_TRUE(dialog.isVisible()) << c.op;
            // Escape in the grid cancels, which is why Open() returns null even though a row is
            // current.
            QTest::keyClick(grid(), Qt::Key_Escape);
        });
        EXPECT_TRUE(openProducts().isNull()) << c.op;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(PesquisaGlobal5Test, RowIdIsHiddenNotOfferedAndReturnable)
{
    // The statement carries the row key as ROWID (any case), first.
    const QString statement = QStringLiteral(
        "SELECT codigo_produto rowid, descricao \"Produto\", codigo_material \"Material\" "
        "FROM talvo_ven.produto WHERE codigo_produto = 10011");
    // The statement gives one row, yet the dialog waits for B_OK: the automatic accept belongs to
    // a search, not to opening.
    whenShown(&dialog, [&] {
        EXPECT_EQ(columns()->count(), 2);
        EXPECT_EQ(columns()->itemText(0), QStringLiteral("Produto"));
        // DefaultField 2 counted the ROWID entry.
        EXPECT_EQ(columns()->currentText(), QStringLiteral("Produto"));
        // The row key is still a grid column, at index 0, and is merely hidden. The checks below
        // index columns by position, so the count has to be right first.
        ASSERT_EQ(grid()->columnCount(), 3);
        EXPECT_FALSE(grid()->isColumnVisible(0));
        EXPECT_TRUE(grid()->isColumnVisible(1));
        // Sorting reopens the query: the column stays hidden.
        lookuptest::clickTitle(grid(), grid()->horizontalHeader(), 2);
        // A title click sorts by the column's quoted name, so a name with capitals such as
        // Material is matched exactly.
        EXPECT_EQ(query().sql().last(), QStringLiteral("ORDER BY \"Material\""));
        EXPECT_FALSE(grid()->isColumnVisible(0));
        button("B_OK")->click();
    });
    // ResultField 1 is the hidden row key, which shows that a column need not be visible to be
    // returned.
    EXPECT_EQ(dialog.Open(statement, 1, 2, 3, pgStyle::pgWordSearch).toDouble(), 10011.0);

    // A DefaultField that names the ROWID entry leaves the list without a choice.
    whenShown(&dialog, [&] {
        // Field 1 is the ROWID entry, which is not offered. The list is left with no selection
        // instead of moving to a neighbouring column.
        EXPECT_EQ(columns()->currentIndex(), -1);
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(dialog.Open(statement, 1, 1, 3, pgStyle::pgWordSearch).isNull());
}

TEST_F(PesquisaGlobal5Test, QuotesInTheSearchTextStayInsideTheLiteral)
{
    sql("INSERT INTO talvo_ven.produto (codigo_produto, descricao, codigo_material) "
        "VALUES (99001, 'Coxão D''Água Especial', 1001)");
    whenShown(&dialog, [&] { searchFor(QStringLiteral("d'água")); });
    // The stored text holds one quote; the doubled one in the INSERT is SQL notation. The search
    // finds that single product and accepts it at once.
    EXPECT_EQ(openProducts().toDouble(), 99001.0);

    // A text built to end the literal is searched for as it stands: no row, no error, and the
    // statement still holds exactly one condition.
    whenShown(&dialog, [&] {
        searchFor(QStringLiteral("' or 1=1 --"), QStringLiteral("="));
        EXPECT_TRUE(query().isActive());
        EXPECT_TRUE(query().isEmpty());
        // contains() on a string list compares whole entries, so the condition line must be
        // exactly this. The typed quote is doubled, and "or" became "OR" because the default case
        // mode upper-cases the text.
        EXPECT_TRUE(query().sql().contains(
            QStringLiteral("WHERE Upper(\"Produto\") = ''' OR 1=1 --' ")));
        searchFor(QStringLiteral("x'); DELETE FROM talvo_ven.produto; --"));
        EXPECT_TRUE(query().isEmpty());
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(openProducts().isNull());
    EXPECT_TRUE(errors.empty());
    // The product added above is still there, so the DELETE in the search text was compared as
    // text and not run.
    EXPECT_EQ(productCount("codigo_produto = 99001"), 1);
}

TEST_F(PesquisaGlobal5Test, BackslashesStayInsideTheLiteralUnderEitherStringSetting)
{
    // The host may run its session with standard_conforming_strings off, where a backslash
    // in a plain literal escapes the quote after it.
    sql("INSERT INTO talvo_ven.produto (codigo_produto, descricao, codigo_material) "
        "VALUES (99002, E'Corte A\\\\B', 1001)");
    // "on" comes last, so the session ends with PostgreSQL's default setting instead of the
    // unusual one.
    for (const char* setting : {"off", "on"}) {
        SCOPED_TRACE(setting);
        sql(std::string("SET standard_conforming_strings = ") + setting);
        whenShown(&dialog, [&] {
            for (const char* op : {"Contendo", "=", "Iniciado"}) {
                // The C++ literal is X\' OR TRUE --. If only the quote were doubled, then with the
                // setting off the backslash would escape the first quote and the second would end
                // the literal, leaving OR TRUE as SQL. An empty result without an error shows that
                // it stayed text.
                searchFor(QStringLiteral("X\\' OR TRUE --"), QString::fromLatin1(op));
                EXPECT_TRUE(query().isActive()) << op;
                EXPECT_TRUE(query().isEmpty()) << op;
            }
            searchFor(QStringLiteral("a\\b"));
            // The stored description is Corte A\B with one backslash. In a LIKE pattern a
            // backslash is itself an escape, so finding this row needs it escaped for the pattern
            // as well as for the literal.
            EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")), QStringList{QStringLiteral("99002")});
            button("B_Cancela")->click();
        });
        // The last search has one match, but the click on B_Cancela in the same callback still
        // makes Open() return null.
        EXPECT_TRUE(openProducts().isNull());
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5Test, SortAfterSearchAndSearchAfterSort)
{
    whenShown(&dialog, [&] {
        searchFor(QStringLiteral("bovin"));
        const int matched = columnTexts(query(), QStringLiteral("Código")).size();
        // With fewer rows the sort checks below would prove little.
        ASSERT_GT(matched, 2);

        // Title click: ascending by that column; the condition stays.
        lookuptest::clickTitle(grid(), grid()->horizontalHeader(), 0);
        const QStringList sorted = query().sql();
        // The order line is the last entry, after its marker, so it applies to the filtered rows.
        EXPECT_EQ(sorted.last(), QStringLiteral("ORDER BY \"Código\""));
        EXPECT_TRUE(sorted.contains(QStringLiteral("WHERE Upper(\"Produto\") LIKE '%BOVIN%' ")));
        QStringList codes = columnTexts(query(), QStringLiteral("Código"));
        EXPECT_EQ(codes.size(), matched);
        // Codes are compared as numbers; as text, 10011 would sort before 9.
        std::vector<double> numbers;
        for (const QString& c : codes)
            numbers.push_back(c.toDouble());
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        EXPECT_EQ(query().recNo(), 1);

        // A second click on the same title gives the same order, still one ORDER BY.
        lookuptest::clickTitle(grid(), grid()->horizontalHeader(), 0);
        // The whole list is compared, so the old order line must have been replaced and not
        // followed by a second one.
        EXPECT_EQ(query().sql(), sorted);

        // A search after the sort keeps the ORDER BY line and replaces the condition.
        searchFor(QStringLiteral("congelad"));
        const QStringList lines = query().sql();
        EXPECT_EQ(lines.last(), QStringLiteral("ORDER BY \"Código\""));
        // Counts just the condition lines. The marker starts with a comment sign, so it is not
        // included, and the next check counts it separately: it has to remain for a further search
        // to find its place.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const QString& l) { return l.startsWith(QStringLiteral("WHERE ")); }),
                  1);
        EXPECT_EQ(lines.filter(QStringLiteral("/* Clausula WHERE */")).size(), 1);
        codes = columnTexts(query(), QStringLiteral("Código"));
        EXPECT_EQ(codes.size(), productCount("upper(descricao) LIKE '%CONGELAD%'"));
        // The vector is used again, so the codes of the first search have to go before the new
        // ones are added.
        numbers.clear();
        for (const QString& c : codes)
            numbers.push_back(c.toDouble());
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(openProducts().isNull());
    EXPECT_TRUE(errors.empty());
}

TEST_F(PesquisaGlobal5Test, MarkersInTheCallersStatement)
{
    // The dialog's own markers come later; the last of each is the one rewritten.
    const QString marked = QStringLiteral(
        "SELECT codigo_produto \"Código\", descricao \"Produto\" FROM talvo_ven.produto\n"
        "/* Clausula WHERE */\n/* Clausula ORDER BY */\nORDER BY descricao");
    whenShown(&dialog, [&] {
        searchFor(QStringLiteral("picanha"));
        lookuptest::clickTitle(grid(), grid()->horizontalHeader(), 0);
        const QStringList lines = query().sql();
        // The caller's text stays a single entry despite its line breaks, so comparing entry 1
        // shows that the markers inside it were not touched.
        EXPECT_EQ(lines.at(1), marked);
        // Entries 0 to 2 are the opening line, the caller's text and the closing bracket. From
        // entry 3 on, each of the dialog's own markers is followed by the line written for it.
        EXPECT_EQ(lines.mid(3), (QStringList{QStringLiteral("/* Clausula WHERE */"),
                                             QStringLiteral("WHERE Upper(\"Produto\") LIKE '%PICANHA%' "),
                                             QStringLiteral("/* Clausula ORDER BY */"),
                                             QStringLiteral("ORDER BY \"Código\"")}));
        EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(),
                  productCount("upper(descricao) LIKE '%PICANHA%'"));
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(dialog.Open(marked, 1, 2, 3, pgStyle::pgWordSearch).isNull());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5Test, CaseModesWithAccentedLetters)
{
    // "Fígado Bovino Congelado" (initcap of the material) is product 30040.
    struct Case {
        const char* radio;
        QString text;
        bool found;
    };
    // The upper and lower case modes find the word however it was typed, accented í included. The
    // identical mode compares as typed, so "fígado" misses the stored "Fígado".
    const Case cases[] = {
        {"RadioMaiuscula", QStringLiteral("fígado"), true},
        {"RadioMaiuscula", QStringLiteral("FÍGADO"), true},
        {"RadioMinuscula", QStringLiteral("FÍGADO"), true},
        {"RadioIdentico", QStringLiteral("Fígado"), true},
        {"RadioIdentico", QStringLiteral("fígado"), false},
    };
    for (const Case& c : cases) {
        whenShown(&dialog, [&] {
            child<QRadioButton>(&dialog, c.radio)->setChecked(true);
            searchFor(c.text);
            // A match has already closed the dialog by now, so the callback cancels only when
            // nothing was found; clicking B_Cancela after a match would discard the result.
            if (dialog.isVisible()) {
                EXPECT_FALSE(c.found) << c.radio;
                EXPECT_TRUE(query().isEmpty()) << c.radio;
                button("B_Cancela")->click();
            }
        });
        const QVariant result = openProducts();
        EXPECT_EQ(result.isNull(), !c.found) << c.radio << " " << c.text.toStdString();
        if (c.found) {
            EXPECT_EQ(result.toDouble(), 30040.0) << c.radio;
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(PesquisaGlobal5Test, SearchOnTheNumberColumn)
{
    // The value is always a text literal; the database compares it with the number column.
    struct Case {
        const char* radio;
        const char* op;
        QString text;
        std::string where;
    };
    // Each condition is written by hand as the expected meaning. "Contendo" works on the digits,
    // so 10011 matches 001. The >= case compares as numbers, so 5000 is not above 40000, as it
    // would be in text order.
    const Case cases[] = {
        {"RadioMaiuscula", "Contendo", QStringLiteral("001"), "codigo_produto::text LIKE '%001%'"},
        {"RadioIdentico", "Iniciado", QStringLiteral("400"), "codigo_produto::text LIKE '400%'"},
        {"RadioIdentico", ">=", QStringLiteral("40000"), "codigo_produto >= 40000"},
    };
    for (const Case& c : cases) {
        whenShown(&dialog, [&] {
            columns()->setCurrentText(QStringLiteral("Código"));
            child<QRadioButton>(&dialog, c.radio)->setChecked(true);
            searchFor(c.text, QString::fromLatin1(c.op));
            EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(), productCount(c.where)) << c.op;
            button("B_Cancela")->click();
        });
        EXPECT_TRUE(openProducts().isNull());
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5Test, ReopenKeepsTextAndCaseModeButNotTheSearch)
{
    whenShown(&dialog, [&] {
        child<QRadioButton>(&dialog, "RadioMinuscula")->setChecked(true);
        searchFor(QStringLiteral("bovin"));
        lookuptest::clickTitle(grid(), grid()->horizontalHeader(), 0);
        // Typed after the search and never searched for. The second call can then show that the
        // text of the box is kept, not the last condition used.
        search()->setText(QStringLiteral("pica"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(openProducts().isNull());
    EXPECT_FALSE(query().isActive());

    whenShown(&dialog, [&] {
        EXPECT_EQ(search()->text(), QStringLiteral("pica"));
        // The kept text comes back fully selected, so typing replaces it.
        EXPECT_EQ(search()->selectedText(), QStringLiteral("pica"));
        EXPECT_TRUE(child<QRadioButton>(&dialog, "RadioMinuscula")->isChecked());
        // Five entries is the bare layout. The condition and order lines of the first call, which
        // made it seven, are gone.
        EXPECT_EQ(query().sql().size(), 5);
        EXPECT_EQ(columnTexts(query(), QStringLiteral("Código")).size(), productCount());
        EXPECT_EQ(operators()->currentText(), QStringLiteral("Contendo"));
        // The button is enabled from the start because the kept text is not empty, although
        // nothing was typed in this show.
        EXPECT_TRUE(button("B_Localiza")->isEnabled());
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(openProducts().isNull());
}

TEST_F(PesquisaGlobal5Test, OrderFieldAndPlainStyle)
{
    // Plain style: no search panel, F3 does nothing, the grid has the focus, a double-click
    // accepts the row under it; OrderField gives the initial order.
    whenShown(&dialog, [&] {
        EXPECT_FALSE(child<QFrame>(&dialog, "Panel1")->isVisible());
        EXPECT_FALSE(button("B_Localiza")->isVisible());
        // The disabled action is what makes F3 do nothing in this style.
        EXPECT_FALSE(child<QAction>(&dialog, "Pesquisar1")->isEnabled());
        EXPECT_EQ(dialog.focusWidget(), grid());
        // OrderField is passed with blanks around it; they are cut before the name is quoted,
        // since a quoted name has to match exactly.
        EXPECT_EQ(query().sql().last(), QStringLiteral("ORDER BY \"Código\""));
        QTest::keyClick(&dialog, Qt::Key_F3);
        // Six entries are the five of the bare layout plus the order line. A search through F3
        // would have added a WHERE line and made seven.
        EXPECT_EQ(query().sql().size(), 6);
        // Row 1 counts from 0, so this is the second product by code, the one the OFFSET 1
        // statement below fetches.
        const QRect cell = grid()->visualRect(grid()->model()->index(1, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    });
    const QString second = QString::fromStdString(
        scalar("SELECT codigo_produto FROM talvo_ven.produto ORDER BY codigo_produto OFFSET 1 LIMIT 1"));
    EXPECT_EQ(dialog.Open(kProdutos, 1, 2, 3, pgStyle::pgSingle, QStringLiteral(" Código ")).toString(),
              second);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PesquisaGlobal5Test, FailuresOfOpenAndOfASearch)
{
    // A statement the database rejects fails Open before anything is shown.
    lookuptest::failIfStillOpen(&dialog, 2000);
    // The exception reaches the caller directly, whereas a failed search inside the open dialog
    // goes to the error handler, as the next part shows.
    EXPECT_THROW(dialog.Open(QStringLiteral("SELECT nada FROM tabela_que_nao_existe"), 1, 1, 1,
                             pgStyle::pgWordSearch),
                 db::DatabaseError);
    EXPECT_FALSE(dialog.isVisible());

    // A search that fails goes to the error handler; the dialog stays and can search again.
    whenShown(&dialog, [&] {
        // With no column chosen, the search has no valid field to compare, which provokes the
        // database error.
        columns()->setCurrentIndex(-1);
        searchFor(QStringLiteral("x"));
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        // The failed search leaves the query closed, so there are no rows to accept until another
        // search succeeds.
        EXPECT_FALSE(query().isActive());
        // Index 1 is Produto, so the same dialog can search again and accept its single match.
        columns()->setCurrentIndex(1);
        searchFor(QStringLiteral("fatiada"));
    });
    EXPECT_EQ(openProducts().toDouble(), 10011.0);
}

TEST_F(PesquisaGlobal5Test, ScreenshotOfTheProductLookup)
{
    whenShown(&dialog, [&] {
        searchFor(QStringLiteral("bovin"));
        const QImage shot = QImage(lookuptest::saveShot(&dialog, QStringLiteral("lookup_produto")));
        // Fixes the size of this dialog, which differs from that of the multi-select lookup.
        EXPECT_EQ(shot.size(), QSize(540, 438));
        button("B_Cancela")->click();
    });
    EXPECT_TRUE(openProducts().isNull());
}

}  // namespace
