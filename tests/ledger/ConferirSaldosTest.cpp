// "Conferir Saldos" on the reference database: an empty stock table offers the recalculation,
// a recalculated period agrees in one line, a changed daily balance is listed with its first
// day and both figures, and the recalculation from that day puts it right.

#include "LedgerFixture.h"

#include "framework/FrameworkFixture.h"
#include "ledger/TF_AtualizaEstoque.h"
#include "ledger/TF_ConferirSaldos.h"

#include <QHeaderView>
#include <QScrollBar>

#include <gtest/gtest.h>

using ledgertest::joined;
using ledgertest::LedgerTest;

namespace {

class ConferirSaldosTest : public LedgerTest {
protected:
    void SetUp() override
    {
        LedgerTest::SetUp();
        // The recalculation reaches the warehouses of the session's company: 901 is company 9's.
        hostExec("CALL talvo.pkg_talvo__set_empresa(9::numeric)");
    }
    // Runs the recalculation dialog that the action opens, checking the days it offers.
    void recalculateWhen(const std::function<void()>& action, const QDate& first, const QDate& last)
    {
        bool shown = false;
        fwtest::onModal<TF_AtualizaEstoque>([&](TF_AtualizaEstoque* d) {
            shown = true;
            EXPECT_EQ(d->AdrockDateTimeEdit1->date(), first);
            EXPECT_EQ(d->AdrockDateTimeEdit2->date(), last);
            whileAnswering(ui::Button::Yes, [d] { d->SpeedButton2->click(); });
            d->reject();
        });
        action();
        EXPECT_TRUE(shown);
    }
};

TEST_F(ConferirSaldosTest, EmptyAgreeingAndDifferingStockTable)
{
    open();
    // Before a load: a warning, no check.
    auto asked = whileAnswering(ui::Button::Ok, [this] { screen->ConferirSaldos(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.kind, ui::DialogKind::Warning);

    selectMarch(QString());
    load(ui::Button::No);
    const QDate first(2025, 3, 1), last(2025, 3, 31);
    ASSERT_EQ(hostScalar("SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = 901"), "0");

    // Nothing in the stock table for the period: said, and the recalculation offered (Ctrl+K).
    recalculateWhen(
        [&] {
            asked = whileAnswering(ui::Button::Yes, [this] {
                QApplication::setActiveWindow(screen);
                QTest::keyClick(screen.data(), Qt::Key_K, Qt::ControlModifier);
            });
        },
        first, last);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].request.text, TF_ConferirSaldos::textoSemSaldos());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    ASSERT_NE(hostScalar("SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = 901"), "0");

    // Recalculated: one line says the balances agree.
    asked = whileAnswering(ui::Button::Ok, [this] { screen->ConferirSaldos(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, TF_ConferirSaldos::textoConfere());

    // A daily balance that differs: its material, first day and both figures are listed (the
    // ledger's 219.5 kg after 10/03 against the table's 220.5), and the recalculation from that
    // day, offered by the list, puts it right.
    testsupport::exec(db().connect().get(),
                      "UPDATE talvo_mat.saldo_estoque SET saldo_kg = saldo_kg + 1 WHERE codigo_almoxarifado = 901"
                      " AND codigo_material = 9002 AND data_saldo >= '2025-03-10'");
    // Every caption whole, all seven columns side by side, over a ledger of either size.
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        screen->setWindowState(Qt::WindowNoState);
        screen->resize(size);
        QApplication::processEvents();
        fwtest::onModal<TF_ConferirSaldos>([&](TF_ConferirSaldos* d) {
            QApplication::processEvents();
            ui::GridView& list = *d->cxGridDiferencas;
            auto* header = list.horizontalHeader();
            for (int c = 0; c < list.columnCount(); ++c)
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << list.column(c)->caption().toStdString();
            EXPECT_LE(d->width(), size.width());
            EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0) << "a column out of sight";
            screenshot(d, QStringLiteral("conferir-saldos-%1.png").arg(size.width()));
            d->reject();
        });
        whileAnswering(ui::Button::Ok, [this] { screen->ConferirSaldos(); });
    }
    bool listed = false;
    fwtest::onModal<TF_ConferirSaldos>([&](TF_ConferirSaldos* d) {
        listed = true;
        ui::GridView& list = *d->cxGridDiferencas;
        ASSERT_EQ(list.rowCount(), 1);
        EXPECT_EQ(list.value(0, QStringLiteral("CODIGO_MATERIAL")).toDouble(), 9002);
        EXPECT_EQ(list.value(0, QStringLiteral("DIA")).toDateTime().date(), QDate(2025, 3, 10));
        EXPECT_EQ(list.value(0, QStringLiteral("RAZAO_KG")).toDouble(), 219.5);
        EXPECT_EQ(list.value(0, QStringLiteral("ESTOQUE_KG")).toDouble(), 220.5);
        EXPECT_EQ(list.value(0, QStringLiteral("RAZAO_UN")).toDouble(), 9);
        EXPECT_EQ(list.value(0, QStringLiteral("ESTOQUE_UN")).toDouble(), 9);
        recalculateWhen([d] { d->B_AtualizaEstoque->click(); }, QDate(2025, 3, 10), last);
        d->reject();
    });
    whileAnswering(ui::Button::Ok, [this] { screen->ConferirSaldos(); });
    EXPECT_TRUE(listed);
    asked = whileAnswering(ui::Button::Ok, [this] { screen->ConferirSaldos(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, TF_ConferirSaldos::textoConfere());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

}  // namespace
