// Weight per piece: the figures and the tolerance setting, then on the ledger the block's row
// "Peso Médio", the grid's column, the marks with their tooltips and the count under the block.

#include "LedgerFixture.h"

#include "ledger/PesoUnidade.h"
#include "ui/Language.h"

#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <stdexcept>

using ledgertest::joined;
using ledgertest::LedgerTest;

namespace {

// Calls the helpers directly, without a screen or database. The weight is kilograms over units,
// 130 / 13 = 10, and both ways of having no figure, zero units and a null quantity, must give
// nullopt, so that no infinity or made-up zero reaches the ledger.
TEST(PesoUnidade, FiguresAndTheToleranceSetting)
{
    EXPECT_EQ(ledger::pesoPorUnidade(130.0, 13.0), 10.0);
    EXPECT_EQ(ledger::pesoPorUnidade(9.5, 0.0), std::nullopt) << "no units, no weight per piece";
    EXPECT_EQ(ledger::pesoPorUnidade(QVariant(), 2.0), std::nullopt);

    struct Case {
        QVariant setting;
        // A negative value can serve as the flag because an accepted tolerance is never below zero
        // in these cases; the setting "-1" is itself refused.
        double tolerance;  // < 0: refused
    };
    const Case cases[] = {
        {QVariant(), 10}, {QString(), 10}, {QStringLiteral("  "), 10}, {QStringLiteral("15"), 15},
        {QStringLiteral("7,5"), 7.5}, {QStringLiteral("0"), 0}, {QStringLiteral("-1"), -1},
        {QStringLiteral("dez"), -1}, {QStringLiteral("10%"), -1}, {QStringLiteral("nan"), -1},
        {QStringLiteral("inf"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        if (c.tolerance >= 0) {
            EXPECT_EQ(ledger::toleranciaPeso(c.setting), c.tolerance);
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW because the message matters too: it must
        // name the setting, so that the user knows which one to correct.
        try {
            ledger::toleranciaPeso(c.setting);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("ToleranciaPeso"), std::string::npos) << e.what();
        }
    }

    // 10 % of 9.25 is 0.925: 8.4 is in, 8.3 is out; no reference or no figure marks nothing.
    EXPECT_FALSE(ledger::foraDaTolerancia(8.4, 9.25, 10));
    // The limit works on both sides of the reference: 8.3 and 10.2 are each 0.95 away, more than
    // the 0.925 allowed, while 8.4 is only 0.85 away.
    EXPECT_TRUE(ledger::foraDaTolerancia(8.3, 9.25, 10));
    EXPECT_TRUE(ledger::foraDaTolerancia(10.2, 9.25, 10));
    EXPECT_FALSE(ledger::foraDaTolerancia(8.0, std::nullopt, 10));
    EXPECT_FALSE(ledger::foraDaTolerancia(std::nullopt, 9.25, 10));
}

// Material 9003 in June (product 90003): opening 10 kg / 1 un; entries 8/1 and 1.25/0, so the
// entries weigh 9.25 kg per unit; exits 15/2, 1/1, 2.5/1; closing 0.75 / -2.
class PesoUnidadeLedgerTest : public LedgerTest {
protected:
    // Entry 2001 is dated in May, so for a June period it counts only towards the opening balance.
    // Kilograms go in quantidade and units in quantidade2. Entry 2003 has different balance and
    // typing dates, which the short period of the last test relies on.
    void insertJune()
    {
        testsupport::exec(db().connect().get(),
                          "INSERT INTO talvo_mat.conta_corrente_estoque (sequencial_material, codigo_almoxarifado,"
                          " codigo_material, data_saldo, operacao, codigo_tipo_movimentacao, quantidade, quantidade2,"
                          " valor_unitario, valor_total, especie, documento, usuario, nome_terminal, data_digitacao,"
                          " origem) VALUES"
                          " (2001, 901, 9003, '2025-05-20', 'E', 1, 10, 1, 4, 40, 'OP', 'J1', 'T', 'T', '2025-05-20', 'DIGITADO'),"
                          " (2002, 901, 9003, '2025-06-03', 'E', 1, 8, 1, 4, 32, 'OP', 'J2', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2003, 901, 9003, '2025-06-02', 'S', 10, 15, 2, 4, 60, 'NF', 'J3', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2004, 901, 9003, '2025-06-06', 'S', 10, 2.5, 1, 4, 10, 'NF', 'J4', 'T', 'T', '2025-06-06', 'DIGITADO'),"
                          " (2005, 901, 9003, '2025-06-03', 'S', 10, 1, 1, 4, 4, 'NF', 'J5', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2006, 901, 9003, '2025-06-06', 'E', 1, 1.25, 0, 4, 5, 'OP', 'J6', 'T', 'T', '2025-06-07', 'DIGITADO')");
    }
    // c runs from 1 to 4: opening, entries, exits, closing. A missing label gives a text of its
    // own, so it can't pass for the empty text expected when there is no figure.
    QString block(int c)
    {
        const auto* label = screen->GroupBox1->findChild<QLabel*>(QStringLiteral("dbtPESO_MEDIO_%1").arg(c));
        return label ? label->text() : QStringLiteral("<no label>");
    }
    QLabel* line() { return screen->findChild<QLabel*>(QStringLiteral("lblPesoTolerancia")); }
    // Tests look rows up by entry number, so they don't depend on the grid's sort order. Only rows
    // the grid already holds are found; otherwise the result is -1.
    int rowOf(qint64 entry)
    {
        for (int r = 0; r < grid().rowCount(); ++r)
            if (grid().value(r, QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong() == entry)
                return r;
        return -1;
    }
    // The mark of a weight per piece out of the tolerance (the focused row has its own colours).
    bool marked(qint64 entry)
    {
        return background(entry) == QColor(255, 200, 60);
    }
    // Reads the colour from the model, for the weight cell only.
    QColor background(qint64 entry)
    {
        const QModelIndex i = grid().model()->index(rowOf(entry), grid().columnIndex(QStringLiteral("PESO_UNIDADE")));
        return grid().model()->data(i, Qt::BackgroundRole).value<QColor>();
    }
};

TEST_F(PesoUnidadeLedgerTest, BlockRowColumnMarksAndCountInBothModes)
{
    insertJune();
    open();
    const int column = grid().columnIndex(QStringLiteral("PESO_UNIDADE"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(grid().column(column)->caption(), "Peso/Unidade");
    // Both passes use the same screen, so the second also proves that a reload replaces the
    // figures: the count must again be 4, not 8.
    for (const ui::Button answer : {ui::Button::Yes, ui::Button::No}) {
        SCOPED_TRACE(answer == ui::Button::Yes ? "all rows" : "load on demand");
        select(901, QStringLiteral("90003"), QDate(2025, 6, 1), QDate(2025, 6, 30));
        load(answer);
        EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
        // Opening 10/1, entries 9.25/1, exits 18.5/4, closing 0.75/-2.
        EXPECT_EQ(block(1), "10,000");
        EXPECT_EQ(block(2), "9,250");
        // Total kilograms over total units, 18.5 / 4, not the mean of the rows' own figures, which
        // would be (7.5 + 1 + 2.5) / 3 = 3.667.
        EXPECT_EQ(block(3), "4,625");
        // Negative closing units are still divided, and the sign is kept: 0.75 / -2.
        EXPECT_EQ(block(4), "-0,375");
        ASSERT_NE(line(), nullptr);
        EXPECT_TRUE(line()->isVisible());
        // 8 (13.5 % off), 7.5, 1 and 2.5 are out of 10 %; 1.25 kg with no units weighs nothing.
        EXPECT_EQ(line()->text(), "4 movimentações fora da tolerância de peso");
        // The block and the count are checked before this call, so they must be right without it.
        // The row checks below come after it because rowOf needs the rows in the grid.
        screen->MainTable->fetchAll();
        EXPECT_EQ(grid().displayText(rowOf(2003), QStringLiteral("PESO_UNIDADE")), "7,500");
        EXPECT_EQ(grid().displayText(rowOf(2006), QStringLiteral("PESO_UNIDADE")), "");
        // With a reference of 9.25 the accepted range is 8.325 to 10.175. Entry 2002 is marked
        // although it is part of the entries that make up that reference.
        for (const qint64 entry : {2002, 2003, 2004, 2005})
            EXPECT_TRUE(marked(entry)) << entry;
        EXPECT_FALSE(marked(2006));
        // The deviation is a percentage of the reference without sign, rounded to two decimals:
        // 1.25 / 9.25 = 13.5135 %, shown as 13.51 even though 8 lies below 9.25.
        EXPECT_EQ(grid().value(rowOf(2002), QStringLiteral("DESVIO_PESO")).toDouble(), 13.51);
    }

    // The tooltip of a mark gives both figures.
    const QModelIndex cell = grid().model()->index(rowOf(2002), column);
    // Must come before visualRect, so that the rectangle lies inside the viewport. The help event
    // goes to the viewport because that is where Qt item views receive tooltip requests.
    grid().scrollTo(cell);
    const QRect rect = grid().visualRect(cell);
    QHelpEvent help(QEvent::ToolTip, rect.center(), grid().viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(grid().viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Peso por unidade: 8,000; entradas do período: 9,250 (tolerância 10 %)");

    // The caption must follow the language without a new load. Portuguese is set back afterwards
    // because the dispatcher is shared, and the checks in between are EXPECTs, so a failure there
    // doesn't skip the reset.
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::English);
    EXPECT_EQ(ledger::PesoMedio::textoContagem(3), "3 movements outside the weight tolerance");
    EXPECT_EQ(grid().column(column)->caption(), "Weight/Unit");
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::Portuguese);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// No entries in the period: no reference, no marks, and the line says why.
TEST_F(PesoUnidadeLedgerTest, WithoutEntriesNothingIsMarkedAndTheLineSaysWhy)
{
    insertJune();
    open();
    // Only exit 2003 falls in these two days, by its balance date of 2 June; it was typed on the
    // 3rd. The May entry lies before the period and must not serve as a reference.
    select(901, QStringLiteral("90003"), QDate(2025, 6, 1), QDate(2025, 6, 2));
    load(ui::Button::Yes);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    ASSERT_EQ(grid().rowCount(), 1);
    EXPECT_EQ(line()->text(), "Sem entradas no período: não há peso de referência para a tolerância");
    EXPECT_EQ(block(2), "") << "no entries: no weight per piece";
    // The same 7.5 kg per unit is marked in the June test; here it has nothing to be compared
    // with.
    EXPECT_FALSE(marked(2003));
    screenshot(screen, QStringLiteral("peso-sem-entradas.png"));
}

}  // namespace
