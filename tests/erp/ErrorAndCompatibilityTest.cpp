// Error translation, the Oracle compatibility objects and the reference data the module reads.
#include "support/PgCluster.h"

#include <string>

using namespace testsupport;

namespace {

// Tests obtain an error text with failureOf or errorText and hand it to translate, so most
// expected messages are checked against wording the running server produced. Both helpers use the
// fixture's conn(), even when another login caused the error.
class ErrorAndCompatibilityTest : public ErpTest {
protected:
    // The text travels as a bind parameter, so its quotes, tabs, line breaks and markup reach the
    // function unchanged.
    std::string translate(const std::string& technical)
    {
        return scalar(conn(), "select talvo.pkg_erro__mensagem_erro($1) mensagem from dual", {technical});
    }
    // The server's full text of a statement that fails, as the module would hand it over.
    std::string failureOf(const std::string& sql)
    {
        const std::string text = errorText(conn(), sql);
        // EXPECT is needed here because gtest's ASSERT macros only work in functions returning
        // void. If the statement unexpectedly succeeds, the empty text goes on to translate, which
        // answers with the general message, so the caller's comparison fails as well.
        EXPECT_FALSE(text.empty()) << sql;
        return text;
    }
};

// Compared as a prefix only, so the function may add details after this sentence.
const char* const kGeneral = "Ocorreu um erro não previsto ao executar a operação.";

} // namespace

TEST_F(ErrorAndCompatibilityTest, TranslatesRealServerErrors)
{
    exec(conn(), "CREATE SCHEMA t_erro");
    exec(conn(), "CREATE TABLE t_erro.pai (codigo_pai numeric PRIMARY KEY)");
    // The CHECK is left unnamed, so PostgreSQL calls it t_qtd_check, the name the expected message
    // shows in upper case. numeric(4,1) holds at most 999.9: 12345 overflows the type, while -1
    // fits it and gets as far as the check.
    exec(conn(), "CREATE TABLE t_erro.t (codigo numeric PRIMARY KEY, nome varchar(5) NOT NULL, "
                 "qtd numeric(4,1) CHECK (qtd >= 0), codigo_pai numeric REFERENCES t_erro.pai)");
    exec(conn(), "INSERT INTO t_erro.pai VALUES (7)");
    // This one row serves two cases: it occupies key 1 for the duplicate insert, and it refers to
    // parent 7 so that deleting the parent is refused.
    exec(conn(), "INSERT INTO t_erro.t VALUES (1, 'a', 1, 7)");

    struct Case {
        std::string sql;
        std::string message;
    };
    // Every statement here must fail. A refused INSERT leaves no row behind, which is why several
    // cases can reuse key 3 and each still breaks only the rule it is meant to break.
    const Case cases[] = {
        {"CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-03-31', '2025-03-01')",
         "Período inválido: a data inicial (31/03/2025) é posterior à data final (01/03/2025)."},
        {"CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(NULL, 0, '2025-03-01', '2025-03-31')",
         "Informe o almoxarifado para carregar o conta corrente do produto."},
        {"INSERT INTO t_erro.t VALUES (1, 'b', 1, NULL)",
         "Registro duplicado: já existe um registro com CODIGO = 1."},
        {"INSERT INTO t_erro.t VALUES (2, 'b', 1, 12345)",
         "Valor não cadastrado: CODIGO_PAI = 12345 não existe em PAI."},
        {"DELETE FROM t_erro.pai WHERE codigo_pai = 7",
         "Não é possível excluir ou alterar este registro de PAI: existem registros que dependem dele em T."},
        {"INSERT INTO t_erro.t VALUES (3, NULL, 1, NULL)", "O campo NOME é de preenchimento obrigatório."},
        {"INSERT INTO t_erro.t VALUES (3, 'c', -1, NULL)", "Valor inválido: a regra T_QTD_CHECK não foi respeitada."},
        {"INSERT INTO t_erro.t VALUES (3, 'muito longo', 1, NULL)",
         "Valor maior que o tamanho permitido: o campo aceita no máximo 5 caracteres."},
        {"INSERT INTO t_erro.t VALUES (3, 'c', 12345, NULL)", "Valor numérico maior que o permitido para o campo."},
        {"SELECT '12,5x'::numeric", "Número inválido: \"12,5x\"."},
        {"SELECT '31/02/2025'::date", "Data inválida: \"31/02/2025\"."},
        {"SELECT 1 / 0", "Divisão por zero no cálculo."},
    };
    for (const Case& c : cases) {
        const std::string technical = failureOf(c.sql);
        EXPECT_EQ(translate(technical), c.message) << technical;
    }

    // Texts the module may hold from elsewhere: a lost connection, a denied right, our role error.
    EXPECT_EQ(translate("server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally"),
              "A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.");
    // This login only produces the errors; translate still runs on conn().
    PgConn outsider = db().connect(cluster().semCadastro());
    const std::string denied = errorText(outsider.get(), "SELECT * FROM talvo_mat.conta_corrente_estoque");
    EXPECT_EQ(translate(denied), "Usuário sem permissão para executar esta operação. Solicite acesso ao administrador do sistema.");
    // Unlike the bare ORA-00942 text in the next test, this error must come back in its own words,
    // without the general sentence.
    EXPECT_EQ(translate(errorText(outsider.get(), "CALL talvo.set_role_identified('TALVO_USER', 'x')")),
              "senha ausente ou inválida para a role 'TALVO_USER'");
}

TEST_F(ErrorAndCompatibilityTest, UnknownDatabaseErrorsGetAGeneralMessageAndOtherTextsStayAsTheyAre)
{
    // Database errors no rule knows: an Oracle code or the server's error fields.
    for (const std::string& text : {std::string("ERROR:  could not serialize access due to concurrent update"),
                                    std::string("ORA-00942: table or view does not exist"),
                                    std::string("relation \"t_x\" does not exist\nCONTEXT:  PL/pgSQL function f()"),
                                    std::string("FATAL:  the database system is shutting down"),
                                    std::string(""), std::string("   \n ")}) {
        // rfind with position 0 can match only at the start, so 0 means that the answer begins
        // with kGeneral and npos that it does not. Empty and blank texts count as unknown errors
        // too.
        EXPECT_EQ(translate(text).rfind(kGeneral, 0), 0u) << text;
    }
    // The application's own messages, in their own words, markup and line breaks included.
    for (const std::string& text : {std::string("Extensão de arquivo não suportada!"),
                                    std::string("Access violation at address 0040A2F1"),
                                    std::string("Erro: o arquivo <b>dados.xlsx</b> não pôde ser gravado.\r\nVerifique a pasta."),
                                    std::string("O limite de 65.535 linhas do formato .xls foi excedido.")}) {
        EXPECT_EQ(translate(text), text);
    }
    // A function declared STRICT would return NULL here without running, so the general message
    // also proves that NULL is handled inside it.
    EXPECT_EQ(scalar(conn(), "SELECT talvo.pkg_erro__mensagem_erro(NULL)").rfind(kGeneral, 0), 0u);
    // The first application error of a multi-line text wins, whatever follows it.
    EXPECT_EQ(translate("ERROR:  ORA-20010: CTB_ONLINE - período fechado.\nDETAIL:  permission denied\nCONTEXT:  x"),
              "CTB_ONLINE - período fechado.");
}

TEST_F(ErrorAndCompatibilityTest, DecodeTruncAndDualKeepOracleMeaning)
{
    struct Case {
        const char* expression;
        const char* result; // "<null>" for NULL
    };
    // Arguments after the first are search and result pairs, with an optional default at the end:
    // decode('b', 'a', 'x') finds no match and has no default, hence NULL. The date forms of trunc
    // must not hide the numeric one, so trunc(2.75) still gives 2.
    const Case cases[] = {
        {"decode('a', 'a', 'x', 'y')", "x"},
        {"decode('b', 'a', 'x', 'y')", "y"},
        {"decode('b', 'a', 'x')", "<null>"},
        {"decode(NULL::text, NULL, 'nulo', 'outro')", "nulo"},       // NULL matches NULL
        {"decode(trim('   '), '', 'vazio', 'cheio')", "vazio"},      // '' is NULL
        {"decode(2, 1, 'um', 2, 'dois', 3, 'tres', 'outro')", "dois"},
        {"decode(2.0, 2, 10, 20)", "10"},
        {"decode(timestamp '2025-03-01', date '2025-03-01', 'sim', 'não')", "sim"},
        {"decode('x', 'x', '', 'y')", "<null>"},
        {"trunc(timestamp '2025-03-04 10:11:12')", "2025-03-04 00:00:00"},
        {"trunc(date '2025-03-04')", "2025-03-04 00:00:00"},
        {"trunc(timestamp '2025-03-04 10:11:12', 'MM')", "2025-03-01 00:00:00"},
        {"trunc(2.75)", "2"},
        {"(SELECT count(*) FROM dual)::text", "1"},
    };
    for (const Case& c : cases) {
        // scalarOpt keeps NULL apart from an empty string. If decode('x', 'x', '', 'y') returned
        // '' instead of NULL, the value would be "" and not match "<null>".
        const auto v = scalarOpt(conn(), std::string("SELECT ") + c.expression);
        EXPECT_EQ(v.value_or("<null>"), c.result) << c.expression;
    }

    // The unit-cost statement as the bridge sends it (binds of unknown type).
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = "
                 "DECODE(TRIM(HISTORICO), '', $1, HISTORICO || CHR(13)|| CHR(10) || $1), "
                 "data_saldo = TRUNC($2::timestamp) WHERE SEQUENCIAL_MATERIAL = ANY('{1004,1006,1007,1008}')",
         {"nota", "2025-03-05 17:30:00"});
    // Rows 1004, 1006 and 1007 had a blank history and receive just the note; 1008 keeps its text
    // and gets CR, LF and the note appended. string_agg skips NULLs, so a history that became NULL
    // would drop out of the list and fail the comparison.
    EXPECT_EQ(scalar(conn(), "SELECT string_agg(sequencial_material || ':' || historico, '|' ORDER BY sequencial_material) "
                             "FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material IN (1004,1006,1007,1008)"),
              "1004:nota|1006:nota|1007:nota|1008:Lote 2025/031\r\nnota");
}

TEST_F(ErrorAndCompatibilityTest, ReferenceDataTheModuleReads)
{
    PgResult cfg = exec(conn(), "SELECT estoque_automatico, INTEGRACAO_TOTVS FROM TALVO.CONFIG_TALVO");
    // ASSERT ends the test here, before row 0 is read from a result that may have no rows.
    ASSERT_EQ(PQntuples(cfg.get()), 1);
    EXPECT_STREQ(PQgetvalue(cfg.get(), 0, 0), "0");
    EXPECT_STREQ(PQgetvalue(cfg.get(), 0, 1), "1");

    EXPECT_EQ(scalar(conn(), "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=1"),
              "Frigorífico São João Ltda");
    // Company 1's logo is a real PNG, company 2 has none.
    EXPECT_EQ(scalar(conn(), "SELECT encode(substr(logotipo, 1, 8), 'hex') FROM talvo_fis.empresa WHERE codigo_empresa = 1"),
              "89504e470d0a1a0a");
    EXPECT_FALSE(scalarOpt(conn(), "SELECT logotipo FROM talvo_fis.empresa WHERE codigo_empresa = 2"));

    // Warehouses: active and inactive, per company; products without movements exist.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FILTER (WHERE ativo = 0) || '/' || count(DISTINCT codigo_empresa) "
                             "FROM talvo_mat.almoxarifado WHERE codigo_empresa IN (1, 2)"),
              "2/2");
    // The result is 4 only if all four products exist and none has a movement; a missing product
    // lowers the count just as one with movements does.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_ven.produto p WHERE NOT EXISTS (SELECT FROM "
                             "talvo_mat.conta_corrente_estoque c WHERE c.codigo_material = p.codigo_material) "
                             "AND p.codigo_produto IN (10090, 20060, 40040, 90003)"),
              "4");
    EXPECT_EQ(scalar(conn(), "SELECT NOME FROM TALVO_MAT.ALMOXARIFADO WHERE CODIGO_ALMOXARIFADO = $1", {"901"}),
              "Câmara Teste");
}

// A plain TEST, without the ErpTest fixture, because it needs a database that starts empty.
TEST(LoaderTest, LoadsIntoAnotherDatabaseOfTheSameCluster)
{
    // The cluster's roles exist already; a second load reuses them and stores its own hash.
    FreshDatabase empty(FreshDatabase::Content::Empty);
    PgCluster::instance().loadErp(empty.name(), false, false);
    // Declared after the database object, so the connections are destroyed first, in reverse order
    // of declaration.
    PgConn c = empty.connect();
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_fis.empresa"), "0"); // no demo data
    // The loader brings these reference rows even without demo data.
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo.config_talvo"), "1");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.tipo_movimentacao"), "10");

    // Its only ERP user is the loader's login: another login must be registered first.
    PgConn user = empty.connect(PgCluster::instance().gerente());
    // The same statement and password are used before and after the registration, so only the new
    // row in talvo.usuario can explain the different outcome.
    const std::string enable = "CALL talvo.set_role_identified('TALVO_USER', $1)";
    // The password is the right one, so this refusal comes from the missing registration.
    EXPECT_NE(errorText(user.get(), enable, {PgCluster::instance().rolePassword()}).find("ORA-01979"), std::string::npos);
    // Runs outside a transaction block and so commits at once, which makes the row visible to the
    // other session's next call.
    exec(c.get(), "INSERT INTO talvo.usuario (usuario, nome) VALUES ('ERP_GERENTE', 'Gerente')");
    exec(user.get(), enable, {PgCluster::instance().rolePassword()});
    // Reading the ledger function shows that the activation took effect; the count is 0 because
    // this session has loaded nothing.
    EXPECT_EQ(scalar(user.get(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"), "0");
}
