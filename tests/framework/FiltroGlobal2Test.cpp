// The criteria filter dialog on real queries of the reference database: the rewritten
// statement, the test statement, the rows the database returns, and every refusal.

#include "FrameworkFixture.h"

#include "db/ClauseMarkers.h"
#include "db/Format.h"
#include "framework/CriteriaSql.h"
#include "framework/TF_FiltroGlobal2.h"
#include "framework/ToolBand.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

using db::kOrderByMarker;
using db::kWhereMarker;

namespace {

// Movements of warehouse 901 of the small fixture (1001..1009 and 1011) with a text, a number
// and a date field, through a view that takes the warehouse as a parameter.
const QStringList kView = {
    "SELECT * FROM (SELECT c.sequencial_material, c.data_saldo, c.especie, c.documento, c.quantidade,",
    "       c.historico, m.descricao descricao_material, p.codigo_produto",
    "  FROM talvo_mat.conta_corrente_estoque c",
    "  JOIN talvo_mat.material m ON m.codigo_material = c.codigo_material",
    "  JOIN talvo_ven.produto p ON p.codigo_material = c.codigo_material",
    " WHERE c.codigo_almoxarifado = :almox) v",
};
// The order section. The filter must carry it over unchanged behind whatever condition it writes.
const QStringList kTail = {kOrderByMarker, "ORDER BY sequencial_material"};
// The unfiltered statement with an empty condition section: 6 lines of view, the where marker and
// 2 lines of order, 9 in all. Tests go back to it and compare against it to show that nothing was
// changed.
const QStringList kMarked = kView + QStringList{kWhereMarker} + kTail;

const QString kInvalid = QStringLiteral("Erro no Critério de Seleção!");
// The line break is \n\r, in that order. The tests compare the whole text, so it must be written
// exactly like this.
const QString kInvalidDate = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");

// Each test starts with an open ledger on warehouse 901, because Filtro refuses a closed query.
class FiltroTest : public fwtest::DbTest {
protected:
    // The base set-up comes first, since the query needs its connection. The parameter gets its
    // value before the opening because the statement cannot run without it.
    void SetUp() override
    {
        DbTest::SetUp();
        ledger = query(kMarked);
        ledger->paramByName("almox").setAsFloat(901);
        ledger->open();
    }
    void TearDown() override
    {
        // The query goes before the base class tears down the connection it uses.
        ledger.reset();
        DbTest::TearDown();
    }

    // Runs Filtro on q with these criteria (put in the buffer before it shows) and answers OK or
    // Cancel. Returns the dialog for inspection.
    std::unique_ptr<TF_FiltroGlobal2> filter(db::Query& q, const std::vector<framework::Criterion>& criteria,
                                             bool ok = true, std::function<void(TF_FiltroGlobal2*)> first = {})
    {
        // On the heap so that it can be returned: tests read OK, Q_Criterio and QryTeste after the
        // dialog has closed.
        auto dialog = std::make_unique<TF_FiltroGlobal2>();
        fill(*dialog, criteria);
        // Registered before Filtro, which returns only once the dialog has been answered. ok and
        // first are captured by value, so the handler does not depend on the arguments of this
        // call.
        fwtest::onModal<TF_FiltroGlobal2>([ok, first](TF_FiltroGlobal2* d) {
            // The default is an empty function, and calling that would throw, so it is checked
            // first.
            if (first)
                first(d);
            (ok ? d->B_OK : d->B_Cancela)->click();
        });
        // An exception from Filtro would leave this helper and take the dialog with it. Tests that
        // expect one and inspect the dialog afterwards therefore build it themselves.
        dialog->Filtro(q);
        return dialog;
    }

    // Static and separate from filter, for the tests that create their own dialog. With no
    // criteria it just leaves the buffer open and empty.
    static void fill(TF_FiltroGlobal2& dialog, const std::vector<framework::Criterion>& criteria)
    {
        db::Query& buffer = *dialog.Q_Criterio;
        buffer.open();
        // The connector of the first criterion is stored but does not appear in the statement.
        // {"E", A}, {"OU", B} becomes the lines "A" and "OR  B", so a connector belongs to the
        // criterion it precedes.
        for (const framework::Criterion& c : criteria) {
            buffer.append();
            buffer.fieldByName("CONECTOR").setValue(c.conector);
            buffer.fieldByName("CAMPO").setValue(c.campo);
            buffer.fieldByName("OPERADOR").setValue(c.operador);
            buffer.fieldByName("VALOR1").setValue(c.valor1);
            buffer.fieldByName("VALOR2").setValue(c.valor2);
            buffer.post();
        }
    }

    // Movements of the view matching a condition written by hand, as "1004,1005".
    QString expectedRows(const std::string& condition)
    {
        // Runs the condition directly on the connection, past the query class and the dialog, so
        // the expected rows do not depend on the code under test. string_agg over no rows is NULL,
        // and value_or turns it into the same empty text that joining an empty list gives.
        return QString::fromStdString(testsupport::scalarOpt(conn(),
            "SELECT string_agg(sequencial_material::text, ',' ORDER BY sequencial_material) FROM ("
            "SELECT c.sequencial_material, c.data_saldo, c.especie, c.documento, c.quantidade, c.historico,"
            " m.descricao descricao_material, p.codigo_produto FROM talvo_mat.conta_corrente_estoque c"
            " JOIN talvo_mat.material m ON m.codigo_material = c.codigo_material"
            " JOIN talvo_ven.produto p ON p.codigo_material = c.codigo_material"
            " WHERE c.codigo_almoxarifado = 901) v WHERE " + condition).value_or(""));
    }

    std::unique_ptr<db::Query> ledger;
};

// The first four fields are what a user would enter in the dialog. valor2 matters for ENTRE and is
// empty for the other operators.
struct DbCase {
    const char* campo;
    const char* operador;
    const char* valor1;
    const char* valor2;
    const char* condition;  // the same condition written by hand
};

TEST_F(FiltroTest, EveryOperatorOnTextNumberAndDateFieldsReturnsWhatTheDatabaseSays)
{
    // Values are typed as users type them. Dates are day first, so 05/03/2025 is 5 March, and
    // dashes work as well as slashes. Numbers use a decimal point, because in a DENTRO list the
    // comma separates the items; text items in such a list bring their own quotes.
    const DbCase cases[] = {
        {"DOCUMENTO", "IGUAL", "7002", "", "documento = '7002'"},
        {"DOCUMENTO", "DIFERENTE", "7002", "", "documento <> '7002'"},
        {"DOCUMENTO", "CONTENDO", "00", "", "documento LIKE '%00%'"},
        {"DOCUMENTO", "INICIADO", "80", "", "documento LIKE '80%'"},
        {"DOCUMENTO", "FINALIZADO", "2", "", "documento LIKE '%2'"},
        {"DOCUMENTO", "MAIOR", "7002", "", "documento > '7002'"},
        {"DOCUMENTO", "MAIOR IGUAL", "7002", "", "documento >= '7002'"},
        {"DOCUMENTO", "MENOR", "7002", "", "documento < '7002'"},
        {"DOCUMENTO", "MENOR IGUAL", "7002", "", "documento <= '7002'"},
        {"DOCUMENTO", "ENTRE", "5002", "7002", "documento BETWEEN '5002' AND '7002'"},
        {"HISTORICO", "NULO", "", "", "historico IS NULL"},
        {"ESPECIE", "DENTRO", "'NF', 'TRF'", "", "especie IN ('NF', 'TRF')"},
        {"QUANTIDADE", "IGUAL", "50", "", "quantidade = 50"},
        {"QUANTIDADE", "DIFERENTE", "50", "", "quantidade <> 50"},
        {"QUANTIDADE", "MAIOR", "40", "", "quantidade > 40"},
        {"QUANTIDADE", "MAIOR IGUAL", "40", "", "quantidade >= 40"},
        {"QUANTIDADE", "MENOR", "30", "", "quantidade < 30"},
        {"QUANTIDADE", "MENOR IGUAL", "30", "", "quantidade <= 30"},
        {"QUANTIDADE", "ENTRE", "30", "80.5", "quantidade BETWEEN 30 AND 80.5"},
        {"QUANTIDADE", "DENTRO", "10, 9.5", "", "quantidade IN (10, 9.5)"},
        {"CODIGO_PRODUTO", "IGUAL", "90002", "", "codigo_produto = 90002"},
        {"DATA_SALDO", "IGUAL", "05/03/2025", "", "data_saldo = date '2025-03-05'"},
        {"DATA_SALDO", "DIFERENTE", "05/03/2025", "", "data_saldo <> date '2025-03-05'"},
        {"DATA_SALDO", "MAIOR", "12/03/2025", "", "data_saldo > date '2025-03-12'"},
        {"DATA_SALDO", "MAIOR", "5/3/2025", "", "data_saldo > date '2025-03-05'"},  // typed the short way
        {"DATA_SALDO", "MENOR IGUAL", "12-03-2025", "", "data_saldo <= date '2025-03-12'"},
        {"DATA_SALDO", "ENTRE", "01/03/2025", "31/03/2025", "data_saldo BETWEEN date '2025-03-01' AND date '2025-03-31'"},
        {"DATA_SALDO", "NULO", "", "", "data_saldo IS NULL"},
    };
    for (const DbCase& c : cases) {
        // Back to the unfiltered statement for each case. The parameter is not set again, so its
        // value 901 has to survive both this and the filter, which the last check of the loop
        // confirms.
        ledger->setSql(kMarked);
        ledger->open();
        failures->texts.clear();
        ui::MessageRecorder messages;
        auto dialog = filter(*ledger, {{"E", c.campo, c.operador, c.valor1, c.valor2}});
        const std::string name = std::string(c.campo) + " " + c.operador;
        EXPECT_EQ(messages.count(), 0) << name;
        EXPECT_TRUE(dialog->OK) << name;
        ASSERT_TRUE(ledger->isActive()) << name;
        // Both sides are sorted by the movement number, the statement through its order section
        // and the expected list inside string_agg, so the joined texts can be compared directly.
        EXPECT_EQ(fwtest::columnTexts(*ledger, "SEQUENCIAL_MATERIAL").join(','), expectedRows(c.condition)) << name;
        // head, new condition section, tail
        ASSERT_EQ(ledger->sql().size(), kView.size() + 3 + kTail.size()) << name;
        // With 6 lines of view, index 6 holds the marker, 7 the "WHERE ", 8 the single condition
        // and 9 and 10 the order section: 11 lines in all.
        EXPECT_EQ(ledger->sql().mid(0, kView.size()), kView) << name;
        EXPECT_EQ(ledger->sql().mid(kView.size(), 2), (QStringList{kWhereMarker, "WHERE "})) << name;
        // The field name is put in double quotes and in upper case, as the dialog lists it. What
        // follows depends on the operator; the comparison of the rows covers that.
        EXPECT_TRUE(ledger->sql().at(kView.size() + 2).startsWith(QStringLiteral("  \"") + c.campo + "\" ")) << name;
        EXPECT_EQ(ledger->sql().mid(kView.size() + 3), kTail) << name;
        EXPECT_EQ(ledger->paramByName("almox").value().toDouble(), 901) << name;
    }
}

TEST_F(FiltroTest, TwoCriteriaJoinedByOrAndTheTestStatement)
{
    auto dialog = filter(*ledger,
                         {{"E", "CODIGO_PRODUTO", "IGUAL", "90001", ""},
                          {"OU", "DESCRICAO_MATERIAL", "CONTENDO", "SUÍNA", ""},
                          {"E", "DATA_SALDO", "ENTRE", "01/03/2025", "31/03/2025"}},
                         true, [](TF_FiltroGlobal2* d) {
                             // the field lists show the query's fields
                             EXPECT_EQ(d->row(0)->DBComboBox1->currentText(), "CODIGO_PRODUTO");
                             // The eight columns of the outer select, whether or not a criterion
                             // uses them.
                             EXPECT_EQ(d->row(0)->DBComboBox1->count(), 8);
                             fwtest::screenshot(d, "filter_dialog");
                         });
    ASSERT_TRUE(dialog->OK);
    // E becomes AND and OU becomes OR, each at the start of its own line and without parentheses.
    // SQL binds AND first, so this reads: product 90001, or material SUÍNA within March. Number
    // values go in bare, text quoted and dates through TO_DATE.
    const QStringList condition = {
        kWhereMarker, "WHERE ", "  \"CODIGO_PRODUTO\" = 90001", "OR  \"DESCRICAO_MATERIAL\" LIKE '%SUÍNA%'",
        "AND  \"DATA_SALDO\" BETWEEN TO_DATE('01/03/2025', 'DD-MM-YYYY') AND TO_DATE('31/03/2025', 'DD-MM-YYYY')"};
    EXPECT_EQ(ledger->sql(), kView + condition + kTail);
    // The database checked the head and the new condition with a condition that is always false.
    EXPECT_EQ(dialog->QryTeste->sql(), kView + condition + QStringList{"AND 1 = 0"});
    EXPECT_EQ(fwtest::columnTexts(*ledger, "SEQUENCIAL_MATERIAL").join(','),
              expectedRows("codigo_produto = 90001 OR descricao_material LIKE '%SUÍNA%' "
                           "AND data_saldo BETWEEN date '2025-03-01' AND date '2025-03-31'"));
}

TEST_F(FiltroTest, EmptyCriteriaClearTheFilter)
{
    // First a filter that leaves two rows, so that the next call has something to clear.
    filter(*ledger, {{"E", "QUANTIDADE", "IGUAL", "50", ""}});
    ASSERT_EQ(ledger->recordCount(), 2);
    auto dialog = filter(*ledger, {});
    EXPECT_TRUE(dialog->OK);
    // The marker goes away together with the condition, so the result is the view directly
    // followed by the order section, not kMarked again.
    EXPECT_EQ(ledger->sql(), kView + kTail);
    // With no condition to continue, the false condition has to open with WHERE where it otherwise
    // follows with AND.
    EXPECT_EQ(dialog->QryTeste->sql(), kView + QStringList{"WHERE 1 = 0"});
    ledger->last();
    // All movements of the warehouse are back: 1001 to 1009 make nine, and 1011 is the tenth.
    EXPECT_EQ(ledger->recordCount(), 10);
}

TEST_F(FiltroTest, StatementWithoutMarkers)
{
    // The condition section follows the last line.
    ledger->setSql(kView);
    ledger->open();
    auto dialog = filter(*ledger, {{"E", "ESPECIE", "IGUAL", "OP", ""}});
    EXPECT_TRUE(dialog->OK);
    // The new section brings its own marker, so a later filter can find and replace it.
    EXPECT_EQ(ledger->sql(), kView + QStringList({kWhereMarker, "WHERE ", "  \"ESPECIE\" = 'OP'"}));
    EXPECT_EQ(fwtest::columnTexts(*ledger, "SEQUENCIAL_MATERIAL").join(','), expectedRows("especie = 'OP'"));

    // One that ends in its own ORDER BY fails the test and stays as it was.
    const QStringList ordered = kView + QStringList{"ORDER BY sequencial_material"};
    // There is no order marker here, so the condition would land behind the ORDER BY line, which
    // is not valid SQL. The database refuses the test statement before the real query is touched.
    ledger->setSql(ordered);
    ledger->open();
    ui::MessageRecorder messages;
    dialog = filter(*ledger, {{"E", "ESPECIE", "IGUAL", "OP", ""}});
    EXPECT_FALSE(dialog->OK);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, kInvalid);
    EXPECT_EQ(messages.last().kind, ui::DialogKind::Error);
    // Not only the old text but also the open state is kept, so the user goes on seeing the same
    // list.
    EXPECT_EQ(ledger->sql(), ordered);
    EXPECT_TRUE(ledger->isActive());
}

TEST_F(FiltroTest, ParametersKeepTheirValuesByPosition)
{
    // Two parameters, and a condition section that held a third one: it goes away with the old
    // condition, and the others keep their own values.
    const QStringList sql = {
        "SELECT * FROM (SELECT c.sequencial_material, c.especie FROM talvo_mat.conta_corrente_estoque c",
        " WHERE c.codigo_almoxarifado = :almox AND c.especie <> :especie) v",
        kWhereMarker, "WHERE ", "  sequencial_material <> :excluido",
        kOrderByMarker, "ORDER BY sequencial_material DESC, :peso"};
    // Parameters by position: almox 0, especie 1, excluido 2, peso 3. Replacing the condition
    // section removes number 2, and peso moves from 3 to 2.
    auto q = query(sql);
    q->paramByName("almox").setAsFloat(901);
    q->paramByName("especie").setAsString("TRF");
    q->paramByName("excluido").setAsFloat(1002);
    q->paramByName("peso").setAsFloat(1);
    q->open();
    auto dialog = filter(*q, {{"E", "ESPECIE", "DIFERENTE", "OP", ""}});
    ASSERT_TRUE(dialog->OK);
    ASSERT_EQ(q->params().count(), 3);
    EXPECT_EQ(q->params()[0].value().toDouble(), 901);
    EXPECT_EQ(q->params()[1].value().toString(), QStringLiteral("TRF"));
    // The case that matters: the last parameter must bring its own value 1 along. Copying blindly
    // by old position would give it the 1002 of excluido.
    EXPECT_EQ(q->params()[2].value().toDouble(), 1);
    // Neither TRF, excluded by the kept parameter, nor OP, excluded by the new criterion, is in
    // the list. The descending order shows that the order section was kept.
    EXPECT_EQ(fwtest::columnTexts(*q, "SEQUENCIAL_MATERIAL").join(','), "1009,1007,1006,1005,1003,1001");
}

TEST_F(FiltroTest, QuoteInsideATextValueMatchesTheStoredText)
{
    // The doubled quote is SQL notation, so the stored text has a single one, just as the user
    // types it below.
    hostExec("UPDATE talvo_mat.conta_corrente_estoque SET historico = 'Peça d''água' WHERE sequencial_material = 1009");
    auto dialog = filter(*ledger, {{"E", "HISTORICO", "IGUAL", "Peça d'água", ""}});
    EXPECT_TRUE(dialog->OK);
    // In the statement the quote is doubled again. Left single, it would end the text after "Peça
    // d" and make the statement invalid.
    EXPECT_EQ(ledger->sql().at(kView.size() + 2), "  \"HISTORICO\" = 'Peça d''água'");
    EXPECT_EQ(fwtest::columnTexts(*ledger, "SEQUENCIAL_MATERIAL"), QStringList{"1009"});
}

TEST_F(FiltroTest, InvalidCriteriaLeaveTheQueryAsItWas)
{
    struct Bad {
        const char* name;
        framework::Criterion criterion;
    };
    // The cases cover a missing second value, a number written with a comma, a list item without
    // quotes, an unknown field, and a list that is well formed but of the wrong type for its
    // field. All of them end in the same message.
    const Bad cases[] = {
        {"ENTRE with an empty second number", {"E", "QUANTIDADE", "ENTRE", "30", ""}},
        {"decimal comma", {"E", "QUANTIDADE", "IGUAL", "9,5", ""}},
        {"DENTRO with a bare word", {"E", "ESPECIE", "DENTRO", "NF, OP", ""}},
        {"a field the query does not have", {"E", "NAO_EXISTE", "IGUAL", "1", ""}},
        {"DENTRO of texts on a number field (the database refuses it)", {"E", "QUANTIDADE", "DENTRO", "'a', 'b'", ""}},
    };
    // Statement and query are set up again for each case, so an earlier refusal cannot hide or
    // cause a later one.
    for (const Bad& c : cases) {
        ledger->setSql(kMarked);
        ledger->open();
        ui::MessageRecorder messages;
        auto dialog = filter(*ledger, {c.criterion});
        EXPECT_FALSE(dialog->OK) << c.name;
        ASSERT_EQ(messages.count(), 1) << c.name;
        EXPECT_EQ(messages.last().text, kInvalid) << c.name;
        // The whole statement is compared, marker and order section included, so a half-finished
        // rewrite would show.
        EXPECT_EQ(ledger->sql(), kMarked) << c.name;
        EXPECT_TRUE(ledger->isActive()) << c.name;
    }
}

TEST_F(FiltroTest, InvalidDateIsReportedAndTheFilterAbandoned)
{
    for (const char* value : {"05/03/2025", "32/03/2025"}) {
        // Two ways to the same message: a real date with INICIADO, which looks for the start of a
        // text and does not suit a date field, and with IGUAL a day 32 that does not exist.
        const char* op = QString::fromLatin1(value).startsWith("05") ? "INICIADO" : "IGUAL";
        ui::MessageRecorder messages;
        TF_FiltroGlobal2 dialog;
        fill(dialog, {{"E", "DATA_SALDO", op, value, ""}});
        fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) { d->B_OK->click(); });
        // Unlike other invalid criteria, a bad date leaves Filtro by an exception. The message has
        // been shown by then, so callers catch SilentAbort without reporting it again.
        EXPECT_THROW(dialog.Filtro(*ledger), ui::SilentAbort) << value;
        ASSERT_EQ(messages.count(), 1) << value;
        EXPECT_EQ(messages.last().text, kInvalidDate);
        EXPECT_EQ(messages.last().kind, ui::DialogKind::Error);
        EXPECT_FALSE(dialog.OK);
        EXPECT_EQ(ledger->sql(), kMarked);
        EXPECT_TRUE(ledger->isActive());
        // The dialog must not stay on the screen when Filtro is left by the exception.
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(FiltroTest, CancelChangesNothing)
{
    ui::MessageRecorder messages;
    auto dialog = filter(*ledger, {{"E", "QUANTIDADE", "IGUAL", "50", ""}}, false);
    EXPECT_FALSE(dialog->OK);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(ledger->sql(), kMarked);
    EXPECT_TRUE(ledger->isActive());
    // The criteria stay in the dialog's buffer after a cancel. Whoever opened the dialog decides
    // by OK whether to keep them.
    EXPECT_EQ(dialog->Q_Criterio->recordCount(), 1);
}

TEST_F(FiltroTest, ClosedQueryCannotBeFiltered)
{
    ledger->close();
    TF_FiltroGlobal2 dialog;
    // No handler is registered because the dialog must not appear at all. If it did, nobody would
    // answer it.
    EXPECT_THROW(dialog.Filtro(*ledger), std::exception);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FiltroTest, HostileValuesNeverChangeTheStatement)
{
    // Counted through the host connection before and after, to show that none of the values below
    // ran as a statement of its own.
    const int products = std::stoi(hostScalar("SELECT count(*) FROM talvo_ven.produto"));
    // Text values stay one literal: the filter applies and simply matches nothing.
    const char* texts[] = {
        "x'; DROP TABLE talvo_ven.produto; --",
        "' OR '1'='1",
        "7002' /* ",
        "-- 7002",
        "7002'); DELETE FROM talvo_ven.produto; SELECT ('",
        ":almox",
        "\\'; SELECT 1; --",
        "7002; DELETE FROM talvo_ven.produto",
    };
    for (const char* value : texts) {
        // CONTENDO builds its text differently, with a percent sign on each side, so both forms
        // are tried with each value.
        for (const char* op : {"IGUAL", "CONTENDO"}) {
            ledger->setSql(kMarked);
            ledger->open();
            ui::MessageRecorder messages;
            auto dialog = filter(*ledger, {{"E", "DOCUMENTO", op, value, ""}});
            EXPECT_TRUE(dialog->OK) << value;
            // Two lines more than kMarked, "WHERE " and one condition; the marker is already
            // counted there. A value never adds lines of its own.
            EXPECT_EQ(ledger->sql().size(), kMarked.size() + 2) << value;
            EXPECT_EQ(ledger->recordCount(), 0) << value;
            // The value ":almox" must stay text. If it were read as a parameter, the real one
            // could lose its value or appear twice.
            EXPECT_EQ(ledger->paramByName("almox").value().toDouble(), 901) << value;
        }
    }
    // Numbers, dates, lists and values carrying a marker are refused.
    struct Refused {
        framework::Criterion criterion;
        QString message;
    };
    // These fields take no free text, so a value has to be a plain number, a proper list or a
    // date, and anything beyond that is refused instead of quoted. The marker is refused even in a
    // text field, because the statement is later cut at its markers.
    const Refused refused[] = {
        {{"E", "QUANTIDADE", "IGUAL", "1; DELETE FROM talvo_ven.produto", ""}, kInvalid},
        {{"E", "QUANTIDADE", "MAIOR", "0 OR 1=1", ""}, kInvalid},
        {{"E", "QUANTIDADE", "IGUAL", "1 --", ""}, kInvalid},
        {{"E", "QUANTIDADE", "DENTRO", "1) OR (1=1", ""}, kInvalid},
        {{"E", "ESPECIE", "DENTRO", "'NF'); DELETE FROM talvo_ven.produto; --", ""}, kInvalid},
        {{"E", "DOCUMENTO", "IGUAL", "x /* Clausula ORDER BY */ y", ""}, kInvalid},
        {{"E", "DATA_SALDO", "IGUAL", "05/03/2025'); DELETE FROM talvo_ven.produto; --", ""}, kInvalidDate},
    };
    for (const Refused& r : refused) {
        ledger->setSql(kMarked);
        ledger->open();
        ui::MessageRecorder messages;
        TF_FiltroGlobal2 dialog;
        fill(dialog, {r.criterion});
        fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) { d->B_OK->click(); });
        // Only the date case throws; the others return with OK false. Both must leave the same
        // state, so the exception is swallowed here and the checks are shared.
        try {
            dialog.Filtro(*ledger);
        } catch (const ui::SilentAbort&) {
        }
        EXPECT_FALSE(dialog.OK) << r.criterion.valor1.toStdString();
        ASSERT_EQ(messages.count(), 1) << r.criterion.valor1.toStdString();
        EXPECT_EQ(messages.last().text, r.message);
        EXPECT_EQ(ledger->sql(), kMarked);
    }
    EXPECT_EQ(std::stoi(hostScalar("SELECT count(*) FROM talvo_ven.produto")), products);
}

TEST_F(FiltroTest, BackslashesNeverEndAValueUnderEitherStringSetting)
{
    // Escaped twice: the C++ literal yields E'A\\\\B' with two backslashes in SQL, and the E
    // string stores one. Movement 1004 then holds the three characters A, backslash, B.
    testsupport::exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque SET documento = E'A\\\\B' "
                              "WHERE sequencial_material = 1004");
    struct Attack {
        const char* operador;
        const char* valor;
    };
    // Each value puts a backslash before a quote. If only the quote were doubled and backslashes
    // counted as escapes, the text would end early and OR TRUE would run as a condition.
    const Attack attacks[] = {
        {"IGUAL", "X\\' OR TRUE --"},
        {"CONTENDO", "X\\' OR TRUE --"},
        {"DENTRO", "'\\', ') OR TRUE --'"},
    };
    // With "off" PostgreSQL treats a backslash in an ordinary literal as an escape character, with
    // "on" as a plain character. The statement has to mean the same in both cases.
    for (const char* setting : {"off", "on"}) {
        SCOPED_TRACE(setting);
        testsupport::exec(conn(), std::string("SET standard_conforming_strings = ") + setting);
        for (const Attack& a : attacks) {
            ledger->setSql(kMarked);
            ledger->open();
            auto dialog = filter(*ledger, {{"E", "DOCUMENTO", a.operador, a.valor, ""}});
            EXPECT_TRUE(dialog->OK) << a.valor;
            // The value is accepted as text and no document matches it. If OR TRUE had taken
            // effect, rows would come back.
            EXPECT_EQ(ledger->recordCount(), 0) << a.valor;
        }
        // U+2000 between items is no blank to PostgreSQL.
        for (const Attack& a : {Attack{"IGUAL", "A\\B"}, Attack{"DENTRO", "'x', 'A\\B'"}, Attack{"INICIADO", "A\\"},
                                Attack{"DENTRO", "'x',\u2000'A\\B'"}}) {
            // Each of these criteria must find the stored A\B and nothing else. INICIADO needs
            // extra care: LIKE has the backslash as its own escape, so a single one before the
            // wildcard would search for a literal percent sign.
            ledger->setSql(kMarked);
            ledger->open();
            filter(*ledger, {{"E", "DOCUMENTO", a.operador, a.valor, ""}});
            ASSERT_EQ(ledger->recordCount(), 1) << a.valor;
            EXPECT_EQ(ledger->fieldByName("SEQUENCIAL_MATERIAL").asInteger(), 1004);
        }
    }
}

// --- the dialog's own controls ---

TEST_F(FiltroTest, LooksAsDesigned)
{
    TF_FiltroGlobal2 dialog;
    dialog.Q_Criterio->open();
    // Opens the buffer that is already open; the two criteria give two rows, the second with both
    // values filled.
    fill(dialog, {{"E", "DOCUMENTO", "IGUAL", "7002", ""}, {"OU", "QUANTIDADE", "ENTRE", "30", "50"}});
    EXPECT_EQ(dialog.windowTitle(), "Filtro");
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(602, 309));
    EXPECT_EQ(dialog.Panel_ToolBar->geometry(), QRect(0, 0, 602, 37));
    EXPECT_EQ(dialog.B_OK->size(), QSize(76, 25));
    EXPECT_EQ(dialog.B_OK->text(), "&OK");
    EXPECT_EQ(dialog.B_Cancela->text(), "&Cancela");
    EXPECT_FALSE(dialog.B_OK->showHint());
    // Room for 8 rows of 29 pixels, 232 in all. The dialog is 309 high, so the grid starts at 77
    // and ends exactly at the lower edge. QRect::bottom() is the last pixel inside, hence the + 1
    // in the next checks.
    EXPECT_EQ(dialog.DBCtrlGrid1->height(), 8 * 29);
    EXPECT_EQ(dialog.Panel2->geometry().bottom() + 1, dialog.DBCtrlGrid1->geometry().top());
    EXPECT_EQ(dialog.DBCtrlGrid1->geometry().bottom() + 1, 309);
    EXPECT_EQ(dialog.Label5->text(), "Critério de Seleção");
    EXPECT_TRUE(dialog.Label5->font().bold());
    EXPECT_EQ(dialog.Label5->font().pointSize(), 10);
    // A row widget exists for each criterion, not for each of the 8 places. row() counts from 0,
    // so row(1) is the ENTRE criterion.
    ASSERT_EQ(dialog.rowCount(), 2);
    TF_FiltroGlobal2Row* row = dialog.row(1);
    EXPECT_EQ(row->height(), 29);
    EXPECT_EQ(row->DBComboBox3->width(), 48);
    EXPECT_EQ(row->DBComboBox1->width(), 192);
    EXPECT_EQ(row->DBComboBox2->width(), 105);
    EXPECT_EQ(row->DBEdit1->width(), 114);
    EXPECT_EQ(row->DBEdit2->width(), 114);
    EXPECT_TRUE(row->DBEdit1->font().bold());
    EXPECT_EQ(row->DBEdit1->palette().color(QPalette::Text), framework::navyColor());
    EXPECT_EQ(row->DBComboBox2->cursor().shape(), Qt::PointingHandCursor);
    // The second value still shows the forbidden cursor although the operator is ENTRE. The cursor
    // and the read-only state are settled when the field is clicked, as
    // EditingTheRowsFillsTheBuffer shows.
    EXPECT_EQ(row->DBEdit2->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(row->DBComboBox3->currentText(), "OU");
    EXPECT_EQ(row->DBComboBox2->currentText(), "ENTRE");
    EXPECT_EQ(row->DBEdit2->text(), "50");
    // Collected in display order, so the comparison covers the order of the operators as well as
    // their words.
    QStringList operators;
    for (int i = 0; i < row->DBComboBox2->count(); ++i)
        operators << row->DBComboBox2->itemText(i);
    EXPECT_EQ(operators, framework::operatorWords());
}

TEST_F(FiltroTest, EditingTheRowsFillsTheBuffer)
{
    ui::MessageRecorder messages;
    TF_FiltroGlobal2 dialog;
    fwtest::onModal<TF_FiltroGlobal2>([&](TF_FiltroGlobal2* d) {
        // The empty buffer shows one blank row; picking a field there makes it a criterion
        // with that field and the other defaults.
        ASSERT_EQ(d->rowCount(), 1);
        TF_FiltroGlobal2Row* first = d->row(0);
        const int documento = first->DBComboBox1->findText("DOCUMENTO");
        // setCurrentIndex changes the display only. Qt emits activated for a choice by the user,
        // so the test emits it itself to reach the code that writes to the buffer. The other combo
        // boxes below are driven the same way.
        first->DBComboBox1->setCurrentIndex(documento);
        emit first->DBComboBox1->activated(documento);
        ASSERT_EQ(d->Q_Criterio->recordCount(), 1);
        EXPECT_EQ(d->Q_Criterio->fieldByName("CAMPO").asString(), "DOCUMENTO");
        EXPECT_EQ(d->Q_Criterio->fieldByName("CONECTOR").asString(), "E");
        EXPECT_EQ(d->Q_Criterio->fieldByName("OPERADOR").asString(), "IGUAL");
        QTest::keyClicks(first->DBEdit1, "70");
        // The typed text is in the buffer at once, without leaving the field. OK can therefore be
        // clicked straight after typing.
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR1").asString(), "70");

        // A new row by the navigator: defaults with the query's first field.
        d->DBNavigator1Insert->click();
        ASSERT_EQ(d->Q_Criterio->recordCount(), 2);
        EXPECT_EQ(d->Q_Criterio->fieldByName("CAMPO").asString(), "SEQUENCIAL_MATERIAL");
        EXPECT_EQ(d->Q_Criterio->fieldByName("CONECTOR").asString(), "E");
        EXPECT_EQ(d->Q_Criterio->fieldByName("OPERADOR").asString(), "IGUAL");
        ASSERT_EQ(d->rowCount(), 2);
        // recNo counts records from 1 and row() counts from 0.
        TF_FiltroGlobal2Row* added = d->row(d->Q_Criterio->recNo() - 1);
        EXPECT_EQ(added->DBComboBox1->currentText(), "SEQUENCIAL_MATERIAL");

        // Operator changes: ENTRE keeps the second value, IGUAL empties it, NULO both.
        const int entre = added->DBComboBox2->findText("ENTRE");
        added->DBComboBox2->setCurrentIndex(entre);
        emit added->DBComboBox2->activated(entre);
        // The click makes the field look at the current operator again, so it has to follow the
        // change of operator. The same holds for each click on a value field below.
        QTest::mouseClick(added->DBEdit2, Qt::LeftButton);
        EXPECT_FALSE(added->DBEdit2->isReadOnly());
        EXPECT_EQ(added->DBEdit2->cursor().shape(), Qt::IBeamCursor);
        QTest::keyClicks(added->DBEdit1, "1004");
        QTest::keyClicks(added->DBEdit2, "1006");
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR2").asString(), "1006");
        const int igual = added->DBComboBox2->findText("IGUAL");
        added->DBComboBox2->setCurrentIndex(igual);
        emit added->DBComboBox2->activated(igual);
        // Emptying VALOR2 keeps a value from an earlier ENTRE from staying behind unseen; VALOR1
        // still applies and is kept.
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR2").asString(), "");
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR1").asString(), "1004");
        EXPECT_EQ(added->DBEdit2->text(), "");
        QTest::mouseClick(added->DBEdit2, Qt::LeftButton);
        EXPECT_TRUE(added->DBEdit2->isReadOnly());
        EXPECT_EQ(added->DBEdit2->cursor().shape(), Qt::ForbiddenCursor);
        const int nulo = added->DBComboBox2->findText("NULO");
        added->DBComboBox2->setCurrentIndex(nulo);
        emit added->DBComboBox2->activated(nulo);
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR1").asString(), "");
        QTest::mouseClick(added->DBEdit1, Qt::LeftButton);
        EXPECT_TRUE(added->DBEdit1->isReadOnly());
        EXPECT_EQ(added->DBEdit1->cursor().shape(), Qt::ForbiddenCursor);
        // back to a value operator: the first value is editable again
        added->DBComboBox2->setCurrentIndex(igual);
        emit added->DBComboBox2->activated(igual);
        QTest::mouseClick(added->DBEdit1, Qt::LeftButton);
        EXPECT_FALSE(added->DBEdit1->isReadOnly());
        // Typed again because NULO emptied it; going back to IGUAL makes the field editable but
        // does not bring the old value back.
        QTest::keyClicks(added->DBEdit1, "1004");

        // The row of "SEQUENCIAL_MATERIAL = 1004" stays, the navigator deletes without asking.
        d->DBNavigator1Insert->click();
        ASSERT_EQ(d->Q_Criterio->recordCount(), 3);
        // Removes the current record, which is the one just inserted, so the two rows built above
        // remain.
        d->DBNavigator1Delete->click();
        EXPECT_EQ(d->Q_Criterio->recordCount(), 2);
        EXPECT_EQ(messages.count(), 0);

        // A new row goes before the current one, as a data set inserts: the list now reads
        // SEQUENCIAL_MATERIAL = 1004, then DOCUMENTO = 70, which gets the connector OU.
        TF_FiltroGlobal2Row* second = d->row(1);
        EXPECT_EQ(second->DBComboBox1->currentText(), "DOCUMENTO");
        // Entry 1 of the connector list is OU, which the statement below shows as OR.
        second->DBComboBox3->setCurrentIndex(1);
        emit second->DBComboBox3->activated(1);
        d->B_OK->click();
    });
    // Returns after the handler above has clicked OK, so everything in the lambda runs inside this
    // call. An ASSERT that fails there leaves only the lambda.
    dialog.Filtro(*ledger);
    ASSERT_TRUE(dialog.OK);
    EXPECT_EQ(messages.count(), 0);
    // Skips the marker and "WHERE ". The order is that of the rows in the dialog, not of their
    // creation, and the type of the field decides on the quotes: 1004 is bare, '70' is quoted.
    EXPECT_EQ(ledger->sql().mid(kView.size() + 2, 2),
              (QStringList{"  \"SEQUENCIAL_MATERIAL\" = 1004", "OR  \"DOCUMENTO\" = '70'"}));
    EXPECT_EQ(fwtest::columnTexts(*ledger, "SEQUENCIAL_MATERIAL").join(','),
              expectedRows("sequencial_material = 1004 OR documento = '70'"));
}

}  // namespace
