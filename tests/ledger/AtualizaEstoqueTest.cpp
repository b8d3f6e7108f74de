// Stock recalculation from the ledger screen: the question, the period of today, the block
// that commits, and a refused period that leaves the dialog open with its gauge at two steps.

#include "LedgerFixture.h"

#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"
#include "ledger/TF_AtualizaEstoque.h"
#include "ui/grid/GridView.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QToolTip>

#include <gtest/gtest.h>

using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;

namespace {

// Compared whole by both refusal tests, so they must run as company 9 with 01/01/2025 to
// 31/03/2025 in the dialog: the message repeats the company and the dates.
const QString kNadaRecalculado = QStringLiteral(
    "Nada foi recalculado: a contabilização on-line recusou o período.\r\n\r\n"
    "O período contábil 01/2025 da empresa 9 está fechado desde 05/02/2025 (CONTADOR). "
    "O estoque de 01/01/2025 a 31/03/2025 não pode ser recalculado.");

// The ledger with its real recalculation command.
class RecalcLedger : public TestLedger {
protected:
    void AtualizaEstoque() override { TF_Conta_Corrente_Produto::AtualizaEstoque(); }
};

class AtualizaEstoqueTest : public LedgerTest {
protected:
    // Opens the ledger as company 9 with that company's stock balances removed, so that "none"
    // from saldoMarco() later means that no recalculation wrote a March balance. Call it before
    // withDialog(), which works through screen.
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
        // The ledger's button does not return until the modal dialog closes, so the test's steps
        // run from a timer inside the dialog's own event loop. seen tells a dialog that was driven
        // from one that did not appear.
        bool seen = false;
        auto* poll = new QTimer(screen.data());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, screen.data(), [&, poll] {
            auto* dialog = qobject_cast<TF_AtualizaEstoque*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before action runs: action may open message boxes or further dialogs whose
            // event loops would fire this timer again and start action a second time.
            poll->stop();
            seen = true;
            action(*dialog);
            // A dialog still open here would keep performClick() below from returning, so it is
            // reported and then rejected.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        });
        poll->start();
        // A last resort against a hang: after two minutes whatever modal widget is active gets
        // closed, so the blocked click can return.
        QTimer::singleShot(120000, screen.data(), [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        screen->SpeedButton2->performClick();
        // The timer's lambda holds references to seen and action, which end with this call, so the
        // timer must not outlive it.
        delete poll;
        EXPECT_TRUE(seen) << "the dialog was never shown";
    }

    // Stock balance of warehouse 901, material 9001 at the end of March, read by another session.
    std::string saldoMarco()
    {
        // A new connection sees committed rows alone, so a balance read here also proves the
        // commit. The text is balance, space, average cost, or "none" when there is no row.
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

    // The answers follow the order of the messages: No to the first click's question, Yes to the
    // second's, Ok to the success message.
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
        // A run sets the maximum to 3, as seen after the Yes below, so a maximum still at 100
        // shows that the steps were not begun.
        EXPECT_EQ(d.Gauge1->maximum(), 100);
        EXPECT_EQ(saldoMarco(), "none");

        d.SpeedButton2->click();  // Yes
        EXPECT_EQ(d.Gauge1->maximum(), 3);
        EXPECT_EQ(d.Gauge1->value(), 3);
        // Success does not close the dialog; without the click on B_Sair, withDialog() would
        // report it as left open.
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
    // The dialog is looked for among the ledger's children, where one kept after closing would
    // pile up with each use of the command.
    EXPECT_EQ(s.findChildren<TF_AtualizaEstoque*>().size(), 0u) << "the dialog was not released";
}

// March alone is accepted in the test above. Here the period starts in January, whose accounting
// month is closed, and the run stops after two of its three steps.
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
    // The question, then why nothing was recalculated, in the package's own words; no success.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.requests()[1].kind, ui::DialogKind::Warning);
    EXPECT_EQ(messages.requests()[1].text, kNadaRecalculado);
    // March itself is open, yet it has no balance either: the refusal covers the whole period, not
    // just its closed month.
    EXPECT_EQ(saldoMarco(), "none");
}

// With the module's own handler: the list of refused movements comes first, each description
// leading with its cause and readable whole; once it is closed, the dialog says why.
TEST_F(AtualizaEstoqueTest, AClosedMonthListsItsMovementsThenTheDialogSaysWhy)
{
    openRecalc();
    failures.reset();  // the handler DBSync installed
    QString firstShown, secondShown, secondWhole, memo, tip;
    bool listSeen = false;
    // Starts true so that the check fails if no message comes. Each message overwrites it, so the
    // value left at the end belongs to the last one, the refusal.
    bool listOpenAtTheMessage = true;
    QStringList asked;
    const ui::ScopedResponder responder([&](const ui::MessageRequest& r) {
        asked << r.text;
        listOpenAtTheMessage = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w) && w->isVisible())
                listOpenAtTheMessage = true;
        // The question offers Yes and gets it, which starts the recalculation; the closing message
        // has no Yes and gets Ok.
        return r.buttons.testFlag(ui::Button::Yes) ? ui::Button::Yes : ui::Button::Ok;
    });
    withDialog([&](TF_AtualizaEstoque& d) {
        d.AdrockDateTimeEdit1->setDate(QDate(2025, 1, 1));
        d.AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
        // The list opens while the click on SpeedButton2 is still running, so a second timer,
        // started before that click, has to drive it.
        auto* poll = new QTimer(&d);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, &d, [&, poll] {
            auto* list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(QApplication::activeModalWidget());
            if (!list || !list->isVisible())
                return;
            // Stopped first because processEvents() below would otherwise let the timer fire again
            // in the middle of these steps.
            poll->stop();
            listSeen = true;
            ui::GridView* grid = list->cxGrid1;
            firstShown = grid->displayText(0, QStringLiteral("DESCRICAO"));
            secondShown = grid->displayText(1, QStringLiteral("DESCRICAO"));
            secondWhole = list->descricaoCompleta(1);
            // The memo follows the focused row, so row 1 is focused before the memo is read and
            // compared with that row's whole description.
            grid->setFocusedRow(1);
            memo = list->memDescricao->toPlainText();
            const QRect cell = grid->visualRect(grid->model()->index(1, grid->columnIndex(QStringLiteral("DESCRICAO"))));
            // The tooltip event is sent straight to the viewport, in its own coordinates, so the
            // test need not wait for a real hover.
            QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(grid->viewport(), &help);
            tip = QToolTip::text();
            for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
                list->resize(size);
                QApplication::processEvents();
                screenshot(list, QStringLiteral("inconsistencies-%1.png").arg(size.width()));
            }
            list->B_Sair->click();
        });
        poll->start();
        d.SpeedButton2->click();
        delete poll;
        EXPECT_EQ(d.Gauge1->value(), 2);
        screenshot(&d, QStringLiteral("recalculation-refused.png"));
        d.B_Sair->click();
    });
    ASSERT_TRUE(listSeen);
    const QString cause = QStringLiteral("Período contábil 01/2025 fechado em 05/02/2025 por CONTADOR: ");
    EXPECT_TRUE(firstShown.startsWith(cause)) << firstShown.toStdString();
    EXPECT_TRUE(secondShown.startsWith(cause)) << secondShown.toStdString();
    // The grid shows the first 250 characters, while the memo and the tooltip carry the whole
    // text.
    EXPECT_EQ(secondShown.size(), 250);
    EXPECT_GT(secondWhole.size(), 250);
    EXPECT_TRUE(secondWhole.startsWith(secondShown));
    EXPECT_EQ(memo, secondWhole);
    // The whole text is longer than 250 characters, so its last 40 run past the grid's cut and a
    // tooltip built from the cut text would fail. They are escaped because the tooltip is HTML.
    EXPECT_TRUE(tip.contains(secondWhole.right(40).toHtmlEscaped())) << tip.toStdString();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], kNadaRecalculado);
    EXPECT_FALSE(listOpenAtTheMessage) << "the dialog spoke before the list was closed";
    EXPECT_EQ(saldoMarco(), "none");
}

// An impossible date is refused before anything is asked; the focus stays in its field.
TEST_F(AtualizaEstoqueTest, AnImpossibleDateIsRefusedBeforeAnythingIsAsked)
{
    openRecalc();
    ui::MessageRecorder messages;
    withDialog([&](TF_AtualizaEstoque& d) {
        d.AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
        d.AdrockDateTimeEdit2->setFocus();
        d.AdrockDateTimeEdit2->setCursorPosition(0);
        // 31 February cannot be given through setDate(), as QDate has no such value, so it is
        // typed: from position 0 the eight digits fill day, month and year as 31/02/2025.
        QTest::keyClicks(d.AdrockDateTimeEdit2, QStringLiteral("31022025"));
        d.SpeedButton2->click();
        EXPECT_EQ(d.focusWidget(), d.AdrockDateTimeEdit2);
        EXPECT_EQ(d.Gauge1->value(), 0);
        EXPECT_EQ(d.Gauge1->maximum(), 100);
        d.B_Sair->click();
    });
    // The one message is the refusal itself; the confirmation question was not reached.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("A data \"31/02/2025\" não existe. Informe uma data válida, no formato dd/mm/aaaa."));
    EXPECT_EQ(saldoMarco(), "none");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}
