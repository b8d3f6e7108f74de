// The ledger screen: show steps, selection, the load with its balances and totals, the
// dynamic filters, row colours, lookups, and the headless demo.

#include "LedgerFixture.h"
#include "framework/FrameworkFixture.h"
#include "framework/TF_FiltroGlobal2.h"

#include "errors/TF_Erro.h"
#include "framework/ToolBand.h"
#include "ledger/LedgerDemo.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "module/Globals.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using ledgertest::Asked;
using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;
using ledgertest::whenShown;

namespace {

// Compared in full with the text of the request, so a change of a single character in the screen's
// question has to be made here too.
const QString kQuestion = QStringLiteral(
    "Deseja ativar os Filtros dinâmicos da Grade de Dados? Esta operação pode levar alguns minutos.");
// The entry numbers of warehouse 901 for March 2025 over all products, in grid order. Product
// 90001 alone has 1004, 1006 and 1008 of them.
const QStringList kAllMarch = {"1004", "1005", "1006", "1007", "1008", "1011"};

// Reads the palette's WindowText role, the one a QLabel paints its text with; a colour set by
// another route would not show up here.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST_F(LedgerTest, ShowStepsLayoutAndColumns)
{
    // Something prepared earlier in the session: the show opens it and closes it again.
    hostExec("CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(901, 0, '2025-03-01', '2025-03-31')");
    TestLedger& s = open();
    EXPECT_EQ(s.objectName(), "F_Conta_Corrente_Produto");
    EXPECT_EQ(s.windowTitle(), "Conta Corrente Produto");
    EXPECT_TRUE(s.isMaximized());
    EXPECT_FALSE(s.MainTable->isActive());
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_FALSE(s.GroupBox1->isVisible());
    EXPECT_FALSE(s.pnlAguarde->isVisible());
    // The expected day is the database session's current_date, not the test machine's clock, and
    // both period fields have to start on it.
    const QDate today = QDate::fromString(QString::fromStdString(hostScalar("SELECT current_date::text")), Qt::ISODate);
    EXPECT_EQ(s.DateEdit1->date(), today);
    EXPECT_EQ(s.DateEdit2->date(), today);
    EXPECT_EQ(s.DateEdit1->text(), today.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(s.Label2->text(), "< Nenhum >");
    EXPECT_EQ(s.lbAlmoxarifado->text(), "< Todos >");
    EXPECT_EQ(s.Edit1->width(), 59);
    EXPECT_EQ(s.Label2->width(), 460);
    EXPECT_EQ(s.lbAlmoxarifado->width(), 278);
    EXPECT_EQ(s.DateEdit1->width(), 121);
    EXPECT_EQ(s.DateEdit2->width(), 121);
    EXPECT_EQ(s.GroupBox1->size(), QSize(622, 75));
    EXPECT_EQ(s.pnlAguarde->geometry(), QRect(314, 262, 736, 242));
    EXPECT_EQ(s.ProgressBar1->width(), 685);
    EXPECT_EQ(s.ToolBar2->height(), 36);
    EXPECT_EQ(s.btnExportaExcel->hint(), "Exportar Dados para o Excel");
    EXPECT_EQ(s.B_VlrCusto->width(), 143);

    // New, Edit and Delete hidden and disabled, Print hidden; the menu's Edit and Delete too.
    for (QWidget* hidden : {static_cast<QWidget*>(s.B_Novo), static_cast<QWidget*>(s.B_Altera),
                            static_cast<QWidget*>(s.B_Exclui), static_cast<QWidget*>(s.B_Print)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_FALSE(s.B_Altera->isEnabled());
    EXPECT_FALSE(s.B_Exclui->isEnabled());
    EXPECT_FALSE(s.Altera1->isEnabled());
    EXPECT_FALSE(s.Exclui1->isEnabled());
    EXPECT_TRUE(s.B_Localiza->isVisible());
    EXPECT_TRUE(s.B_Filtro->isVisible());
    EXPECT_TRUE(s.B_Sair->isVisible());

    struct Column {
        const char* caption;
        const char* field;
        int width;
        bool editable;
    };
    // The 25 visible columns in display order, each compared by position, so adding or moving a
    // column means changing this table at the same index. The hidden CODIGO_MATERIAL follows them
    // at index 25 and is checked apart.
    const Column columns[] = {
        {"ID Conta Corrente", "SEQUENCIAL_MATERIAL", 114, true}, {"Produto", "CODIGO_PRODUTO", 76, false},
        {"Nome", "DESCRICAO_MATERIAL", 233, false},              {"Data Saldo", "DATA_SALDO", 91, false},
        {"Op.", "OPERACAO", 45, false},                          {"Esp.", "ESPECIE", 50, false},
        {"Documento", "DOCUMENTO", 118, false},                  {"Almox.", "CODIGO_ALMOXARIFADO", 77, false},
        {"Quantidade", "QUANTIDADE", 89, false},                 {"Und. Medida", "CODIGO_UNIDADE_DIGITADA", 89, false},
        {"Unidade", "QUANTIDADE2", 73, false},                   {"Valor Unitário", "VALOR_UNITARIO", 102, false},
        {"Valor Total", "VALOR_TOTAL", 101, false},              {"CMP", "CMP", 64, false},
        {"Tipo Movimentação", "DESCRICAO_TIPO_MOVIMENTACAO", 136, false},
        {"Data Movimentação", "DATA_DIGITACAO", 139, true},      {"Usuário", "USUARIO", 116, false},
        {"Terminal", "NOME_TERMINAL", 94, true},                 {"Código Obj Custo", "CODIGO_OBJETO_CUSTO", 109, true},
        {"Objeto de Custo", "DESCRICAO_OBJETO_CUSTO", 129, false}, {"Histórico", "DESC_HISTORICO", 143, false},
        // the ledger's own, after the others: each movement's balances and weight per piece
        {"Saldo Unidade", "SALDO_UNIDADE", 104, false},          {"Saldo Quantidade", "SALDO_QUANTIDADE", 122, false},
        {"Peso/Unidade", "PESO_UNIDADE", 96, false},             {"Desvio Peso (%)", "DESVIO_PESO", 104, false},
    };
    // Asserted rather than expected, because the loop below dereferences columns 0 to 24 and the
    // lines after it column 25.
    ASSERT_EQ(grid().columnCount(), 26);
    for (int i = 0; i < 25; ++i) {
        const ui::GridColumn* c = grid().column(i);
        EXPECT_EQ(c->caption(), QString::fromUtf8(columns[i].caption)) << i;
        EXPECT_EQ(c->fieldName(), QString::fromLatin1(columns[i].field)) << i;
        EXPECT_EQ(c->width(), columns[i].width) << i;
        EXPECT_EQ(c->isEditable(), columns[i].editable) << i;
        EXPECT_EQ(c->headerAlignment(), Qt::AlignCenter) << i;
        EXPECT_TRUE(c->isVisible()) << i;
    }
    EXPECT_EQ(grid().column(25)->fieldName(), "CODIGO_MATERIAL");
    EXPECT_FALSE(grid().column(25)->isVisible());

    // The order of the three footer items is what every footerText(n) in the other tests relies
    // on: 0 is the total value, 1 the quantity and 2 the units.
    ASSERT_EQ(grid().footerItemCount(), 3);
    EXPECT_EQ(grid().footerItemColumn(0), grid().columnIndex(QStringLiteral("VALOR_TOTAL")));
    EXPECT_EQ(grid().footerItemColumn(1), grid().columnIndex(QStringLiteral("QUANTIDADE")));
    EXPECT_EQ(grid().footerItemColumn(2), grid().columnIndex(QStringLiteral("QUANTIDADE2")));
    EXPECT_EQ(s.cxGridTV, &grid());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, ConfigurationSwitchesOrderTheBottomToolbarAndShowTheCostButton)
{
    struct Case {
        int estoqueAutomatico;
        int integracaoTotvs;
    };
    // The ERP's configuration is not the application role's to change: the cluster owner does.
    const testsupport::PgConn owner = db().connect();
    // All four combinations are run, because the two switches must act independently: the first
    // moves the bottom toolbar, the second only decides whether the cost button shows.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        // Runs on the owner's own connection outside a transaction block, so it is committed at
        // once and the session of the screen opened next can see it. Without a WHERE clause it
        // sets every row of the table.
        testsupport::exec(owner.get(), "UPDATE talvo.config_talvo SET estoque_automatico = "
                                           + std::to_string(c.estoqueAutomatico)
                                           + ", integracao_totvs = " + std::to_string(c.integracaoTotvs));
        TestLedger& s = open();
        QApplication::processEvents();
        const std::string what = "estoque_automatico " + std::to_string(c.estoqueAutomatico);
        if (c.estoqueAutomatico == 1) {
            EXPECT_FALSE(s.SpeedButton2->isVisible()) << what;
            // Hiding SpeedButton2 has to close its gap. With it shown, its 169 pixels put
            // ToolButton2 at 169 and the export button at 169 + 8 = 177; without it they move to 0
            // and 8.
            EXPECT_EQ(s.ToolButton2->x(), 0) << what;
        } else {
            EXPECT_TRUE(s.SpeedButton2->isVisible()) << what;
            EXPECT_EQ(s.SpeedButton2->x(), 0) << what;
            EXPECT_EQ(s.SpeedButton2->width(), 169) << what;
            EXPECT_EQ(s.ToolButton2->x(), 169) << what;
        }
        EXPECT_EQ(s.btnExportaExcel->x(), s.ToolButton2->x() + 8) << what;
        EXPECT_EQ(s.B_VlrCusto->isVisible(), c.integracaoTotvs == 1) << "integracao_totvs " << c.integracaoTotvs;
        // Each pass needs a screen opened after its own UPDATE, so this one is deleted before the
        // next pass calls open().
        delete screen.data();
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, LoadWithAProductShowsItsMovementsBalancesAndGrandTotals)
{
    TestLedger& s = open();
    selectMarch(QStringLiteral("90001"));
    EXPECT_EQ(s.Label2->text(), "Picanha Bovina Teste");
    EXPECT_EQ(s.lbAlmoxarifado->text(), "Câmara Teste");
    // Returns one entry for each message that came up during the load, together with the state of
    // the wait panel, cursor and progress bar at that moment. That is how the checks below can
    // look at a state that is over by the time the load returns.
    const std::vector<Asked> asked = load(ui::Button::No);
    ASSERT_TRUE(failures->texts.empty()) << joined(failures->texts);

    // The question, asked with the wait panel and the wait cursor up, after the totals.
    ASSERT_EQ(asked.size(), 1u);
    const Asked& q = asked.front();
    EXPECT_FALSE(q.request.isDialog);
    EXPECT_EQ(q.request.title, "Ativar Filtros Dinâmicos");
    EXPECT_EQ(q.request.text, kQuestion);
    EXPECT_EQ(q.request.icon, ui::Icon::Question);
    EXPECT_EQ(q.request.buttons, ui::Button::Yes | ui::Button::No);
    EXPECT_EQ(q.request.defaultButton, ui::Button::No);
    EXPECT_TRUE(q.waitPanelShown);
    EXPECT_TRUE(q.waitCursor);
    // 33 shows that the question comes in the middle of a load whose preparation succeeded. When
    // the preparation fails, the question comes with the bar still at 0, as
    // AFailedPreparationStillAsksHidesThePanelAndShowsTheTranslatedError expects.
    EXPECT_EQ(q.progress, 33);
    EXPECT_EQ(q.waitCaption, "Aguarde, carregando os dados ...");
    EXPECT_FALSE(s.pnlAguarde->isVisible());
    // A null override cursor means that each cursor pushed during the load was popped again. One
    // push too many would leave the whole application with the wait cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(s.ProgressBar1->value(), 100);

    // The package got the product's material (9001), not the product code.
    EXPECT_EQ(entries(), (QStringList{"1004", "1006", "1008"}));
    EXPECT_EQ(grid().dataMode(), ui::DataMode::LoadOnDemand);
    // The footer adds exits to entries without a sign: 100 + 30 = 130 KG and 10 + 3 = 13 units.
    // The closing balances are the same numbers only because the opening ones, 60 and 6, happen to
    // be twice the exits; the two figures are computed differently and differ for other data.
    EXPECT_EQ(grid().footerText(0), "4.790,00");
    EXPECT_EQ(grid().footerText(1), "130,000");
    EXPECT_EQ(grid().footerText(2), "13");
    // Each column has its own number of decimals: five for the quantity, six for the unit value,
    // two for the total, where 50 × 36 = 1.800,00. The footer shows the same quantity column with
    // three, so cell and footer formats have to be kept apart.
    EXPECT_EQ(grid().displayText(0, QStringLiteral("QUANTIDADE")), "50,00000");
    EXPECT_EQ(grid().displayText(0, QStringLiteral("VALOR_UNITARIO")), "36,000000");
    EXPECT_EQ(grid().displayText(0, QStringLiteral("VALOR_TOTAL")), "1.800,00");
    EXPECT_EQ(grid().displayText(0, QStringLiteral("QUANTIDADE2")), "5,00");
    EXPECT_EQ(grid().displayText(0, QStringLiteral("CMP")), "34");  // as the package delivers it

    // The balance block: opening 60 KG / 6 UN, entries 100 / 10, exits 30 / 3, closing 130 / 13.
    EXPECT_TRUE(s.GroupBox1->isVisible());
    EXPECT_EQ(s.GroupBox1->width(), 622);
    // The closing figures follow from the others: 6 + 10 - 3 = 13 units and 60 + 100 - 30 = 130
    // KG. Units are shown without decimals and kilograms with three.
    const std::pair<const char*, const char*> shown[] = {
        {"SALDO_ANTERIOR_UN", "6"},       {"ENTRADAS_UN", "10"},       {"SAIDAS_UN", "3"},
        {"SALDO_ATUAL_UN", "13"},         {"SALDO_ANTERIOR_KG", "60,000"}, {"ENTRADAS_KG", "100,000"},
        {"SAIDAS_KG", "30,000"},          {"SALDO_ATUAL_KG", "130,000"},
    };
    for (const auto& [field, text] : shown) {
        EXPECT_EQ(balance(field), QString::fromLatin1(text)) << field;
        // The labels are found by object name, "dbt" followed by the field name, so renaming
        // either one breaks this lookup and the pointer is null on the next line.
        const auto* label = s.GroupBox1->findChild<QLabel*>(QStringLiteral("dbt") + QString::fromLatin1(field));
        // The prefix matches both SALDO_ATUAL_UN and SALDO_ATUAL_KG, so the two closing balances
        // are expected in red and the six other figures in navy.
        const bool closing = QString::fromLatin1(field).startsWith(QLatin1String("SALDO_ATUAL"));
        EXPECT_EQ(textColour(label), closing ? QColor(255, 0, 0) : QColor(0, 0, 128)) << field;
        EXPECT_TRUE(label->font().bold()) << field;
        EXPECT_TRUE(label->alignment() & Qt::AlignRight) << field;
    }
    // One unit label stands beside each of the four kilogram figures. The fourth belongs to the
    // closing balance and so shares its red.
    for (int c = 1; c <= 4; ++c) {
        const auto* unit = s.GroupBox1->findChild<QLabel*>(QStringLiteral("dbtUnidade%1").arg(c));
        EXPECT_EQ(unit->text(), "KG");
        EXPECT_EQ(textColour(unit), c == 4 ? QColor(255, 0, 0) : QColor(0, 0, 128));
    }
}

TEST_F(LedgerTest, ProductEmptyOrZeroLoadsAllProductsWithoutTheBlock)
{
    TestLedger& s = open();
    // An empty code and "0" are two ways to ask for all products and must give the same name, rows
    // and totals. The balance block describes one product, so it stays hidden for both.
    for (const QString& product : {QString(), QStringLiteral("0")}) {
        selectMarch(product);
        EXPECT_EQ(s.Label2->text(), "< Todos >") << product.toStdString();
        load();
        EXPECT_EQ(entries(), kAllMarch) << product.toStdString();
        EXPECT_FALSE(s.GroupBox1->isVisible());
        EXPECT_EQ(grid().footerText(0), "8.415,00");
        EXPECT_EQ(grid().footerText(1), "420,000");
        EXPECT_EQ(grid().footerText(2), "24");
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, LoadsWithoutRowsHideTheBlockAndStillAsk)
{
    // An empty warehouse; a product code that does not exist (its material binds NULL).
    struct Case {
        double warehouse;
        const char* product;
        const char* productName;
    };
    TestLedger& s = open();
    for (const Case c : {Case{902, "90001", "Picanha Bovina Teste"}, Case{901, "12345", ""}}) {
        // A load with rows first, so that the block and the totals have something to lose.
        selectMarch(QStringLiteral("90001"));
        load();
        // Asserted because the check further down that the block is hidden proves something only
        // if it was visible just before.
        ASSERT_TRUE(s.GroupBox1->isVisible());
        select(c.warehouse, QString::fromLatin1(c.product), QDate(2025, 3, 1), QDate(2025, 3, 31));
        EXPECT_EQ(s.Label2->text(), QString::fromUtf8(c.productName));
        const std::vector<Asked> asked = load();
        EXPECT_EQ(asked.size(), 1u) << c.product;
        EXPECT_TRUE(s.MainTable->isActive());
        EXPECT_TRUE(s.MainTable->isEmpty()) << c.product;
        EXPECT_FALSE(s.GroupBox1->isVisible()) << c.product;
        // An empty load has to write zeros into the footer. Totals left from the load before it
        // would read 4.790,00, 130,000 and 13 here.
        EXPECT_EQ(grid().footerText(0), "0,00");
        EXPECT_EQ(grid().footerText(1), "0,000");
        EXPECT_EQ(grid().footerText(2), "0");
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, F9WithoutAWarehouseOnlyWarnsAndTheWarehouseNameStays)
{
    TestLedger& s = open();
    selectMarch(QStringLiteral("90001"));
    load();
    ASSERT_EQ(entries().size(), 3);

    // Clearing the code keeps the name; F9 then warns and changes nothing.
    s.EdAlmoxarifado->setFocus();
    s.EdAlmoxarifado->clear();
    s.Edit1->setFocus();
    EXPECT_EQ(s.lbAlmoxarifado->text(), "Câmara Teste");
    const std::vector<Asked> asked =
        whileAnswering(ui::Button::Ok, [&] { QTest::keyClick(s.Edit1, Qt::Key_F9); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].request.isDialog);
    EXPECT_EQ(asked[0].request.kind, ui::DialogKind::Warning);
    EXPECT_EQ(asked[0].request.text, "Atenção! Informe o Almoxarifado!");
    EXPECT_EQ(asked[0].request.buttons, ui::Buttons(ui::Button::Ok));
    // Panel and cursor are still down when the warning comes, so the missing warehouse is noticed
    // before any part of the load begins. This is why the three rows and the block of the earlier
    // load are still there afterwards.
    EXPECT_FALSE(asked[0].waitPanelShown);
    EXPECT_FALSE(asked[0].waitCursor);
    EXPECT_EQ(entries().size(), 3);
    EXPECT_TRUE(s.GroupBox1->isVisible());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, CodesAreDigitsOnlyAndTheirNamesFollowThem)
{
    TestLedger& s = open();
    s.Edit1->setFocus();
    // Of the typed characters only 9, 0, 0, 0 and 1 get through; the letter, the quote, the blank
    // and the punctuation are dropped one by one without ending the input.
    QTest::keyClicks(s.Edit1, QStringLiteral("9a0'0 0-1;,."));
    EXPECT_EQ(s.Edit1->text(), "90001");
    s.Edit1->clear();
    QTest::keyClicks(s.Edit1, QStringLiteral("00090002"));
    s.EdAlmoxarifado->setFocus();  // leaving the field shows the name
    // Leading zeros go when the field is left: 00090002 becomes 90002, and the name is looked up
    // for that code.
    EXPECT_EQ(s.Edit1->text(), "90002");
    EXPECT_EQ(s.Label2->text(), "Costela Suína Teste");

    struct Case {
        CodeEdit* edit;
        QLabel* label;
        const char* text;
        const char* name;
    };
    // The order of the cases counts. Warehouse "0" keeps the name already shown, so it expects the
    // one the 902 case before it has put there. For products "0" and empty both mean all, and in
    // either field a code that does not exist blanks the name.
    const Case cases[] = {
        {s.Edit1, s.Label2, "0", "< Todos >"},
        {s.Edit1, s.Label2, "77777", ""},
        {s.Edit1, s.Label2, "", "< Todos >"},
        {s.EdAlmoxarifado, s.lbAlmoxarifado, "902", "Câmara Teste Vazia"},
        {s.EdAlmoxarifado, s.lbAlmoxarifado, "0", "Câmara Teste Vazia"},
        {s.EdAlmoxarifado, s.lbAlmoxarifado, "999", ""},
    };
    for (const Case& c : cases) {
        c.edit->setFocus();
        c.edit->setText(QString::fromLatin1(c.text));
        QTest::keyClick(c.edit, Qt::Key_Tab);
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.name)) << c.edit->objectName().toStdString() << " " << c.text;
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, EnterMovesThroughTheSelectionInTabOrder)
{
    TestLedger& s = open();
    s.Edit1->setFocus();
    const QWidget* expected[] = {s.EdAlmoxarifado, s.DateEdit1, s.DateEdit2};
    for (const QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each step starts where the one
        // before it ended: from the product code to the warehouse, then to the first date and to
        // the second.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(LedgerTest, F9WhileADateIsTypedUsesTheDateAsTyped)
{
    TestLedger& s = open();
    selectMarch(QString());
    s.DateEdit2->setFocus();
    // The cursor is put at the start because the digits overwrite the masked text in place:
    // 15032025 fills the day, month and year positions over 31/03/2025.
    s.DateEdit2->setCursorPosition(0);
    QTest::keyClicks(s.DateEdit2, QStringLiteral("15032025"));
    EXPECT_EQ(s.DateEdit2->date(), QDate(2025, 3, 31));  // not taken in yet
    // F9 has to take in the pending text before the period is read. Without that, the load would
    // run to the 31st, and 1007 and 1008 would be among the entries; with the 15th as the end they
    // are not.
    whileAnswering(ui::Button::No, [&] { QTest::keyClick(s.DateEdit2, Qt::Key_F9); });
    EXPECT_EQ(s.DateEdit2->date(), QDate(2025, 3, 15));
    EXPECT_EQ(QApplication::focusWidget(), s.EdAlmoxarifado);
    EXPECT_EQ(entries(), (QStringList{"1004", "1005", "1006", "1011"}));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// An impossible date is refused where it was typed, whether the field is left or F9 pressed in
// it: a warning names it, the field keeps the text and the focus, and nothing is loaded.
TEST_F(LedgerTest, AnImpossiblePeriodDateIsRefusedWhereItWasTyped)
{
    TestLedger& s = open();
    selectMarch(QString());
    for (MaskedDateEdit* edit : {s.DateEdit1, s.DateEdit2}) {
        for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_F9}) {
            SCOPED_TRACE(edit->objectName().toStdString() + (leave == Qt::Key_Tab ? " Tab" : " F9"));
            // Kept for two uses: the refused text must leave date() at this value, and the field
            // is set back to it before the next pass.
            const QDate before = edit->date();
            edit->setFocus();
            edit->setCursorPosition(0);
            QTest::keyClicks(edit, QStringLiteral("31022026"));
            // Both keys must give exactly one warning. With Tab the refusal comes from leaving the
            // field, with F9 from the attempt to load, and neither may lead to a second message
            // when the focus returns.
            const std::vector<Asked> asked = whileAnswering(ui::Button::Ok, [&] { QTest::keyClick(edit, leave); });
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].request.text,
                      QStringLiteral("A data \"31/02/2026\" não existe. Informe uma data válida, no formato dd/mm/aaaa."));
            EXPECT_EQ(asked[0].request.kind, ui::DialogKind::Warning);
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->displayText(), QStringLiteral("31/02/2026"));
            EXPECT_EQ(edit->date(), before);
            // Tells something only because this screen has not loaded yet: the data set is still
            // inactive, so any load, whatever its period, would show here.
            EXPECT_FALSE(s.MainTable->isActive()) << "a period never asked for was loaded";
            // Puts a date that exists back into the field. Otherwise the impossible text would
            // still be there when the next pass moves the focus, and that move would raise a
            // warning of its own.
            edit->setDate(before);
        }
    }
    // Corrected, it loads.
    load();
    EXPECT_EQ(entries(), kAllMarch);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// A load that finds nothing says so in the grid; the bar at the foot tells how many rows the
// grid holds of how many the load read.
TEST_F(LedgerTest, AnEmptyLoadSaysSoAndTheBarCountsTheRows)
{
    TestLedger& s = open();
    EXPECT_EQ(s.lblRegistros->text(), QString());
    select(902, QString(), QDate(2025, 3, 1), QDate(2025, 3, 31));
    load();
    ASSERT_TRUE(s.MainTable->isActive() && s.MainTable->isEmpty());
    EXPECT_EQ(grid().emptyText(), QStringLiteral("Nenhuma movimentação no período selecionado."));
    // With no rows the bar has its own short form instead of "0 de 0", and before the first load
    // it is empty. That keeps "nothing loaded yet" apart from "loaded and found nothing".
    EXPECT_EQ(s.lblRegistros->text(), QStringLiteral("0 movimentações"));
    s.width = 1366;
    s.showNormal();
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        s.resize(size);
        QApplication::processEvents();
        screenshot(&s, QStringLiteral("ledger-empty-%1.png").arg(size.width()));
    }

    selectMarch(QString());
    load(ui::Button::Yes);
    EXPECT_EQ(grid().emptyText(), QString());
    EXPECT_EQ(s.lblRegistros->text(), QStringLiteral("6 de 6 movimentações"));
    // A column filter narrows the view but not the data set, so only the first number falls: two
    // of the six March movements are exits. The bar has to follow the filter without another load.
    grid().setColumnFilter(grid().columnIndex(QStringLiteral("OPERACAO")), QStringLiteral("S"));
    EXPECT_EQ(s.lblRegistros->text(), QStringLiteral("2 de 6 movimentações"));
    screenshot(&s, QStringLiteral("ledger-count-filtered.png"));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, BalanceBlockSitsAt415OnAn800PixelScreenAndStaysAnchoredRight)
{
    // The width field holds the screen width the block is placed by and is separate from the
    // window's size: the window is 1100 pixels wide in both passes, yet only the pass with 800
    // puts the block at 415.
    for (const int width : {800, 1024}) {
        TestLedger& s = open();
        s.width = width;
        s.showNormal();
        s.resize(1100, 600);
        QApplication::processEvents();
        selectMarch(QStringLiteral("90001"));
        load();
        // The block is 622 pixels wide and ends 8 pixels before the panel's right edge. With a
        // panel of 1100 pixels that gives 1100 - 8 - 622 = 470, and 670 once the window has grown
        // by 200.
        const int anchored = s.Panel1->width() - 8 - 622;
        EXPECT_EQ(s.GroupBox1->x(), width == 800 ? 415 : anchored) << width;
        // Growing the window keeps the block's distance to the right edge ...
        s.resize(1300, 600);
        QApplication::processEvents();
        EXPECT_EQ(s.GroupBox1->x(), width == 800 ? 615 : anchored + 200) << width;
        // ... and every load puts it back at 415 on an 800-pixel screen.
        load();
        // On the 800-pixel screen the block has drifted to 415 + 200 = 615 with the window, and
        // the load takes it back to 415. On the wider screen a load has nothing to put back, so
        // the block stays where the anchor left it.
        EXPECT_EQ(s.GroupBox1->x(), width == 800 ? 415 : anchored + 200) << width;
        delete screen.data();
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, ExitsAreRedAndEverythingElseBlueInEveryColumn)
{
    TestLedger& s = open();
    selectMarch(QString());
    load(ui::Button::Yes);
    ASSERT_EQ(grid().rowCount(), 6);
    const int quantidade = grid().columnIndex(QStringLiteral("QUANTIDADE"));
    const QColor infoTip = QApplication::palette().color(QPalette::ToolTipBase);
    for (int row = 0; row < grid().rowCount(); ++row) {
        const bool exit = grid().displayText(row, QStringLiteral("OPERACAO")) == QLatin1String("S");
        // Covers the first 21 columns. The ledger's four balance and weight columns and the hidden
        // material code come after them and are not part of this check.
        for (int column = 0; column < 21; ++column) {
            const ui::CellStyle style = grid().cellStyle(row, column);
            EXPECT_EQ(style.text, exit ? QColor(255, 0, 0) : QColor(0, 0, 255)) << row << " " << column;
        }
        // The text colour has been checked above for this row too. Only the backgrounds and the
        // bold type are skipped, as the selection replaces them.
        if (row == grid().focusedRow())
            continue;  // the selected row keeps the selection's look
        EXPECT_TRUE(grid().cellStyle(row, quantidade).bold);
        EXPECT_EQ(grid().cellStyle(row, quantidade).background, QColor(229, 229, 229));
        for (const char* field : {"CODIGO_UNIDADE_DIGITADA", "QUANTIDADE2"})
            EXPECT_EQ(grid().cellStyle(row, grid().columnIndex(QString::fromLatin1(field))).background, infoTip);
        EXPECT_FALSE(grid().cellStyle(row, 0).bold);
    }
    EXPECT_EQ(grid().displayText(2, QStringLiteral("OPERACAO")), "S");  // 1006, the first exit
    EXPECT_TRUE(s.MainTable->isActive());
}

TEST_F(LedgerTest, DynamicFiltersYesFetchesAllAndOffersFilteringNoOffersNothing)
{
    TestLedger& s = open();
    selectMarch(QString());
    const int operacao = grid().columnIndex(QStringLiteral("OPERACAO"));

    // Yes has to fetch every row first, because from then on the grid filters and sorts in memory,
    // and a filter over part of the rows would give wrong counts and sums.
    load(ui::Button::Yes);
    EXPECT_EQ(grid().dataMode(), ui::DataMode::AllRows);
    EXPECT_TRUE(s.MainTable->allFetched());
    EXPECT_EQ(grid().rowCount(), 6);
    for (int c = 0; c < grid().columnCount(); ++c) {
        EXPECT_TRUE(grid().column(c)->filtering() && grid().column(c)->sorting()) << c;
        EXPECT_TRUE(grid().canSort(c) && grid().canFilter(c)) << c;
    }
    // The footer now sums what the view holds: only the exits once filtered on "S".
    QWidget* popup = grid().showFilterPopup(operacao);
    ASSERT_NE(popup, nullptr);
    popup->close();
    // Two exits remain. One is entry 1006 of product 90001 with 30 KG and 3 units, which leaves
    // 80,5 KG and 3 units for the other: 110,500 and 6 in the footer.
    grid().setColumnFilter(operacao, QStringLiteral("S"));
    EXPECT_EQ(grid().rowCount(), 2);
    EXPECT_EQ(grid().footerText(0), "1.996,25");
    EXPECT_EQ(grid().footerText(1), "110,500");
    EXPECT_EQ(grid().footerText(2), "6");
    // Emits the header's signal directly, which has the same effect on the grid as a user's click
    // on the title, without working out where the section lies on the screen.
    grid().horizontalHeader()->sectionClicked(grid().columnIndex(QStringLiteral("VALOR_TOTAL")));
    EXPECT_EQ(grid().sortOrder(grid().columnIndex(QStringLiteral("VALOR_TOTAL"))), ui::SortOrder::Ascending);

    // No: back to load on demand, filters and sorts gone, none offered; the package's totals.
    load(ui::Button::No);
    EXPECT_EQ(grid().dataMode(), ui::DataMode::LoadOnDemand);
    EXPECT_FALSE(grid().isFiltered(operacao));
    EXPECT_EQ(grid().sortColumn(), -1);
    for (int c = 0; c < grid().columnCount(); ++c) {
        EXPECT_FALSE(grid().column(c)->filtering() || grid().column(c)->sorting()) << c;
        EXPECT_FALSE(grid().canSort(c) || grid().canFilter(c)) << c;
    }
    EXPECT_EQ(grid().showFilterPopup(operacao), nullptr);
    EXPECT_EQ(grid().footerText(0), "8.415,00");
    EXPECT_EQ(grid().footerText(1), "420,000");
    EXPECT_EQ(grid().footerText(2), "24");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, AFailedPreparationStillAsksHidesThePanelAndShowsTheTranslatedError)
{
    TestLedger& s = open();
    // Warehouse 999 is not registered: the package refuses it.
    select(999, QString(), QDate(2025, 3, 1), QDate(2025, 3, 31));
    const std::vector<Asked> asked = load(ui::Button::Yes);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.title, "Ativar Filtros Dinâmicos");
    EXPECT_TRUE(asked[0].waitPanelShown);
    // The bar is still at 0, so the package refused before any step was counted. The question is
    // asked all the same, and the error reaches the handler once.
    EXPECT_EQ(asked[0].progress, 0);
    EXPECT_FALSE(s.pnlAguarde->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(s.MainTable->isActive());
    ASSERT_EQ(failures->texts.size(), 1u);
    // Here the recorder gets the raw message with its code. The translation is the work of the
    // module's own handler, which the second half of the test puts back in charge.
    EXPECT_NE(failures->texts[0].find("ORA-20004"), std::string::npos) << failures->texts[0];

    // With the module's own handler the error dialog shows the database's translation.
    failures.reset();
    QString shown;
    // Arranged before the load because the dialog comes up during it. The text is read first, then
    // the dialog is closed by its own button so that the load can return.
    whenShown(F_Erro, [&] {
        shown = F_Erro->memoText();
        F_Erro->SpeedButton1Click();
    });
    load(ui::Button::No);
    EXPECT_EQ(shown, "Almoxarifado 999 não cadastrado.");
    EXPECT_FALSE(s.pnlAguarde->isVisible());
}

TEST_F(LedgerTest, ALoadStartedWhileAnotherRepaintsDoesNothing)
{
    TestLedger& s = open();
    selectMarch(QString());
    int nested = 0;
    // Fires during the first repaint of the load, as a second F9 or click would.
    QTimer::singleShot(0, &s, [&] {
        ++nested;
        // The key goes to the focused widget, or to the screen itself when none has the focus.
        // Both ways to start a load, F9 and the button, are tried within the same repaint.
        QTest::keyClick(s.focusWidget() ? s.focusWidget() : static_cast<QWidget*>(&s), Qt::Key_F9);
        s.b_executa->click();
    });
    const std::vector<Asked> asked = load();
    // Proves that the timer really fired inside the load; without it, a load that processed no
    // events would pass as well. A second load let through would have asked its own question and
    // made the next count 2.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(entries(), kAllMarch);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, ACloseDuringALoadIsRefusedSoTheScreenOutlivesIt)
{
    TestLedger& s = open();
    selectMarch(QString());
    // Fires during the first repaint of the load, as a click on the close box would.
    QTimer::singleShot(0, &s, [&] {
        s.close();
        s.reject();
    });
    load();
    // Both ways out, close() and reject(), must be refused while the load runs, since it goes on
    // using the screen's widgets and data set after the repaint returns.
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(entries(), kAllMarch);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    s.close();  // once the load is over, closing works again
    EXPECT_FALSE(s.isVisible());
}

TEST_F(LedgerTest, LookupsPutTheChosenCodeAndNameIntoTheSelection)
{
    TestLedger& s = open();
    // F3 in the product code: the single-choice lookup on products; one match accepts at once.
    whenShown(F_PesquisaGlobal5, [] {
        F_PesquisaGlobal5->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("Contendo"));
        auto* search = F_PesquisaGlobal5->findChild<QLineEdit*>(QStringLiteral("Word_Search"));
        search->setText(QStringLiteral("Costela Suína Teste"));
        QTest::keyClick(search, Qt::Key_Return);
    });
    s.Edit1->setFocus();
    QTest::keyClick(s.Edit1, Qt::Key_F3);
    EXPECT_EQ(s.Edit1->text(), "90002");
    EXPECT_EQ(s.Label2->text(), "Costela Suína Teste");

    // Cancelled: nothing changes.
    whenShown(F_PesquisaGlobal5, [] { F_PesquisaGlobal5->reject(); });
    s.SpeedButton1->click();
    EXPECT_EQ(s.Edit1->text(), "90002");

    // The warehouse button: the multi-select lookup with the screen's statement and column.
    TParametrosPesquisa seen;
    // The parameters are copied while the dialog is open, so that the checks after the click do
    // not depend on what the shared lookup form holds once it has closed.
    whenShown(F_PesquisaGlobal5Report, [&] {
        seen = F_PesquisaGlobal5Report->parametrosPesquisa;
        auto* view = F_PesquisaGlobal5Report->findChild<ui::GridView*>(QStringLiteral("cxGrid1DBTableView1"));
        // The row is found by its code, so the order in which the lookup lists the warehouses does
        // not matter.
        for (int row = 0; row < view->rowCount(); ++row)
            if (view->displayText(row, QStringLiteral("Código")) == QLatin1String("901"))
                view->setFocusedRow(row);
        F_PesquisaGlobal5Report->findChild<QToolButton*>(QStringLiteral("B_OK"))->click();
    });
    s.b_almoxarifado->click();
    EXPECT_EQ(seen.Sql, "Select /*PRG 6238*/ A.nome \"Almoxarifado\", A.codigo_almoxarifado \"Código\", ativo "
                        "from Talvo_Mat.Almoxarifado A Where talvo.permissao_empresa(A.Codigo_Empresa) = 1 ");
    // Result columns are counted from one: the statement selects the name first and the code
    // second, so 2 makes the lookup return the warehouse code, "901".
    EXPECT_EQ(seen.ResultField.toInt(), 2);
    EXPECT_EQ(s.EdAlmoxarifado->text(), "901");
    EXPECT_EQ(s.lbAlmoxarifado->text(), "Câmara Teste");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, ExportNeedsRowsAndTheLaterCommandsHaveTheirButtons)
{
    TestLedger& s = open();
    // Three states are told apart: no data set open, one open without rows, and one with rows. The
    // button may act only in the third, so testing for an active data set alone would not be
    // enough.
    s.btnExportaExcel->click();  // nothing loaded
    EXPECT_EQ(s.exports, 0);
    select(902, QString(), QDate(2025, 3, 1), QDate(2025, 3, 31));
    load();
    s.btnExportaExcel->click();  // loaded, no rows
    EXPECT_EQ(s.exports, 0);
    selectMarch(QString());
    load();
    s.btnExportaExcel->click();
    EXPECT_EQ(s.exports, 1);
    s.SpeedButton2->click();
    EXPECT_EQ(s.recalculations, 1);
    s.B_VlrCusto->click();
    EXPECT_EQ(s.costAdjustments, 1);
}

TEST_F(LedgerTest, ScreenshotsOfTheLedgerOnDemoData)
{
    // A wide window, as on a workstation screen.
    TestLedger& s = open();
    s.width = 1366;
    s.showNormal();
    s.resize(1366, 720);
    QApplication::processEvents();
    select(10, QStringLiteral("10010"), QDate(2026, 1, 1), QDate(2026, 12, 31));
    load(ui::Button::Yes);
    ASSERT_TRUE(failures->texts.empty()) << joined(failures->texts);
    EXPECT_TRUE(s.GroupBox1->isVisible());
    EXPECT_GT(grid().rowCount(), 100);
    screenshot(&s, QStringLiteral("ledger_produto.png"));

    select(10, QString(), QDate(2026, 1, 1), QDate(2026, 12, 31));
    load(ui::Button::No);
    EXPECT_FALSE(s.GroupBox1->isVisible());
    screenshot(&s, QStringLiteral("ledger_todos.png"));

    // The 800-pixel screen, maximised, with the block at 415.
    s.width = -1;
    s.showMaximized();
    QApplication::processEvents();
    select(10, QStringLiteral("10010"), QDate(2026, 1, 1), QDate(2026, 12, 31));
    load(ui::Button::No);
    EXPECT_EQ(s.GroupBox1->x(), 415);
    screenshot(&s, QStringLiteral("ledger_800.png"));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, HeadlessDemoWritesAPictureAndASummary)
{
    TestLedger& s = open();
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("ledger.png"));
    const QString summary = dir.filePath(QStringLiteral("summary.txt"));
    bool ok = false;
    // The method is called by its name and argument types, so runDemo must stay invokable with
    // exactly this signature. The call returning true only says that the method was found; ok
    // carries the demo's own result, which needs the direct connection to be filled in before the
    // call returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s, "runDemo", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                                          Q_ARG(double, 901), Q_ARG(double, 90001), Q_ARG(QDate, QDate(2025, 3, 1)),
                                          Q_ARG(QDate, QDate(2025, 3, 31)), Q_ARG(bool, true), Q_ARG(QString, picture),
                                          Q_ARG(QString, summary)));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QImage(picture).isNull());
    QFile file(summary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The lines are matched as parts of the summary, so others may stand between them. Their
    // figures are those of LoadWithAProductShowsItsMovementsBalancesAndGrandTotals, since
    // warehouse, product and period are the same.
    for (const char* line : {"warehouse: 901 - Câmara Teste", "product: 90001 - Picanha Bovina Teste",
                             "period: 01/03/2025 to 31/03/2025", "rows: 3",
                             "footer totals: Valor Total 4.790,00 | Quantidade 130,000 | Unidade 13",
                             "balances (Unidade): Inicial 6 | Entradas 10 | Saídas 3 | Saldo Atual 13",
                             "balances (Quantidade): Inicial 60,000 KG | Entradas 100,000 KG | Saídas 30,000 KG | "
                             "Saldo Atual 130,000 KG",
                             "result: loaded"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();

    // A failing load is reported in the summary, not thrown.
    EXPECT_FALSE(ledger::runDemo(s, 999, 0, QDate(2025, 3, 1), QDate(2025, 3, 31), false, picture, summary));
    // The file is closed and opened again so that reading starts at the beginning of the new
    // summary and not at the end of the old one.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("result: failed: ")));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

namespace {

// Rows the host's session has read from the movements table so far (its statistics flushed
// first, so that what it read last counts).
long long movementsRead(PGconn* host)
{
    // PostgreSQL sessions pass their table statistics on with a delay; this makes the next flush
    // happen without waiting. It is a statement of its own because the flush comes at its end,
    // before the query below reads the view.
    testsupport::exec(host, "SELECT pg_stat_force_next_flush()");
    // Rows read by whole-table scans and rows fetched through indexes are added up, so the figure
    // does not depend on the plan. The view counts the reads of all sessions since the statistics
    // began, so only differences between two calls mean anything.
    return std::stoll(testsupport::scalar(
        host, "SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) FROM pg_stat_user_tables "
              "WHERE relid = 'talvo_mat.conta_corrente_estoque'::regclass"));
}

// The cursors open on the session (the statement asking is an unnamed portal, not counted).
const char* const kOpenCursors = "SELECT count(*) FROM pg_cursors WHERE name <> ''";

// Some statements below spell this number out as 902, so the constant and those texts have to
// change together.
constexpr int kLargeWarehouse = 902;
constexpr int kLargeCount = 20000;

} // namespace

// Runs the ledger against 20,000 generated movements in a warehouse the smaller tests find empty
// in March 2025. That is many batches, so it can be seen what is read before the question, after
// it and on demand. A second connection plays the other user, who locks, changes or deletes rows
// while the question waits.
class LargeLedgerLoadTest : public LedgerTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, as the database used by the lines below comes from it.
        // The rows are generated before the screen opens and the period is selected, so each test
        // starts just short of the load itself.
        LedgerTest::SetUp();
        admin = db().connect();
        testsupport::exec(admin.get(), "CALL talvo_mat.gera_movimentos(" + std::to_string(kLargeWarehouse) + ", "
                                           + std::to_string(kLargeCount) + ")");
        // After so many new rows the planner needs current statistics; with old ones it could
        // choose plans that read far more than the limits these tests set.
        testsupport::exec(admin.get(), "ANALYZE talvo_mat.conta_corrente_estoque");
        // What the generation read counts before the tests look at the reads of the load.
        testsupport::exec(admin.get(), "SELECT pg_stat_force_next_flush()");
        testsupport::exec(admin.get(), "SELECT 1");
        open();
        select(kLargeWarehouse, QString(), QDate(2026, 1, 1), QDate(2026, 12, 31));
    }

    // The session's state while the question waits.
    struct AtTheQuestion {
        // The starting values cannot occur in a load that reached the question, so a question that
        // did not come fails the checks instead of passing with zeros.
        int rowsShown = -1;
        qint64 rowsTransferred = -1;
        PGTransactionStatusType transaction = PQTRANS_UNKNOWN;
        std::string cursors;
        long long movementsRead = -1;
    };

    // Loads, running whileAsked when the dynamic-filter question comes, then answering.
    AtTheQuestion loadAnswering(ui::Button answer, const std::function<void()>& whileAsked = {})
    {
        AtTheQuestion seen;
        // Picks the question out by its title and answers any other message with Ok, so that a
        // warning does not run the interruption or overwrite the figures. The responder is in
        // force only until this method returns.
        const ui::ScopedResponder responder([&](const ui::MessageRequest& r) {
            if (r.title != QStringLiteral("Ativar Filtros Dinâmicos"))
                return ui::Button::Ok;
            // The figures are all taken before whileAsked runs, because that may lock the table or
            // end the session, after which these queries would wait or fail.
            seen.rowsShown = grid().rowCount();
            seen.rowsTransferred = screen->MainTable->rowsTransferred();
            seen.transaction = PQtransactionStatus(conn());
            seen.cursors = hostScalar(kOpenCursors);
            seen.movementsRead = movementsRead(conn());
            if (whileAsked)
                whileAsked();
            return answer;
        });
        // The click returns when the load is over, with the question answered on the way, so the
        // responder has filled in the result by the time it is returned.
        screen->b_executa->click();
        return seen;
    }

    std::vector<qint64> entryNumbers()
    {
        std::vector<qint64> list;
        const db::RowStore& rows = screen->MainTable->rows();
        const int col = screen->MainTable->fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
        for (int r = 0; r < rows.rowCount(); ++r)
            list.push_back(qint64(rows.number(r, col)));
        return list;
    }

    // A session of its own, so what it does reaches the ledger as another user's work would. It
    // also stays usable when a test terminates the host's session.
    testsupport::PgConn admin;
};

TEST_F(LargeLedgerLoadTest, FirstRowsShowBeforeTheRestIsReadAndNothingStaysOpenWhileTheQuestionWaits)
{
    // The preparation reads the warehouse's movements once, through an index or the whole table.
    const long long table = std::stoll(hostScalar("SELECT count(*) FROM talvo_mat.conta_corrente_estoque"));
    // Taken after the count above, which itself reads the table and would otherwise be charged to
    // the load.
    const long long before = movementsRead(conn());
    const AtTheQuestion seen = loadAnswering(ui::Button::Yes);

    // On screen: the first batch. On the server: the preparation's one pass over the warehouse
    // and that batch, nothing more; no transaction and no cursor kept while the user decides.
    const int batch = screen->MainTable->batchSize();
    EXPECT_EQ(seen.rowsShown, batch);
    EXPECT_EQ(seen.rowsTransferred, batch);
    EXPECT_EQ(seen.transaction, PQTRANS_IDLE);
    EXPECT_EQ(seen.cursors, "0");
    EXPECT_GE(seen.movementsRead - before, kLargeCount);
    // The preparation may scan the whole table once, which accounts for the first term, and 20,000
    // / 4 = 5,000 rows of slack leave room for the first batch. Reading the remaining rows as well
    // would add nearly 20,000 and go over the limit.
    EXPECT_LT(seen.movementsRead - before, table + kLargeCount / 4)
        << "the server read the rest of the ledger before the question";

    // After Yes: every row once, in entry order, and again nothing left open.
    EXPECT_EQ(grid().dataMode(), ui::DataMode::AllRows);
    EXPECT_EQ(grid().rowCount(), kLargeCount);
    EXPECT_EQ(screen->MainTable->rowsTransferred(), kLargeCount);
    const long long afterYes = movementsRead(conn()) - seen.movementsRead;
    EXPECT_GE(afterYes, kLargeCount - batch);
    // Yes still needs 20,000 less the first batch. Up to 25,000 reads are allowed, while going
    // through the rows twice would take about 40,000.
    EXPECT_LT(afterYes, kLargeCount + kLargeCount / 4) << "rows read more than once";
    const std::vector<qint64> seq = entryNumbers();
    // Sorted and without equal neighbours means strictly rising, so no entry came twice at the
    // seam between two batches. Together with the row count above this shows that none was lost
    // either.
    EXPECT_TRUE(std::is_sorted(seq.begin(), seq.end()) && std::adjacent_find(seq.begin(), seq.end()) == seq.end());
    EXPECT_EQ(std::to_string(seq.front()),
              hostScalar("SELECT min(sequencial_material) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902"));
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    EXPECT_EQ(hostScalar(kOpenCursors), "0");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);

    // No: the screen takes input at once; scrolling fetches the next batch on demand.
    const AtTheQuestion no = loadAnswering(ui::Button::No);
    EXPECT_EQ(no.rowsShown, batch);
    EXPECT_EQ(grid().rowCount(), batch);
    EXPECT_EQ(screen->MainTable->fetchMore(), batch);
    EXPECT_EQ(grid().rowCount(), 2 * batch);
    const std::vector<qint64> first = entryNumbers();
    // The first two batches after No must be the same entries, in the same order, as the start of
    // the full load. The range compared is 2 × batch long and lies well within the 20,000 numbers
    // of seq.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), seq.begin()));
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    EXPECT_EQ(hostScalar(kOpenCursors), "0");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LargeLedgerLoadTest, AnInterruptedFetchLeavesTheSessionAsTheHostHadItAndShowsTheError)
{
    const int batch = screen->MainTable->batchSize();
    struct Case {
        const char* what;
        std::function<void()> interrupt;  // while the question waits
        std::function<void()> release;    // after the load
        const char* error;
    };
    const Case cases[] = {
        {"the movements locked by another session past the lock timeout",
         [this] {
             // The timeout is what lets the test end. The lock is given back only after the load
             // returns, and both happen in this one thread, so a session that waited for the lock
             // without limit would hang here for good.
             hostExec("SET lock_timeout = '300ms'");
             testsupport::exec(admin.get(), "BEGIN");
             testsupport::exec(admin.get(), "LOCK TABLE talvo_mat.conta_corrente_estoque IN ACCESS EXCLUSIVE MODE");
         },
         [this] {
             // Ends the transaction that holds the lock. This has to come before the next case,
             // whose load reads the same table.
             testsupport::exec(admin.get(), "ROLLBACK");
             hostExec("RESET lock_timeout");
         },
         "lock timeout"},
        {"one of the rows not read yet deleted by another session",
         [this] {
             // The highest entry number lies in the last batch, so the row is certain to be unread
             // while the question waits. This case comes last because it does not put the row
             // back, which is why the final count is one short of 20,000.
             testsupport::exec(admin.get(), "DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = "
                                                  "(SELECT max(sequencial_material) FROM talvo_mat.conta_corrente_estoque "
                                                  "WHERE codigo_almoxarifado = 902)");
         },
         {}, "Os dados da consulta mudaram no banco desde que ela foi aberta. Carregue-a novamente."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failures->texts.clear();
        loadAnswering(ui::Button::Yes, c.interrupt);
        // The second case has no release, and calling an empty std::function would throw.
        if (c.release)
            c.release();
        ASSERT_EQ(failures->texts.size(), 1u) << joined(failures->texts);
        EXPECT_NE(failures->texts[0].find(c.error), std::string::npos) << failures->texts[0];
        EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
        EXPECT_EQ(hostScalar(kOpenCursors), "0");
        EXPECT_FALSE(screen->pnlAguarde->isVisible());
        // Of the rows fetched after Yes none may be kept when the fetch fails: the data set and
        // the grid both still hold exactly the batch that was shown at the question.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The rows shown stay, and nothing half-read was added to them.
        EXPECT_EQ(screen->MainTable->recordCount(), batch);
        EXPECT_EQ(grid().rowCount(), batch);
    }
    // Once the lock is gone, the data set reads on.
    failures->texts.clear();
    // A new load, started after the deletion, takes the remaining 19,999 rows as its own state and
    // reads them to the end without complaint.
    loadAnswering(ui::Button::No, [&] {});
    screen->MainTable->fetchAll();
    EXPECT_EQ(screen->MainTable->recordCount(), kLargeCount - 1);
}

TEST_F(LargeLedgerLoadTest, TheSessionTerminatedWhileTheQuestionWaitsIsAClearErrorAndTheHostSurvives)
{
    // Read while the connection is alive, as the number is needed in the callback and again after
    // the session has gone.
    const std::string pid = std::to_string(PQbackendPID(conn()));
    loadAnswering(ui::Button::Yes, [&] {
        testsupport::exec(admin.get(), "SELECT pg_terminate_backend(" + pid + ")");
    });
    // After the termination one message must arrive, and the screen must come out of its wait
    // state with the first batch still in it. No statement is sent through the host's connection
    // from here on, because it is dead; the last check asks through admin.
    ASSERT_EQ(failures->texts.size(), 1u) << joined(failures->texts);
    EXPECT_NE(failures->texts[0].find("connection"), std::string::npos) << failures->texts[0];
    EXPECT_FALSE(screen->pnlAguarde->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(screen->MainTable->recordCount(), screen->MainTable->batchSize());
    // The server has no session of ours left behind.
    EXPECT_EQ(testsupport::scalar(admin.get(), "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid), "0");
}

namespace {

// A change another session makes while the dynamic-filter question waits.
struct Change {
    const char* what;
    std::string sql;   // run by the other session
    bool reported;     // the ledger must say it changed; else its rows must agree with its figures
    std::string before = {};  // run before the load
};

// Entry numbers of warehouse 902: the first (held in the first batch) and the last (not read).
const char* const kFirst = "(SELECT min(sequencial_material) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902)";
const char* const kLast = "(SELECT max(sequencial_material) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902)";

// Puts a and b in place of every {A} and {B}. The search starts from the beginning after each
// replacement, so a value must not contain the mark it replaces, or the loop would not end. The
// values used are subqueries, so the entry number is worked out when the statement runs.
std::string with(const char* pattern, const char* a, const char* b = "")
{
    std::string text = pattern;
    for (const auto& [mark, value] : {std::pair{std::string("{A}"), std::string(a)}, std::pair{std::string("{B}"), std::string(b)}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    return text;
}

} // namespace

// The rows of a load, its grand totals and its material figures describe one moment: a change
// made while the user decides is either not part of the load (the next F9 shows it) or reported
// before a disagreeing figure shows, after Yes and after No read to the end alike.
TEST_F(LargeLedgerLoadTest, RowsAndFiguresOfALoadDescribeOneMomentOrTheChangeIsReported)
{
    // Leaves out the entry number, so the table assigns it. The case that posts into a gap needs a
    // number of its own choosing and therefore spells out its whole INSERT.
    const std::string posted =
        "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, "
        "quantidade, quantidade2, valor_unitario, valor_total) ";
    // What decides is whether the change touches a row the load still has to read. New rows stay
    // out of the load, and held rows keep the values already read, so in both cases the sums still
    // agree. Moving 1 kg from a held row to an unread one leaves the table's total as it was, so
    // comparing totals on the server would miss it; it has to be reported all the same.
    const std::vector<Change> changes = {
        {"a movement posted after the call", (posted + "SELECT 902, codigo_material, data_saldo, 'E', 100, 1, 30, 3000 "
                                                     "FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = " + kLast),
         false},
        {"a material's first movement posted after the call",
         (posted + "SELECT 902, m.codigo_material, '2026-06-01', 'E', 7, 1, 2, 14 FROM talvo_mat.material m "
                          "WHERE NOT EXISTS (SELECT FROM talvo_mat.conta_corrente_estoque c WHERE c.codigo_almoxarifado = 902 "
                          "AND c.codigo_material = m.codigo_material) LIMIT 1"),
         false},
        {"a movement posted after the call into a gap of the load's entry numbers",
         "INSERT INTO talvo_mat.conta_corrente_estoque (sequencial_material, codigo_almoxarifado, codigo_material, "
         "data_saldo, operacao, quantidade, quantidade2, valor_unitario, valor_total) "
         "SELECT " + std::string(kLast) + " - 1000, 902, codigo_material, data_saldo, 'E', 100, 1, 30, 3000 "
         "FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = " + kFirst,
         false, with("DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = {A} - 1000", kLast)},
        {"a movement not read yet deleted", with("DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = {A}", kLast), true},
        {"a movement not read yet changed", with("UPDATE talvo_mat.conta_corrente_estoque SET quantidade = quantidade + 1 WHERE sequencial_material = {A}", kLast), true},
        {"another user's cost adjustment", with("UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = valor_unitario + 1 WHERE sequencial_material = {A}", kLast), true},
        {"1 kg moved from a held row to one not read yet",
         with("UPDATE talvo_mat.conta_corrente_estoque SET quantidade = quantidade "
              "+ CASE WHEN sequencial_material = {A} THEN -1 ELSE 1 END WHERE sequencial_material IN ({A}, {B})",
              kFirst, kLast),
         true},
        {"a held row changed", with("UPDATE talvo_mat.conta_corrente_estoque SET quantidade = quantidade + 1 WHERE sequencial_material = {A}", kFirst), false},
        {"a held row deleted", with("DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = {A}", kFirst), false},
    };
    const std::string restore = "CALL talvo_mat.gera_movimentos(902, " + std::to_string(kLargeCount) + ")";
    // Nine changes with two answers make 18 loads. The generator runs again after each of them, so
    // every pass starts from a full warehouse and not from what the one before it left.
    for (const ui::Button answer : {ui::Button::Yes, ui::Button::No}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.what) + (answer == ui::Button::Yes ? " (Yes)" : " (No)"));
            failures->texts.clear();
            if (!change.before.empty())
                testsupport::exec(admin.get(), change.before);
            // Counted after the case's own preparation and before the load, so it is the number of
            // rows the load must end with, whatever is posted or deleted while the question waits.
            const std::string before = hostScalar("SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902");
            loadAnswering(answer, [&] { testsupport::exec(admin.get(), change.sql); });
            db::Query& q = *screen->MainTable;
            std::string error;
            // The error arrives by two routes: after Yes the load itself fails and the handler
            // records it, after No the exception comes out of this fetchAll(). Both end up in one
            // string, so the checks below are the same for either answer.
            try {
                q.fetchAll();
            } catch (const std::exception& e) {
                error = e.what();
            }
            for (const std::string& t : failures->texts)
                error += t;
            if (change.reported) {
                EXPECT_NE(error.find("Os dados da consulta mudaram no banco desde que ela foi aberta. Carregue-a novamente."),
                          std::string::npos) << error;
            } else {
                EXPECT_EQ(error, "");
                // Asserted because the sums below mean something only once every row has been
                // read.
                ASSERT_TRUE(q.allFetched());
                EXPECT_EQ(std::to_string(q.recordCount()), before);
                // the rows add up to the load's grand totals
                const db::RowStore& rows = q.rows();
                const int kg = q.fieldIndex(QStringLiteral("QUANTIDADE"));
                const int value = q.fieldIndex(QStringLiteral("VALOR_TOTAL"));
                double sumKg = 0, sumValue = 0;
                for (int r = 0; r < rows.rowCount(); ++r) {
                    sumKg += rows.number(r, kg);
                    sumValue += rows.number(r, value);
                }
                // The grand totals travel as columns of the rows, so they can be taken from row 0,
                // which was read before the change was made. The sums are built from doubles,
                // hence the small tolerance.
                EXPECT_NEAR(sumKg, rows.number(0, q.fieldIndex(QStringLiteral("QUANTIDADE_GERAL"))), 1e-6);
                EXPECT_NEAR(sumValue, rows.number(0, q.fieldIndex(QStringLiteral("VALOR_TOTAL_GERAL"))), 1e-6);
            }
            EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
            EXPECT_EQ(hostScalar(kOpenCursors), "0");
            testsupport::exec(admin.get(), restore);
        }
    }
}

// Each batch continues after the last entry number held, wherever it is: the server reads the
// batch's rows and not those before it.
TEST_F(LargeLedgerLoadTest, EveryBatchReadsAfterTheLastKeyHeld)
{
    loadAnswering(ui::Button::No);
    db::Query& q = *screen->MainTable;
    const int batch = q.batchSize();
    // One batch from the load and 50 from here make 51 held, and the 52nd is the one measured. For
    // that one to be full, the batch size may be at most 20,000 / 52, that is 384 rows.
    for (int i = 0; i < 50; ++i)
        q.fetchMore();
    const long long before = movementsRead(conn());
    EXPECT_EQ(q.fetchMore(), batch);
    // Leaves room for the batch itself and some overhead. A statement that skipped the held rows
    // by reading past them would go through 51 batches more.
    EXPECT_LT(movementsRead(conn()) - before, 3 * batch) << "a later batch read the rows before it again";
    const std::vector<qint64> seq = entryNumbers();
    EXPECT_TRUE(std::is_sorted(seq.begin(), seq.end()) && std::adjacent_find(seq.begin(), seq.end()) == seq.end());
    q.fetchAll();
    EXPECT_EQ(q.recordCount(), kLargeCount);
}

// Two ledger windows on one session keep their own loads: a load in one changes nothing of what
// the other reads next.
// Load-on-demand: the bar counts the rows read so far and says that more remain, until the
// last one is read.
TEST_F(LargeLedgerLoadTest, TheBarCountsTheRowsReadAndSaysMoreRemain)
{
    loadAnswering(ui::Button::No);
    db::Query& q = *screen->MainTable;
    const int batch = q.batchSize();
    // The total is not known while rows remain, so the bar names only what has been read. The form
    // "x de y" comes back once the last row is in.
    EXPECT_EQ(screen->lblRegistros->text(), QStringLiteral("%1 movimentações lidas, mais…").arg(batch));
    q.fetchMore();
    EXPECT_EQ(screen->lblRegistros->text(), QStringLiteral("%1 movimentações lidas, mais…").arg(2 * batch));
    q.fetchAll();
    // The one argument fills both places marked %1, giving "20000 de 20000 movimentações" without
    // a thousands separator.
    EXPECT_EQ(screen->lblRegistros->text(), QStringLiteral("%1 de %1 movimentações").arg(kLargeCount));
    EXPECT_EQ(grid().emptyText(), QString());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LargeLedgerLoadTest, TwoWindowsOnOneSessionReadTheirOwnLoads)
{
    loadAnswering(ui::Button::No);
    // open() makes screen point to the new window, so the first one has to be held here to be read
    // later and deleted at the end.
    QPointer<TestLedger> first = screen;
    open();
    select(901, QString(), QDate(2025, 3, 1), QDate(2025, 3, 31));
    load(ui::Button::No);
    EXPECT_EQ(screen->MainTable->recordCount(), 6);
    // The first window reads on only after the second has made its own load on the same session.
    // If the two shared their prepared rows, the 19,000-odd still missing here would be gone or
    // would be those of warehouse 901.
    first->MainTable->fetchAll();
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    EXPECT_EQ(first->MainTable->recordCount(), kLargeCount);
    const int warehouse = first->MainTable->fieldIndex(QStringLiteral("CODIGO_ALMOXARIFADO"));
    // The very last row is the one to look at, as it was read after the other window's load; it
    // must still belong to warehouse 902.
    EXPECT_EQ(first->MainTable->rows().number(kLargeCount - 1, warehouse), 902);
    delete first.data();
}

// The criteria filter and a title sort rewrite the ledger's statement as on every other screen;
// in load-on-demand mode the server applies them and every later batch follows them.
TEST_F(LargeLedgerLoadTest, CriteriaFilterAndTitleSortReachTheLedgerAndItsLaterBatches)
{
    db::Query& q = *screen->MainTable;
    const std::string exits = hostScalar("SELECT count(*) FROM talvo_mat.conta_corrente_estoque "
                                         "WHERE codigo_almoxarifado = 902 AND operacao = 'S'");
    // With No the server applies the criterion and the rest follows in batches; with Yes all the
    // rows are in memory. The filtered ledger must hold the same number of exits either way.
    for (const ui::Button answer : {ui::Button::No, ui::Button::Yes}) {
        SCOPED_TRACE(answer == ui::Button::Yes ? "Yes" : "No");
        loadAnswering(answer);
        setOnlyCriterion("OPERACAO", "S");
        // Has to stand before the click on B_Filtro, which opens the dialog; OK in it applies the
        // criterion just set.
        fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) { d->B_OK->click(); });
        whileAnswering(ui::Button::Ok, [this] { screen->B_Filtro->click(); });
        EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
        ASSERT_TRUE(q.isActive());
        if (answer == ui::Button::No) {  // the load's grand totals are not the filtered rows' sums
            EXPECT_EQ(grid().footerText(0), QString());
        }
        q.fetchAll();
        EXPECT_EQ(std::to_string(q.recordCount()), exits);
        EXPECT_EQ(std::to_string(grid().rowCount()), exits);
        const int operacao = q.fieldIndex(QStringLiteral("OPERACAO"));
        bool onlyExits = true;
        // Gathers the result in one flag, so a wrong filter gives a single failure and not one for
        // each of thousands of rows.
        for (int r = 0; r < q.recordCount(); ++r)
            onlyExits = onlyExits && q.rows().bytes(r, operacao) == "S";
        EXPECT_TRUE(onlyExits);
    }

    // A title click after No: the server sorts the load; the batches go on in that order.
    screen->Q_Criterio_Filtro2->close();
    loadAnswering(ui::Button::No);
    const int dateColumn = grid().columnIndex(QStringLiteral("DATA_SALDO"));
    ASSERT_GE(dateColumn, 0);
    // The header shows ascending: the click asks for descending (the entry number breaks ties).
    grid().setSortOrder(dateColumn, ui::SortOrder::Ascending);
    emit grid().headerClicked(dateColumn);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    ASSERT_TRUE(q.isActive());
    // Reads three batches one at a time and then the rest in one go, so the order is checked
    // across the seams of both ways of fetching.
    for (int i = 0; i < 3; ++i)
        q.fetchMore();
    q.fetchAll();
    ASSERT_EQ(std::to_string(q.recordCount()), exits) << "the filter stays with the statement";
    const int date = q.fieldIndex(QStringLiteral("DATA_SALDO"));
    const int seq = q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
    bool ordered = true;
    for (int r = 1; r < q.recordCount(); ++r) {
        const double a = q.rows().number(r - 1, date), b = q.rows().number(r, date);
        // Dates must fall, and within one date the entry numbers must rise. Without that second
        // key the order among equal dates would be open, and a batch could not tell where the one
        // before it had stopped.
        ordered = ordered && (a > b || (a == b && q.rows().number(r - 1, seq) < q.rows().number(r, seq)));
    }
    EXPECT_TRUE(ordered) << "batches out of the order asked";
}
