// Unit-cost adjustment from the ledger screen: the dialog over the focused row, the walk over the
// rows the grid holds, the history rule, one transaction that is committed or rolled back whole.

#include "LedgerFixture.h"

#include "controls/TNumEdit.h"
#include "ledger/TF_ContaCorrenteProdutoAjutarValorCusto.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;

namespace {

using Dialog = TF_ContaCorrenteProdutoAjutarValorCusto;

const QString kFilterQuestion = QStringLiteral("Ativar Filtros Dinâmicos");
const QString kErrorPrefix =
    QStringLiteral("Erro ao processar o valor de custo dos produtos, o processo será abortado!\r\n");

// The ledger with its real cost command.
class CostLedger : public TestLedger {
protected:
    void AjustaValorCusto() override { TF_Conta_Corrente_Produto::AjustaValorCusto(); }
};

class AjustaValorCustoTest : public LedgerTest {
protected:
    CostLedger& openCost()
    {
        auto* s = new CostLedger();
        screen = s;
        s->show();
        QApplication::setActiveWindow(s);
        EXPECT_TRUE(QTest::qWaitForWindowActive(s, 2000));
        return *s;
    }

    void focusEntry(int entry)
    {
        for (int row = 0; row < grid().rowCount(); ++row)
            if (grid().value(row, QStringLiteral("SEQUENCIAL_MATERIAL")).toInt() == entry) {
                grid().setFocusedRow(row);
                return;
            }
        ADD_FAILURE() << "entry " << entry << " not in the grid";
    }

    // Runs the command; when the dialog shows, action fills it in (and may close it); then OK.
    bool runCommand(const std::function<void(Dialog&)>& action)
    {
        bool seen = false;
        auto* poll = new QTimer(screen.data());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, screen.data(), [&, poll] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            seen = true;
            action(*dialog);
            if (dialog->isVisible())
                dialog->SpeedButton2->click();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        poll->start();
        screen->B_VlrCusto->performClick();
        delete poll;
        return seen;
    }

    // VALOR_UNITARIO and HISTORICO of a ledger entry as another session sees them.
    std::string row(int entry)
    {
        const testsupport::PgConn other = db().connect();
        return testsupport::scalar(other.get(),
                                   "SELECT valor_unitario::numeric(12,2) || '|' || "
                                   "coalesce(replace(replace(historico, chr(13), '\\r'), chr(10), '\\n'), '<null>') "
                                   "FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = " +
                                       std::to_string(entry));
    }

    void ownerExec(const std::string& sql)
    {
        const testsupport::PgConn other = db().connect();
        testsupport::exec(other.get(), sql);
    }

    static int count(const ui::MessageRecorder& m, const QString& title)
    {
        int n = 0;
        for (const ui::MessageRequest& r : m.requests())
            n += r.title == title ? 1 : 0;
        return n;
    }

    static QString completion(int read, int processed)
    {
        return QStringLiteral("Processo Concluído!\r\nRegistros Lidos (%1)\r\nRegistros Processados (%2)")
            .arg(read)
            .arg(processed);
    }
};

} // namespace

// The window's client area, toolbar band included, is the designed 641 by 396.
TEST(AjustaValorCustoLayout, ClientAreaIncludesTheToolbarBand)
{
    Dialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(641, 396));
    EXPECT_EQ(dialog.contentsRect().size(), QSize(641, 396));
}

TEST_F(AjustaValorCustoTest, AnEmptyGridIsWarnedAndNoDialogOpens)
{
    openCost();
    ui::MessageRecorder messages;
    EXPECT_FALSE(runCommand([](Dialog&) {}));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Atenção! Não existem registros para Ajustar o Valor Unitário. Verifique!"));
    EXPECT_EQ(messages.last().kind, ui::DialogKind::Warning);
}

TEST_F(AjustaValorCustoTest, OnlyTheEntriesOfTheFocusedMaterialChangeAndTheLedgerIsReloaded)
{
    // 1004: a history of blanks is replaced; 1008 "Lote 2025/031" gets the note appended.
    ownerExec("UPDATE talvo_mat.conta_corrente_estoque SET historico = '   ' WHERE sequencial_material = 1004");
    CostLedger& s = openCost();
    selectMarch(QString());
    load();
    ASSERT_EQ(grid().rowCount(), 6);
    focusEntry(1006);  // an exit of material 9001: the material decides, not the movement

    ui::MessageRecorder messages;
    ASSERT_TRUE(runCommand([&](Dialog& d) {
        EXPECT_EQ(d.edtProduto->text(), QStringLiteral("90001"));
        EXPECT_EQ(d.edtOperacao->text(), QStringLiteral("S"));
        EXPECT_EQ(d.edtDocumento->text(), QStringLiteral("8002"));
        EXPECT_EQ(d.lblDescAlmoxarifado->text(), QStringLiteral("Câmara Teste"));
        EXPECT_TRUE(d.edtProduto->isReadOnly());
        EXPECT_TRUE(d.edtDataInicial->isReadOnly());
        EXPECT_EQ(d.SpeedButton2->text(), QStringLiteral("&Processar"));
        d.edtValorUnitario->setValue(41.5);
        d.edtHistorico->setPlainText(QStringLiteral("  Ajuste de custo\n\t"));
        EXPECT_EQ(d.getHistorio(), QStringLiteral("Ajuste de custo"));
        // No keeps the dialog open.
        messages.answerNext(ui::Button::No);
        d.SpeedButton2->click();
        EXPECT_TRUE(d.isVisible());
        messages.answerNext(ui::Button::Yes);
    }));

    ASSERT_GE(messages.count(), 4) << joined(failures->texts);
    const QString question = messages.requests()[0].text;
    EXPECT_TRUE(question.startsWith(
        QStringLiteral("Deseja ajustar o valor unitário de todos registros exibidos na grade para o produto 90001 - ")))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral(" ?")));
    EXPECT_EQ(messages.requests()[2].text, completion(6, 2));
    EXPECT_EQ(messages.requests()[2].kind, ui::DialogKind::Information);
    EXPECT_EQ(count(messages, kFilterQuestion), 1) << "the ledger was not reloaded";

    EXPECT_EQ(row(1004), "41.50|Ajuste de custo");
    EXPECT_EQ(row(1008), "41.50|Lote 2025/031\\r\\nAjuste de custo");
    EXPECT_EQ(row(1006), "33.00|");       // exit of the material
    EXPECT_EQ(row(1005), "12.50|<null>");  // other material
    EXPECT_EQ(row(1011), "12.50|<null>");
    EXPECT_EQ(grid().value(0, QStringLiteral("VALOR_UNITARIO")).toDouble(), 41.5);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    EXPECT_EQ(s.findChildren<Dialog*>().size(), 0u) << "the dialog was not released";
}

TEST_F(AjustaValorCustoTest, AnEmptyValueWritesZeroAndAnEmptyNoteAppendsABareLineBreak)
{
    openCost();
    selectMarch(QStringLiteral("90001"));
    load();
    focusEntry(1004);
    ui::MessageRecorder messages({ui::Button::Yes, ui::Button::Yes});
    ASSERT_TRUE(runCommand([](Dialog& d) {
        d.edtValorUnitario->setText(QString());
        EXPECT_EQ(d.getValorUnitario(), 0.0);
    }));
    ASSERT_GE(messages.count(), 3);
    EXPECT_EQ(messages.requests()[2].text, completion(3, 2));
    EXPECT_EQ(row(1004), "0.00|<null>");
    EXPECT_EQ(row(1008), "0.00|Lote 2025/031\\r\\n");
}

// Enter on the questions changes nothing: "Não" is the default of the confirmation and of the
// question a zero value asks once more, naming how many entry movements it would zero. The dates
// show the period the row was loaded for.
TEST_F(AjustaValorCustoTest, AZeroValueIsAskedOnceMoreAndEnterChangesNothing)
{
    openCost();
    selectMarch(QString());
    load();
    focusEntry(1006);  // an exit of material 9001, whose entries are 1004 and 1008
    const std::string before = row(1004);
    ui::MessageRecorder messages;  // an empty queue answers with the default button: Enter
    ASSERT_TRUE(runCommand([&](Dialog& d) {
        EXPECT_EQ(d.edtDataInicial->date(), QDate(2025, 3, 1));
        EXPECT_EQ(d.edtDataFinal->date(), QDate(2025, 3, 31));
        EXPECT_EQ(d.edtDocumento->text(), QStringLiteral("8002"));
        screenshot(&d, QStringLiteral("cost-dialog.png"));
        d.SpeedButton2->click();  // Enter on the confirmation
        EXPECT_TRUE(d.isVisible());
        messages.answerNext(ui::Button::Yes);
        d.SpeedButton2->click();  // Yes, then Enter on the zero question
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(row(1004), before);
        EXPECT_EQ(d.edtDocumento->text(), QStringLiteral("8002")) << "counting moved the dialog off its row";
        messages.answerNext(ui::Button::Yes);
        messages.answerNext(ui::Button::Yes);
    }));
    ASSERT_GE(messages.count(), 6) << joined(failures->texts);
    EXPECT_EQ(messages.requests()[0].defaultButton, ui::Button::No);
    EXPECT_EQ(messages.requests()[2].text,
              QStringLiteral("O valor unitário informado é zero: 2 movimentações de entrada do produto 90001 - "
                             "Picanha Bovina Teste ficarão com valor unitário 0,00. Deseja mesmo zerar o custo?"));
    EXPECT_EQ(messages.requests()[2].kind, ui::DialogKind::Confirmation);
    EXPECT_EQ(messages.requests()[2].defaultButton, ui::Button::No);
    EXPECT_EQ(messages.requests()[5].text, completion(6, 2));
    EXPECT_EQ(row(1004), "0.00|<null>");
    EXPECT_EQ(row(1006), "33.00|");  // the exit kept its cost
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(AjustaValorCustoTest, OnlyExitsInTheGridProcessNothingButCommitAndReload)
{
    openCost();
    selectMarch(QString());
    load(ui::Button::Yes);  // all rows, so the grid can filter
    grid().setColumnFilter(grid().columnIndex(QStringLiteral("OPERACAO")), QStringLiteral("S"));
    ASSERT_EQ(grid().rowCount(), 2);
    grid().setFocusedRow(0);
    ui::MessageRecorder messages({ui::Button::Yes});
    ASSERT_TRUE(runCommand([](Dialog& d) { d.edtValorUnitario->setValue(1); }));
    ASSERT_GE(messages.count(), 2);
    EXPECT_EQ(messages.requests()[1].text, completion(2, 0));
    EXPECT_EQ(count(messages, kFilterQuestion), 1);
    EXPECT_EQ(row(1006), "33.00|");
}

// One failing row: the walk goes on, the last failure is shown and everything is undone; a
// transaction the host had open is the one that ends, by commit or by rollback.
TEST_F(AjustaValorCustoTest, TheTransactionIsCommittedOrRolledBackWhole)
{
    struct Case {
        const char* what;
        bool hostTransaction;
        bool failing;
    };
    const Case cases[] = {
        {"own transaction, a row fails", false, true},
        {"host's transaction, success", true, false},
        {"host's transaction, a row fails", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ownerExec("DROP TRIGGER IF EXISTS falha_ajuste ON talvo_mat.conta_corrente_estoque");
        ownerExec("UPDATE talvo_mat.conta_corrente_estoque SET documento = '8004' WHERE sequencial_material = 1009");
        ownerExec("UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = 12.5 "
                  "WHERE sequencial_material IN (1005, 1011)");
        if (c.failing) {
            ownerExec("CREATE OR REPLACE FUNCTION public.falha_ajuste() RETURNS trigger LANGUAGE plpgsql AS $$ "
                      "BEGIN IF NEW.sequencial_material IN (1005, 1011) THEN "
                      "RAISE EXCEPTION 'ORA-20999: Movimento % bloqueado', NEW.sequencial_material; END IF; "
                      "RETURN NEW; END $$");
            ownerExec("CREATE TRIGGER falha_ajuste BEFORE UPDATE ON talvo_mat.conta_corrente_estoque "
                      "FOR EACH ROW EXECUTE FUNCTION public.falha_ajuste()");
        }
        openCost();
        selectMarch(QString());
        load();
        focusEntry(1005);  // material 9002: entries 1005 and 1011
        if (c.hostTransaction) {
            hostExec("BEGIN");
            hostExec("UPDATE talvo_mat.conta_corrente_estoque SET documento = 'HOST' WHERE sequencial_material = 1009");
        }

        ui::MessageRecorder messages({ui::Button::Yes});
        ASSERT_TRUE(runCommand([](Dialog& d) { d.edtValorUnitario->setValue(99); }));
        ASSERT_GE(messages.count(), 2);
        const ui::MessageRequest& outcome = messages.requests()[1];
        const std::string document = testsupport::scalar(
            db().connect().get(), "SELECT documento FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = 1009");
        if (c.failing) {
            EXPECT_EQ(outcome.kind, ui::DialogKind::Error);
            // The last failure is the one shown.
            EXPECT_TRUE(outcome.text.startsWith(kErrorPrefix + QStringLiteral("ORA-20999: Movimento 1011 bloqueado")))
                << outcome.text.toStdString();
            EXPECT_EQ(messages.count(), 2);
            EXPECT_EQ(count(messages, kFilterQuestion), 0) << "reloaded after a rollback";
            EXPECT_EQ(row(1005), "12.50|<null>");
            EXPECT_EQ(row(1011), "12.50|<null>");
            EXPECT_EQ(document, "8004");
        } else {
            EXPECT_EQ(outcome.text, completion(6, 2));
            EXPECT_EQ(row(1005), "99.00|<null>");
            EXPECT_EQ(document, c.hostTransaction ? "HOST" : "8004");
        }
        EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE) << "a transaction was left open";
        EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
        delete screen.data();
    }
}

// A click given while the load blocks reaches the queue; it must not start the cost command in
// the middle of the load (whose later steps it would then run under), nor after it.
TEST_F(AjustaValorCustoTest, AClickQueuedDuringALoadDoesNotRunInTheMiddleOfIt)
{
    TestLedger& s = open();
    selectMarch(QString());
    QWidget* button = s.B_VlrCusto;
    ASSERT_TRUE(button->isVisible());
    const QPointF at = QRectF(button->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
    int duringLoad = -1;
    whileAnswering(ui::Button::No, [&] {
        s.b_executa->click();
        duringLoad = s.costAdjustments;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(duringLoad, 0);
    EXPECT_EQ(s.costAdjustments, 0);
    EXPECT_EQ(grid().rowCount(), 6);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once the load is over the button works again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(s.costAdjustments, 1);
}

// The session ends in the middle of the walk (its own backend is terminated on the second
// entry), or the commit itself fails (a deferred rule checked at commit): an error is shown,
// no success, nothing is reloaded and no movement keeps the new value.
TEST_F(AjustaValorCustoTest, ALostSessionOrAFailedCommitIsAFailureNeverASuccess)
{
    struct Case {
        const char* what;
        std::vector<std::string> setup;  // what the owner runs before the batch
        bool sessionLost;
    };
    const Case cases[] = {
        {"commit refused by a deferred rule",
         {"CREATE FUNCTION public.recusa_custo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "RAISE EXCEPTION 'ORA-20998: Custo recusado na confirmação'; END $$",
         "CREATE CONSTRAINT TRIGGER recusa_custo AFTER UPDATE ON talvo_mat.conta_corrente_estoque "
         "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.recusa_custo()"},
         false},
        {"session terminated on the second entry",
         {"DROP TRIGGER recusa_custo ON talvo_mat.conta_corrente_estoque",
         "CREATE FUNCTION public.corta_sessao() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
         "SET search_path = pg_catalog AS $$ BEGIN IF NEW.sequencial_material = 1011 THEN "
         "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$",
         "CREATE TRIGGER corta_sessao BEFORE UPDATE ON talvo_mat.conta_corrente_estoque "
         "FOR EACH ROW EXECUTE FUNCTION public.corta_sessao()"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openCost();
        selectMarch(QString());
        load();
        focusEntry(1005);  // material 9002: entries 1005 and 1011
        for (const std::string& sql : c.setup)
            ownerExec(sql);

        ui::MessageRecorder messages({ui::Button::Yes});
        ASSERT_TRUE(runCommand([](Dialog& d) { d.edtValorUnitario->setValue(99); }));
        QStringList shown;
        for (const ui::MessageRequest& r : messages.requests())
            shown << r.text;
        EXPECT_FALSE(shown.join(u'|').contains(QStringLiteral("Processo Concluído!"))) << shown.join(u'|').toStdString();
        EXPECT_EQ(count(messages, kFilterQuestion), 0) << "reloaded after a failure";
        if (c.sessionLost) {
            ASSERT_EQ(messages.count(), 2);
            EXPECT_EQ(messages.requests()[1].kind, ui::DialogKind::Error);
            // The lost connection's own text, whichever side noticed first.
            const QString text = messages.requests()[1].text;
            EXPECT_TRUE(text.startsWith(kErrorPrefix) && text.contains(QStringLiteral("connection")))
                << text.toStdString();
        } else {
            EXPECT_EQ(messages.count(), 1);  // only the confirmation: the failure went to the handler
            EXPECT_NE(joined(failures->texts).find("ORA-20998: Custo recusado"), std::string::npos)
                << joined(failures->texts);
            EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
        }
        EXPECT_EQ(row(1005), "12.50|<null>");
        EXPECT_EQ(row(1011), "12.50|<null>");
        delete screen.data();  // the lost session comes last: the host's connection is gone
    }
}

// A value typed into the "ID Conta Corrente" cell is a local edit, not another movement: the
// batch updates the movement the row stands for, never the one the typed number names.
TEST_F(AjustaValorCustoTest, AnEditedEntryNumberCellChangesNoOtherMovement)
{
    openCost();
    selectMarch(QString());
    load();
    const int column = grid().columnIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
    ASSERT_EQ(grid().column(column)->caption(), QStringLiteral("ID Conta Corrente"));
    focusEntry(1004);
    const int edited = grid().focusedRow();
    ASSERT_TRUE(grid().model()->setData(grid().model()->index(edited, column), 1005, Qt::EditRole));
    ASSERT_EQ(grid().value(edited, QStringLiteral("SEQUENCIAL_MATERIAL")).toInt(), 1005);

    ui::MessageRecorder messages({ui::Button::Yes});
    ASSERT_TRUE(runCommand([](Dialog& d) { d.edtValorUnitario->setValue(77); }));
    ASSERT_GE(messages.count(), 2);
    EXPECT_EQ(messages.requests()[1].text, completion(6, 2));
    EXPECT_EQ(row(1004), "77.00|<null>");
    EXPECT_EQ(row(1008), "77.00|Lote 2025/031\\r\\n");
    EXPECT_EQ(row(1005), "12.50|<null>");  // the typed number's movement, of another material
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// After a committed adjustment the reload shows the movements' new totals, the average cost and
// the footer's grand totals computed from them.
TEST_F(AjustaValorCustoTest, TotalsAverageCostAndFooterFollowTheNewUnitValue)
{
    openCost();
    selectMarch(QString());
    load();
    focusEntry(1005);  // material 9002: 1005 (200 KG) and 1011 (9.5 KG)
    ui::MessageRecorder messages({ui::Button::Yes});
    ASSERT_TRUE(runCommand([](Dialog& d) { d.edtValorUnitario->setValue(20); }));
    ASSERT_EQ(count(messages, kFilterQuestion), 1) << joined(failures->texts);

    auto at = [this](int entry, const char* field) {
        for (int r = 0; r < grid().rowCount(); ++r)
            if (grid().value(r, QStringLiteral("SEQUENCIAL_MATERIAL")).toInt() == entry)
                return grid().value(r, QString::fromLatin1(field)).toDouble();
        ADD_FAILURE() << "entry " << entry << " not in the grid";
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(at(1005, "VALOR_TOTAL"), 4000.0);
    EXPECT_DOUBLE_EQ(at(1011, "VALOR_TOTAL"), 190.0);
    EXPECT_DOUBLE_EQ(at(1004, "VALOR_TOTAL"), 1800.0);  // other material untouched
    // Entries so far of 9002 at 1005: 1001 (10 KG, 125.00), 1011 (9.5 KG, 190.00), 1005.
    EXPECT_NEAR(at(1005, "CMP"), (125.0 + 190.0 + 4000.0) / 219.5, 1e-6);
    // 8415.00 before: 1005 2500.00 -> 4000.00, 1011 118.75 -> 190.00.
    EXPECT_DOUBLE_EQ(grid().footerValue(0).toDouble(), 9986.25);
}

// A description holding markup is shown as typed on the ledger and in the dialog.
TEST_F(AjustaValorCustoTest, DescriptionsWithMarkupAreShownAsTyped)
{
    const QString typed = QStringLiteral("<b>Picanha</b> <a href=\"x\">promo</a>");
    ownerExec("UPDATE talvo_ven.produto SET descricao = '" + typed.toStdString() + "' WHERE codigo_produto = 90001");
    ownerExec("UPDATE talvo_mat.conta_corrente_estoque SET usuario = '<i>TESTE</i>' WHERE sequencial_material = 1004");
    CostLedger& s = openCost();
    selectMarch(QStringLiteral("90001"));
    EXPECT_EQ(s.Label2->text(), typed);
    EXPECT_EQ(s.Label2->textFormat(), Qt::PlainText);
    load();
    focusEntry(1004);
    QString product, user;
    Qt::TextFormat productFormat = Qt::AutoText, userFormat = Qt::AutoText;
    runCommand([&](Dialog& d) {
        product = d.txtProduto->text();
        productFormat = d.txtProduto->textFormat();
        user = d.txtUsuario->text();
        userFormat = d.txtUsuario->textFormat();
        d.reject();
    });
    EXPECT_EQ(productFormat, Qt::PlainText);
    EXPECT_EQ(userFormat, Qt::PlainText);
    EXPECT_EQ(user, QStringLiteral("<i>TESTE</i>"));
    EXPECT_FALSE(product.isEmpty());
}
