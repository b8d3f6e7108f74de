// Manual entries on the ledger screen: the refusals, the commands that stay disabled, the
// defaults of a new row, the rule before post, and local changes that never reach the database.

#include "LedgerFixture.h"

#include "data/U_TALVO.h"

#include <gtest/gtest.h>

using ledgertest::Asked;
using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;

namespace {

// Compared whole with the text of the message asked, so the quotes, accents and \r\n line breaks
// count: rewording a refusal on the screen means changing it here too.
const QString kRefusalNew = QStringLiteral(
    "Não é possível inserir registros de movimentação de estoque.\r\n"
    "Caso precise, use o programa de \"Lançamento de produção para produtos manuais\".");
const QString kRefusalEdit = QStringLiteral(
    "Não é possível alterar os registros de movimentação de estoque.\r\n"
    "Caso precise ajustar este movimento, utilize os processos disponíveis no módulo que gerou este lançamento.");
const QString kRefusalDelete = QStringLiteral(
    "Não é possível excluir os registros de movimentação de estoque.\r\n"
    "Caso precise cancelar este movimento, efetue o processo inverso usado para gerar este lançamento.");

} // namespace

// Each refused command must ask exactly one Ok-only warning and leave the ledger as it was. The
// commands run through whileAnswering(), which records every message and answers it, so no box
// waits for a user.
TEST_F(LedgerTest, NewEditAndDeleteAreRefusedAndEditAndDeleteStayDisabled)
{
    TestLedger& s = open();
    selectMarch(QString());
    load();
    // The later checks rest on these six rows: a refusal must leave the count at 6, and moving to
    // the fourth row needs at least four.
    ASSERT_EQ(s.MainTable->recordCount(), 6);
    grid().setFocus();

    struct Case {
        const char* what;
        std::function<void()> command;
        QString text;
    };
    // The button and the Insert key are separate ways into the same refusal, so both expect
    // kRefusalNew. The lambdas capture by reference and run only inside this test, while the
    // screen exists.
    const Case cases[] = {
        {"B_Novo", [&] { s.B_Novo->performClick(); }, kRefusalNew},
        {"Insert key", [&] { QTest::keyClick(&grid(), Qt::Key_Insert); }, kRefusalNew},
        {"B_Altera", [&] { s.B_Altera->performClick(); }, kRefusalEdit},
        {"B_Exclui", [&] { s.B_Exclui->performClick(); }, kRefusalDelete},
    };
    for (const Case& c : cases) {
        const std::vector<Asked> asked = whileAnswering(ui::Button::Ok, c.command);
        // An assertion rather than an expectation, because asked[0] is read next and would be out
        // of range if nothing had been asked.
        ASSERT_EQ(asked.size(), 1u) << c.what;
        const ui::MessageRequest& r = asked[0].request;
        EXPECT_FALSE(r.isDialog) << c.what;
        EXPECT_EQ(r.title, ".:: Aviso ::.") << c.what;
        EXPECT_EQ(r.icon, ui::Icon::Warning) << c.what;
        EXPECT_EQ(r.buttons, ui::Buttons(ui::Button::Ok)) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(s.MainTable->recordCount(), 6) << c.what;
        EXPECT_EQ(s.MainTable->state(), db::Query::State::Browse) << c.what;
        EXPECT_FALSE(s.MainTable->updatesPending()) << c.what;
    }

    // Edit and delete never come back: not after a row change, not by their shortcuts.
    grid().setFocusedRow(3);
    // The grid counts rows from 0 and recNo() from 1, so focused row 3 is record 4.
    EXPECT_EQ(s.MainTable->recNo(), 4);
    EXPECT_TRUE(s.Novo1->isEnabled());
    for (QAction* item : {s.Altera1, s.Exclui1})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_FALSE(s.B_Altera->isEnabled());
    EXPECT_FALSE(s.B_Exclui->isEnabled());
    const std::vector<Asked> none = whileAnswering(ui::Button::Ok, [&] {
        QTest::keyClick(&grid(), Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(&grid(), Qt::Key_Return, Qt::AltModifier);
    });
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, WithoutTheInsertRightTheInsertKeyDoesNothing)
{
    // ERP_CONSULTA may not insert (nor delete); it sees companies 1 and 9.
    testsupport::PgConn consulta = db().connect(cluster().consulta());
    testsupport::exec(consulta.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()});
    testsupport::exec(consulta.get(), "CALL talvo.set_nls_parameters()");
    // Points the module at the restricted session before the screen is opened, so that the rights
    // seen by the screen are those of this user.
    module::DBSync(consulta.get());
    {
        TestLedger& s = open();
        selectMarch(QString());
        load();
        EXPECT_EQ(s.MainTable->recordCount(), 6);
        EXPECT_FALSE(s.Novo1->isEnabled());
        grid().setFocus();
        // With the right, the same key brings up the refusal message; here not even that may be
        // asked.
        EXPECT_TRUE(whileAnswering(ui::Button::Ok, [&] { QTest::keyClick(&grid(), Qt::Key_Insert); }).empty());
        // The screen goes while the connection it was opened on is still the module's. The
        // QPointer then becomes null, so the delete in TearDown() does nothing.
        delete screen.data();
    }
    // Gives the module the fixture's connection back before consulta is destroyed at the end of
    // the test.
    module::DBSync(conn());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, ANewRowGetsTheDefaultsAndPostCopiesTheQuantity)
{
    struct Case {
        const char* product;
        QVariant code;
        QVariant name;
    };
    // Both an empty product and "0" mean no product: the new row then has neither code nor name.
    const Case cases[] = {
        {"90001", 90001.0, QStringLiteral("Picanha Bovina Teste")},
        {"", QVariant(), QVariant()},
        {"0", QVariant(), QVariant()},
    };
    TestLedger& s = open();
    const QString user = UsuarioAtual();
    for (const Case& c : cases) {
        selectMarch(QString::fromLatin1(c.product));
        load();
        db::Query& q = *s.MainTable;
        // Taken before the insert as the lower bound for DATA_SALDO; the upper check allows the
        // value to be at most 60 seconds old.
        const QDateTime before = DataHoraServidor();
        q.insert();
        auto field = [&q](const char* name) { return q.fieldByName(QString::fromLatin1(name)).value(); };
        for (const char* zero : {"PESO1", "PESO2", "QUANTIDADE", "QUANTIDADE2"})
            EXPECT_EQ(field(zero), QVariant(0.0)) << zero << " " << c.product;
        EXPECT_EQ(field("ESPECIE").toString(), "MAN");
        EXPECT_EQ(field("OPERACAO").toString(), "E");
        EXPECT_EQ(field("USUARIO").toString(), user);
        const QDateTime saldo = field("DATA_SALDO").toDateTime();
        EXPECT_GE(saldo, before) << c.product;
        EXPECT_LE(saldo.secsTo(DataHoraServidor()), 60) << c.product;
        EXPECT_EQ(field("CODIGO_PRODUTO"), c.code) << c.product;
        EXPECT_EQ(field("DESCRICAO_PRODUTO"), c.name) << c.product;

        // Only QUANTIDADE is set, so the 12.5 read from QUANTIDADE_DIGITADA below can only have
        // come from the post.
        q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(12.5);
        q.post();
        EXPECT_EQ(field("QUANTIDADE_DIGITADA"), QVariant(12.5)) << c.product;
        EXPECT_TRUE(q.updatesPending());
    }
    // Three rows were posted with ESPECIE "MAN", yet the table holds none: post() keeps them in
    // the local set.
    EXPECT_EQ(hostScalar("SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE especie = 'MAN'"), "0");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerTest, LocalChangesAreNeverAppliedAndAReloadDropsThem)
{
    TestLedger& s = open();
    // The ORDER BY makes the string repeatable, so comparing two of them compares these three
    // columns over the whole table, not just March.
    const std::string before = hostScalar(
        "SELECT string_agg(sequencial_material || ':' || quantidade || ':' || quantidade_digitada, ',' "
        "ORDER BY sequencial_material) FROM talvo_mat.conta_corrente_estoque");
    selectMarch(QString());
    load();
    db::Query& q = *s.MainTable;
    q.first();
    q.edit();
    q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(999.0);
    q.post();
    q.last();
    q.deleteRecord();
    q.append();
    q.fieldByName(QStringLiteral("SEQUENCIAL_MATERIAL")).setValue(5555.0);
    q.post();
    EXPECT_TRUE(q.updatesPending());
    // One row deleted and one appended give 6 - 1 + 1 = 6, so the count alone would not reveal the
    // changes; updatesPending() does.
    EXPECT_EQ(q.recordCount(), 6);

    load();
    EXPECT_FALSE(q.updatesPending());
    // The deleted 1011 is back and the appended 5555 is gone; the first row's quantity is again
    // 50, not 999.
    EXPECT_EQ(entries(), (QStringList{"1004", "1005", "1006", "1007", "1008", "1011"}));
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("QUANTIDADE")).asFloat(), 50.0);

    // Changes left when the screen closes go with it.
    q.edit();
    q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(777.0);
    q.post();
    s.close();
    // From here s and q dangle, so the last check reads only the database.
    delete screen.data();
    EXPECT_EQ(hostScalar("SELECT string_agg(sequencial_material || ':' || quantidade || ':' || quantidade_digitada, ',' "
                         "ORDER BY sequencial_material) FROM talvo_mat.conta_corrente_estoque"),
              before);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}
