// Stock recalculation from the ledger screen: the question, the period of today, the block
// that commits, and a refused period that leaves the dialog open with its gauge at two steps.

#include "LedgerFixture.h"

#include "ledger/TF_AtualizaEstoque.h"

#include <gtest/gtest.h>

using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;

namespace {

// The ledger with its real recalculation command.
class RecalcLedger : public TestLedger {
protected:
    void AtualizaEstoque() override { TF_Conta_Corrente_Produto::AtualizaEstoque(); }
};

class AtualizaEstoqueTest : public LedgerTest {
protected:
    RecalcLedger& openRecalc()
    {
        auto* s = new RecalcLedger();
        screen = s;
        s->show();
        QApplication::setActiveWindow(s);
        EXPECT_TRUE(QTest::qWaitForWindowActive(s, 2000));
        // The recalculation covers the session's company: the fixture's company 9.
        hostExec("CALL talvo.pkg_talvo__set_empresa(9::numeric)");
        const testsupport::PgConn other = db().connect();
        testsupport::exec(other.get(), "DELETE FROM talvo_mat.saldo_estoque WHERE codigo_empresa = 9");
        return *s;
    }

    // Runs the ledger's command; action gets the modal dialog once it is shown and must close it.
    void withDialog(const std::function<void(TF_AtualizaEstoque&)>& action)
    {
        bool seen = false;
        auto* poll = new QTimer(screen.data());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, screen.data(), [&, poll] {
            auto* dialog = qobject_cast<TF_AtualizaEstoque*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            seen = true;
            action(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        });
        poll->start();
        QTimer::singleShot(15000, screen.data(), [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        screen->SpeedButton2->performClick();
        delete poll;
        EXPECT_TRUE(seen) << "the dialog was never shown";
    }

    // Stock balance of warehouse 901, material 9001 at the end of March, read by another session.
    std::string saldoMarco()
    {
        const testsupport::PgConn other = db().connect();
        return testsupport::scalarOpt(other.get(),
                                      "SELECT saldo_kg::numeric(12,2) || ' ' || custo_medio::numeric(12,2) "
                                      "FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = 901 "
                                      "AND codigo_material = 9001 AND data_saldo = '2025-03-31'")
            .value_or("none");
    }
};

} // namespace

TEST_F(AtualizaEstoqueTest, NoLeavesAllAloneAndYesRecalculatesCommitsAndKeepsTheLedger)
{
    RecalcLedger& s = openRecalc();
    selectMarch(QString());
    load();
    const int rowsBefore = s.cxGrid1DBTVMainTable->rowCount();

    ui::MessageRecorder messages({ui::Button::No, ui::Button::Yes, ui::Button::Ok});
    withDialog([&](TF_AtualizaEstoque& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Atualiza Estoque"));
        EXPECT_EQ(d.AdrockDateTimeEdit1->date(), QDate::currentDate());
        EXPECT_EQ(d.AdrockDateTimeEdit2->date(), QDate::currentDate());
        EXPECT_EQ(d.Gauge1->value(), 0);

        d.AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
        d.AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
        d.SpeedButton2->click();  // No
        EXPECT_EQ(d.Gauge1->value(), 0);
        EXPECT_EQ(d.Gauge1->maximum(), 100);
        EXPECT_EQ(saldoMarco(), "none");

        d.SpeedButton2->click();  // Yes
        EXPECT_EQ(d.Gauge1->maximum(), 3);
        EXPECT_EQ(d.Gauge1->value(), 3);
        EXPECT_TRUE(d.isVisible());
        d.B_Sair->click();
    });

    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.requests()[0].text, QStringLiteral("Deseja atualizar o Estoque? "));
    EXPECT_EQ(messages.requests()[0].kind, ui::DialogKind::Confirmation);
    EXPECT_EQ(messages.requests()[1].text, QStringLiteral("Deseja atualizar o Estoque? "));
    EXPECT_EQ(messages.requests()[2].text, QStringLiteral("Atualização realizada com Sucesso!"));
    EXPECT_EQ(messages.requests()[2].kind, ui::DialogKind::Information);
    // Committed: another session sees the March balance (100 + 50 + 50 - 40 - 30 KG, cost 6800/200).
    EXPECT_EQ(saldoMarco(), "130.00 34.00");
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE) << "a transaction was left open";
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    // The ledger is not loaded again.
    EXPECT_EQ(s.cxGrid1DBTVMainTable->rowCount(), rowsBefore);
    EXPECT_EQ(s.findChildren<TF_AtualizaEstoque*>().size(), 0u) << "the dialog was not released";
}

TEST_F(AtualizaEstoqueTest, AClosedPeriodReachesTheHandlerWithTheGaugeAtTwoAndTheDialogOpen)
{
    openRecalc();
    ui::MessageRecorder messages({ui::Button::Yes});
    withDialog([&](TF_AtualizaEstoque& d) {
        d.AdrockDateTimeEdit1->setDate(QDate(2025, 1, 1));
        d.AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
        d.SpeedButton2->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Gauge1->value(), 2);
        EXPECT_EQ(d.Gauge1->maximum(), 3);
        d.B_Sair->click();
    });
    ASSERT_EQ(failures->texts.size(), 1u);
    EXPECT_NE(failures->texts[0].find("CTB_ONLINE"), std::string::npos) << failures->texts[0];
    ASSERT_EQ(messages.count(), 1);  // the question only, no success message
    EXPECT_EQ(saldoMarco(), "none");
}
