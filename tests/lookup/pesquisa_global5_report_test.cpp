// The multi-select lookup with its active filter, over the reference database's warehouses.

#include "LookupFixture.h"

#include "lookup/TF_PesquisaGlobal5Report.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

using lookuptest::child;
using lookuptest::columnTexts;
using lookuptest::whenShown;

namespace {

// The warehouse statement of the ledger screen.
const QString kAlmoxarifados = QStringLiteral(
    "Select /*PRG 6238*/ A.nome \"Almoxarifado\", A.codigo_almoxarifado \"Código\", ativo "
    "From Talvo_Mat.Almoxarifado A Where talvo.permissao_empresa(A.Codigo_Empresa) = 1 ");

// The same warehouses for marking, with the selection column first and no active flag.
const QString kMarcaveis = QStringLiteral(
    "SELECT 0 SEL, A.nome \"Almoxarifado\", A.codigo_almoxarifado \"Código\" "
    "FROM Talvo_Mat.Almoxarifado A WHERE A.codigo_empresa = 1 ORDER BY A.codigo_almoxarifado");

// Text colour expected for rows whose flag is not 1. The comparison is exact QColor equality, so a
// slightly different red would fail.
const QColor kRed(255, 0, 0);

// Google Test builds a new fixture, and so a new dialog, for each test, but the calls inside one
// test share it. The usual pattern is to fill parametrosPesquisa, register a callback with
// whenShown, then call Open(), which runs the callback while the dialog is up. The callback has to
// end the dialog, or Open() does not return. Members are public because the lambdas in the marking
// test reach them through a PesquisaGlobal5ReportTest&, which protected access from the generated
// test subclass would not allow.
class PesquisaGlobal5ReportTest : public lookuptest::LookupTest {
public:
    TF_PesquisaGlobal5Report dialog;

    db::Query& query() { return *child<db::Query>(&dialog, "Query"); }
    ui::GridView* grid() { return child<ui::GridView>(&dialog, "cxGrid1DBTableView1"); }
    QLineEdit* search() { return child<QLineEdit>(&dialog, "Word_Search"); }
    QComboBox* columns() { return child<QComboBox>(&dialog, "ComboBox1"); }
    QCheckBox* box(const char* name) { return child<QCheckBox>(&dialog, name); }
    QToolButton* button(const char* name) { return child<QToolButton>(&dialog, name); }

    // The condition is pasted after WHERE as it stands, so warehouses("ativo = 1") counts the
    // active rows and the default "true" counts the whole table. The count ignores the company
    // permission in kAlmoxarifados, so comparing the two relies on reference data where that
    // permission hides no warehouse.
    int warehouses(const std::string& where = "true")
    {
        return std::stoi(scalar("SELECT count(*) FROM talvo_mat.almoxarifado WHERE " + where));
    }

    // The codes the grid shows, in its order.
    QStringList shownCodes()
    {
        // Rows are view rows, so a header filter shortens this list. The marking test uses that to
        // see what a filter leaves shown.
        QStringList codes;
        for (int row = 0; row < grid()->rowCount(); ++row)
            codes << grid()->displayText(row, QStringLiteral("Código"));
        return codes;
    }

    // Text colour of the first cell of a row that is not the focused one.
    QColor rowColour(int viewRow) { return grid()->cellStyle(viewRow, 1).text; }

    // Default state of the parameters: result field 1, search field 2, operator 3, word search,
    // single choice. Tests check it before the first Open() and after accepting, cancelling or
    // failing, because a caller has to fill the parameters again for each call.
    static bool isDefault(const TParametrosPesquisa& p)
    {
        return p.Sql.isEmpty() && p.ResultField.toInt() == 1 && p.DefaultField.toInt() == 2
            && p.DefaultOperator.toInt() == 3 && p.nomeCampoAtivo.isEmpty()
            && p.Style == pgStyle::pgWordSearch && !p.utilizaMultiplasSelecao;
    }
};

TEST_F(PesquisaGlobal5ReportTest, WarehouseLookupAsTheLedgerCallsIt)
{
    // Checked before anything is set, so the later checks compare with the state a newly built
    // dialog has.
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    // Fields count from 1 in the caller's statement: Almoxarifado is 1 and Código is 2, so the
    // list returned holds codes.
    dialog.parametrosPesquisa.ResultField = 2;
    // Filled inside the callback and compared after Open() returns, so it must live outside the
    // lambda.
    QString firstCode;
    whenShown(&dialog, [&] {
        // The caller's statement becomes a derived table named T and stays one untouched entry of
        // the list. Conditions can then be added after it without reading the caller's own WHERE.
        EXPECT_EQ(query().sql().mid(0, 3),
                  (QStringList{QStringLiteral("SELECT T.*  FROM ("), kAlmoxarifados, QStringLiteral(") T ")}));
        // Name and code are shown and offered; the flag is neither.
        EXPECT_EQ(columns()->count(), 2);
        EXPECT_EQ(columns()->itemText(0), QStringLiteral("Almoxarifado"));
        // DefaultField was left at 2, which selects the second offered column; the default
        // operator 3 likewise gives "Contendo" below.
        EXPECT_EQ(columns()->currentText(), QStringLiteral("Código"));
        EXPECT_EQ(child<QComboBox>(&dialog, "ComboBox2")->currentText(), QStringLiteral("Contendo"));
        // Grid column 0 is the selection column, hidden in single-choice mode. Data columns
        // therefore start at 1, one above their zero-based place in the statement.
        EXPECT_FALSE(grid()->column(0)->isVisible());
        EXPECT_TRUE(grid()->column(1)->isVisible());
        EXPECT_TRUE(grid()->column(2)->isVisible());
        for (int c = 3; c <= 10; ++c)
            EXPECT_FALSE(grid()->column(c)->isVisible()) << c;
        EXPECT_EQ(grid()->column(1)->fieldName(), QStringLiteral("Almoxarifado"));
        // The flag is bound to the hidden column 10 under its upper-cased name, although the
        // statement writes it in lower case. Its value stays readable through the grid, as the
        // next test does row by row.
        EXPECT_EQ(grid()->column(10)->fieldName(), QStringLiteral("ATIVO"));
        EXPECT_FALSE(child<QFrame>(&dialog, "pnlMultiplasSelecao")->isVisible());
        // Shown already searched, active warehouses only, all in black.
        EXPECT_TRUE(child<QFrame>(&dialog, "pnlAtivo")->isVisible());
        EXPECT_TRUE(box("chkAtivos")->isChecked());
        EXPECT_FALSE(box("chkInativos")->isChecked());
        // nomeCampoAtivo was left empty, yet the filter is there: the dialog recognised the ATIVO
        // column by itself.
        EXPECT_EQ(query().sql().last(), QStringLiteral(" AND ATIVO = 1 "));
        EXPECT_EQ(grid()->rowCount(), warehouses("ativo = 1"));
        // Row 0 is focused and has its own colours, so the plain text colour is read from row 1.
        EXPECT_EQ(rowColour(1), QColor(Qt::black));
        // The focused row: white on dark blue.
        EXPECT_EQ(grid()->cellStyle(0, 1).text, QColor(Qt::white));
        EXPECT_EQ(grid()->cellStyle(0, 1).background, QColor(10, 36, 106));
        firstCode = grid()->displayText(0, QStringLiteral("Código"));
        // Enter in the grid accepts the focused row and ends the dialog, which lets the Open()
        // call below return.
        QTest::keyClick(grid(), Qt::Key_Return);
    });
    const std::unique_ptr<QStringList> chosen = dialog.Open();
    // A null pointer means that nothing was chosen, so this check must stop the test before the
    // pointer is read.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QStringList{firstCode});
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));
    // The query is closed once Open() returns, so nothing may read rows from it afterwards.
    EXPECT_FALSE(query().isActive());
    // Google Test evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, ActiveFilterBoxes)
{
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    dialog.parametrosPesquisa.ResultField = 2;
    // Lives for the whole test, so its count adds up over both shows of the dialog.
    ui::MessageRecorder messages;
    whenShown(&dialog, [&] {
        // Both: every warehouse, the inactive ones in red.
        box("chkInativos")->click();
        // With both boxes ticked the filter line stays in the statement as an empty entry instead
        // of being removed.
        EXPECT_EQ(query().sql().last(), QString());
        ASSERT_EQ(grid()->rowCount(), warehouses());
        int red = 0;
        // Starts at row 1 because the focused row 0 is drawn white on blue whatever its flag is.
        for (int row = 1; row < grid()->rowCount(); ++row) {
            const bool active = grid()->value(row, QStringLiteral("ATIVO")).toDouble() == 1;
            EXPECT_EQ(rowColour(row), active ? QColor(Qt::black) : kRed) << row;
            red += active ? 0 : 1;
        }
        // Makes sure the loop met at least one inactive row; without one, the red colour would
        // never have been compared.
        EXPECT_GT(red, 0);

        // Only "Inativos": inactive rows only, all red.
        box("chkAtivos")->click();
        EXPECT_EQ(query().sql().last(), QStringLiteral(" AND ATIVO = 0 "));
        ASSERT_EQ(grid()->rowCount(), warehouses("ativo = 0"));
        EXPECT_EQ(rowColour(1), kRed);

        // Neither: the message, and the grid as it was.
        const QStringList before = shownCodes();
        // Kept so that the check below can show the statement itself was left alone, not merely
        // that a new search happened to give the same rows.
        const QStringList lines = query().sql();
        box("chkInativos")->click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(messages.last().kind, ui::DialogKind::Information);
        EXPECT_EQ(messages.last().buttons, ui::Buttons(ui::Button::Ok));
        EXPECT_EQ(shownCodes(), before);
        EXPECT_EQ(query().sql(), lines);
        // F3 and Enter in the search box say the same.
        QTest::keyClick(&dialog, Qt::Key_F3);
        // The count is cumulative: one message from the click on the box and a second from F3.
        EXPECT_EQ(messages.count(), 2);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Escape cancels, so no list comes back, and the parameters return to their defaults just as
    // they do after an accept.
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));

    // The boxes are back to "Ativos" at the next show.
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    // Unlike the search text, which survives from one call to the next, the two boxes are set
    // again at each show.
    whenShown(&dialog, [&] {
        EXPECT_TRUE(box("chkAtivos")->isChecked());
        EXPECT_FALSE(box("chkInativos")->isChecked());
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, LeftoverSearchTextAcceptsAtOnce)
{
    // The first call leaves "graxaria" in the search box; the second finds exactly one active
    // warehouse with it at show and returns it before anyone can act.
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    dialog.parametrosPesquisa.ResultField = 2;
    whenShown(&dialog, [&] {
        // This choice of column lasts for the current show. The next call takes its column from
        // DefaultField again, which is why the second part sets it to 1.
        columns()->setCurrentText(QStringLiteral("Almoxarifado"));
        search()->setText(QStringLiteral("graxaria"));
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());

    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    dialog.parametrosPesquisa.ResultField = 2;
    // The leftover text is part of a name. With the default 2 the search at show would run on
    // Código, a numeric column that cannot contain it, and the dialog would stay open.
    dialog.parametrosPesquisa.DefaultField = 1;
    // No callback acts on the dialog here. If it did not accept by itself, Open() would wait
    // without end, so this bounds the wait.
    lookuptest::failIfStillOpen(&dialog, 5000);
    const std::unique_ptr<QStringList> chosen = dialog.Open();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QStringList{QStringLiteral("13")});
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, MarkingCommandsAndTheListReturned)
{
    // Expected codes in the order of kMarcaveis, which has the same company condition and sorts by
    // the same column. The order matters because the lists are compared element by element.
    const QStringList all = QString::fromStdString(scalar(
        "SELECT string_agg(codigo_almoxarifado::text, ',' ORDER BY codigo_almoxarifado) "
        "FROM talvo_mat.almoxarifado WHERE codigo_empresa = 1")).split(QLatin1Char(','));
    // The cases below read all[2] and remove entries 1 and 2, so a shorter list has to stop the
    // test here.
    ASSERT_GT(all.size(), 2);

    // One marking scenario: act runs on the open dialog before B_OK is clicked, and expected is
    // the exact list Open() must then return.
    struct Case {
        const char* name;
        std::function<void(PesquisaGlobal5ReportTest&)> act;
        QStringList expected;
    };
    // The table is built after all, since several entries derive their expected list from it or
    // capture it by reference.
    const std::vector<Case> cases = {
        {"none marked", [](PesquisaGlobal5ReportTest&) {}, {}},
        {"select all", [](PesquisaGlobal5ReportTest& t) { t.button("b_SelecionarTodos")->click(); }, all},
        {"invert after select all",
         [](PesquisaGlobal5ReportTest& t) {
             // Inverting after select all leaves no row marked, and the expected list is empty
             // although row 1 has the focus. In this mode marks decide the result, not the focus,
             // when there are several rows.
             t.button("b_SelecionarTodos")->click();
             t.button("b_InverterSelecao")->click();
         },
         {}},
        {"invert from none", [](PesquisaGlobal5ReportTest& t) { t.button("b_InverterSelecao")->click(); }, all},
        {"clear after select all",
         [](PesquisaGlobal5ReportTest& t) {
             t.button("b_SelecionarTodos")->click();
             t.button("b_DesmarcarTodos")->click();
         },
         {}},
        {"clicks on the check boxes of rows 2 and 3 (row 4 twice), then invert",
         [](PesquisaGlobal5ReportTest& t) {
             // View rows count from 0. Rows 1 and 2 are clicked once and end up marked; row 3 is
             // clicked twice and ends up unmarked. The inversion then marks all rows but 1 and 2.
             for (int row : {1, 2, 3, 3}) {
                 const QRect box = t.grid()->visualRect(t.grid()->model()->index(row, 0));
                 QTest::mouseClick(t.grid()->viewport(), Qt::LeftButton, {}, box.center());
             }
             // The clicks moved the focus to the last clicked row. The loop below expects row 1 to
             // be focused at the end, so it is put back before the command runs.
             t.grid()->setFocusedRow(1);
             t.button("b_InverterSelecao")->click();
         },
         [&] {
             QStringList rest = all;
             // The higher index goes first. Removing entry 1 first would shift the old entry 2
             // down to place 1, and the second call would remove the wrong code.
             rest.removeAt(2);
             rest.removeAt(1);
             return rest;
         }()},
        // The commands reach only what the header filter leaves shown.
        {"select all under a header filter",
         [&](PesquisaGlobal5ReportTest& t) {
             const int code = t.grid()->columnIndex(QStringLiteral("Código"));
             t.grid()->setColumnFilter(code, all[2].toDouble());
             // An ASSERT inside a lambda leaves just the lambda. The callback still goes on to
             // click B_OK, so the dialog closes even when this check fails.
             ASSERT_EQ(t.shownCodes(), QStringList{all[2]});
             t.button("b_SelecionarTodos")->click();
             // The mark set under the filter has to survive its removal. Focus is then set again
             // because filtering changes which rows the view holds.
             t.grid()->clearColumnFilter(code);
             t.grid()->setFocusedRow(1);
         },
         {all[2]}},
        {"invert under a header filter after select all",
         [&](PesquisaGlobal5ReportTest& t) {
             const int code = t.grid()->columnIndex(QStringLiteral("Código"));
             t.button("b_SelecionarTodos")->click();
             t.grid()->setColumnFilter(code, all[0].toDouble());
             // With all[0] alone in view, its mark goes from set to clear here, stays clear at the
             // next command and is set again by the second inversion. The hidden rows keep their
             // marks from select all, so the full list is expected.
             t.button("b_InverterSelecao")->click();
             t.button("b_DesmarcarTodos")->click();
             t.button("b_InverterSelecao")->click();
             t.grid()->clearColumnFilter(code);
             t.grid()->setFocusedRow(1);
         },
         all},
        {"clear under a header filter",
         [&](PesquisaGlobal5ReportTest& t) {
             const int code = t.grid()->columnIndex(QStringLiteral("Código"));
             t.button("b_SelecionarTodos")->click();
             t.grid()->setColumnFilter(code, all[1].toDouble());
             // Clears the mark of all[1] alone, the one row in view; the others stay marked behind
             // the filter.
             t.button("b_DesmarcarTodos")->click();
             t.grid()->clearColumnFilter(code);
             t.grid()->setFocusedRow(1);
         },
         [&] {
             QStringList rest = all;
             rest.removeAt(1);
             return rest;
         }()},
    };
    // All cases run on the same dialog, so each also shows that no marks are left over from the
    // one before. The parameters are filled again each time because Open() resets them.
    for (const Case& c : cases) {
        dialog.parametrosPesquisa.Sql = kMarcaveis;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        dialog.parametrosPesquisa.ResultField = 2;  // the code, counted after SEL
        whenShown(&dialog, [&] {
            EXPECT_TRUE(child<QFrame>(&dialog, "pnlMultiplasSelecao")->isVisible()) << c.name;
            EXPECT_FALSE(child<QFrame>(&dialog, "pnlAtivo")->isVisible()) << c.name;
            EXPECT_TRUE(grid()->column(0)->isVisible()) << c.name;
            EXPECT_EQ(grid()->column(0)->caption(), QString()) << c.name;
            EXPECT_EQ(columns()->count(), 2) << c.name;  // SEL is not offered
            EXPECT_EQ(grid()->rowCount(), all.size()) << c.name;
            // Focus is moved off the initial row 0 so that a command which jumps back to the first
            // row would be noticed by the check after act.
            grid()->setFocusedRow(1);
            c.act(*this);
            EXPECT_EQ(grid()->focusedRow(), 1) << c.name;
            button("B_OK")->click();
        });
        const std::unique_ptr<QStringList> chosen = dialog.Open();
        // Even with nothing marked, OK gives a list, though an empty one; a null pointer would
        // mean the dialog was cancelled.
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(*chosen, c.expected) << c.name;
        EXPECT_TRUE(isDefault(dialog.parametrosPesquisa)) << c.name;
    }
    // Nothing was ever written to the database.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, MultiSelectWithOneRowAndByDoubleClick)
{
    // One row: OK returns it, marked or not.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT 0 SEL, nome \"Almoxarifado\", codigo_almoxarifado \"Código\" "
        "FROM talvo_mat.almoxarifado WHERE codigo_almoxarifado IN (10, 11)");
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    // Fields are counted without SEL, so 2 is Código. The search for "11" must therefore equal a
    // code, not match part of a name.
    dialog.parametrosPesquisa.DefaultField = 2;
    dialog.parametrosPesquisa.DefaultOperator = 4;  // "="
    whenShown(&dialog, [&] {
        // A search that leaves two rows, then one: the one accepts.
        search()->setText(QStringLiteral("11"));
        // Enter in the search box runs the search. A single remaining row is accepted without a
        // click on OK, even in multi-select mode.
        QTest::keyClick(search(), Qt::Key_Return);
    });
    std::unique_ptr<QStringList> chosen = dialog.Open();
    ASSERT_TRUE(chosen);
    // ResultField stayed at its default 1, which is Almoxarifado because SEL is not counted. The
    // name of warehouse 11 comes back although its row was never marked.
    EXPECT_EQ(*chosen, QStringList{QStringLiteral("Câmara Fria 02 - Congelados")});

    // A double-click marks the row under it and accepts. (The text "11" left in the search box
    // would find one row at show and accept at once.)
    search()->clear();
    dialog.parametrosPesquisa.Sql = kMarcaveis;
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    dialog.parametrosPesquisa.ResultField = 2;
    QString clicked;
    whenShown(&dialog, [&] {
        // Select all followed by an inversion leaves no marks, so the one code returned can come
        // only from the double-click.
        button("b_SelecionarTodos")->click();
        button("b_InverterSelecao")->click();
        // Row 2 is the third one shown, and column 1 is the name, away from the check box in
        // column 0.
        const QRect cell = grid()->visualRect(grid()->model()->index(2, 1));
        // Read before the clicks, because the double-click accepts and ends the dialog.
        clicked = grid()->displayText(2, QStringLiteral("Código"));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    });
    chosen = dialog.Open();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QStringList{clicked});
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, FailuresAreAbsorbedAndParametersReset)
{
    ui::MessageRecorder messages;
    // A statement the database rejects: nothing shown, no message, no list, defaults back.
    dialog.parametrosPesquisa.Sql = QStringLiteral("SELECT nada FROM tabela_que_nao_existe");
    // These values differ from the defaults on purpose, so the check after Open() can tell a real
    // reset from parameters that were never changed.
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    dialog.parametrosPesquisa.ResultField = 5;
    lookuptest::failIfStillOpen(&dialog, 3000);
    // The failure shows as a null list. The single-choice dialog differs here: its Open() throws
    // db::DatabaseError for such a statement.
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(errors.empty());

    // An active-flag name that is no column: the show's search fails into the error handler,
    // the dialog stays open with an empty grid; closing the window resets the parameters.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT nome \"Almoxarifado\", codigo_almoxarifado \"Código\" FROM talvo_mat.almoxarifado");
    dialog.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("SITUACAO");
    whenShown(&dialog, [&] {
        // The search made at show has already failed by the time the callback runs, so exactly one
        // error has been recorded.
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(grid()->rowCount(), 0);
        dialog.close();
        // The parameters are already back at their defaults right after close(), before Open() has
        // returned.
        EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));
    });
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(isDefault(dialog.parametrosPesquisa));

    // OK on an empty result in single-choice mode: an empty list.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT nome \"Almoxarifado\", codigo_almoxarifado \"Código\" FROM talvo_mat.almoxarifado "
        "WHERE 1 = 0");
    whenShown(&dialog, [&] { button("B_OK")->click(); });
    const std::unique_ptr<QStringList> chosen = dialog.Open();
    ASSERT_TRUE(chosen);
    // An accepted dialog with no rows yields an empty list, which a caller can tell apart from the
    // null pointer of a cancelled one.
    EXPECT_TRUE(chosen->isEmpty());
}

TEST_F(PesquisaGlobal5ReportTest, MoreColumnsAfterFewerAndTheColumnWidthRule)
{
    // Three columns: they share the grid's width.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT nome \"Almoxarifado\", codigo_almoxarifado \"Código\" FROM talvo_mat.almoxarifado");
    whenShown(&dialog, [&] {
        EXPECT_TRUE(grid()->columnAutoWidth());
        // Two data columns take grid columns 1 and 2, so column 3 is the first unused one.
        EXPECT_FALSE(grid()->column(3)->isVisible());
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());

    // Five data columns after two: every one shown, each sized to its content.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT nome \"Almoxarifado\", codigo_almoxarifado \"Código\", codigo_empresa \"Empresa\", "
        "length(nome) \"Tamanho\", upper(nome) \"Maiúsculo\" FROM talvo_mat.almoxarifado");
    whenShown(&dialog, [&] {
        EXPECT_FALSE(grid()->columnAutoWidth());
        // Columns 3 to 5 were hidden by the previous call on the same dialog and have to be made
        // visible again.
        for (int c = 1; c <= 5; ++c)
            EXPECT_TRUE(grid()->column(c)->isVisible()) << c;
        EXPECT_FALSE(grid()->column(6)->isVisible());
        EXPECT_EQ(grid()->column(5)->caption(), QStringLiteral("Maiúsculo"));
        // The statement has no ATIVO column and no name was given for one, so the active filter is
        // not offered.
        EXPECT_FALSE(child<QFrame>(&dialog, "pnlAtivo")->isVisible());
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PesquisaGlobal5ReportTest, ScreenshotOfTheWarehouseLookup)
{
    // Both boxes, so the inactive warehouses show in red under the dark blue focused row.
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    dialog.parametrosPesquisa.ResultField = 2;
    whenShown(&dialog, [&] {
        box("chkInativos")->click();
        const QImage shot = QImage(lookuptest::saveShot(&dialog, QStringLiteral("lookup_almoxarifado")));
        // Fixes the size of the dialog in pixels, so a layout change that resizes the window is
        // caught.
        EXPECT_EQ(shot.size(), QSize(526, 380));
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());

    dialog.parametrosPesquisa.Sql = kMarcaveis;
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    whenShown(&dialog, [&] {
        button("b_SelecionarTodos")->click();
        lookuptest::saveShot(&dialog, QStringLiteral("lookup_multipla_selecao"));
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());
}

TEST_F(PesquisaGlobal5ReportTest, ActiveFlagNameGivenInLowerCase)
{
    // The given name matches no upper-cased column name: the flag column stays visible and
    // searchable, while the filter line uses the name as given.
    dialog.parametrosPesquisa.Sql = kAlmoxarifados;
    dialog.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ativo");
    whenShown(&dialog, [&] {
        // The flag now counts as an ordinary column, so three entries are offered instead of two.
        EXPECT_EQ(columns()->count(), 3);
        EXPECT_EQ(columns()->itemText(2), QStringLiteral("ATIVO"));
        EXPECT_TRUE(grid()->column(3)->isVisible());
        // PostgreSQL folds unquoted names to lower case, so ativo and ATIVO name the same column
        // in the filter. The row count below matches the active warehouses for that reason.
        EXPECT_EQ(query().sql().last(), QStringLiteral(" AND ativo = 1 "));
        EXPECT_EQ(grid()->rowCount(), warehouses("ativo = 1"));
        button("B_Cancela")->click();
    });
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
