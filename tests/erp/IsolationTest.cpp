// Each login keeps to its own: its companies on every company-scoped table, its insert, update
// and delete rights, the server's authorship of a movement, its own session's state, and a role
// password that cannot be guessed quickly or told apart from a refusal.
#include "support/PgCluster.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

class IsolationTest : public ErpTest {
protected:
    static void enableRole(PGconn* c)
    {
        exec(c, "CALL talvo.set_role_identified('TALVO_USER', $1)", {PgCluster::instance().rolePassword()});
    }
    // Waits until the backend pid shows the given wait event (a point the server defines).
    void waitForEvent(const std::string& pid, const std::string& event)
    {
        for (int i = 0; i < 100000; ++i) {
            if (scalar(conn(), "SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int AND wait_event = $2", {pid, event}) == "1")
                return;
            std::this_thread::yield();
        }
        FAIL() << "backend " << pid << " never waited on " << event;
    }
    void waitUntilGone(const std::string& pid)
    {
        for (int i = 0; i < 100000; ++i) {
            if (scalar(conn(), "SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int", {pid}) == "0")
                return;
            std::this_thread::yield();
        }
        FAIL() << "backend " << pid << " never ended";
    }
};

const char* const kDelete = "DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = $1::numeric";
const char* const kInsert = "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao,"
                            " quantidade, valor_unitario) VALUES (901, 9001, '2025-06-02', 'E', 1, 1)";

} // namespace

// ERP_CONSULTA may see companies 1 and 9; company 2 has warehouses 20 and 21.
TEST_F(IsolationTest, CompanyScopedTablesKeepToTheLoginsCompanies)
{
    exec(conn(), "INSERT INTO talvo_mat.saldo_estoque (codigo_empresa, codigo_almoxarifado, codigo_material, data_saldo,"
                 " entradas_kg, entradas_un, saidas_kg, saidas_un, saldo_kg, saldo_un, custo_medio) VALUES"
                 " (2, 20, 9001, '2025-03-01', 1, 1, 0, 0, 1, 1, 7), (9, 901, 9001, '2025-03-01', 1, 1, 0, 0, 1, 1, 7)");
    exec(conn(), "INSERT INTO talvo_fis.periodo_contabil VALUES (2, '2024-01-01', '2024-01-31', 'F', '2024-02-05', 'CONTADOR')"
                 " ON CONFLICT DO NOTHING");
    exec(conn(), "INSERT INTO talvo_mat.objeto_custo VALUES (9200, 'Outra empresa', 2), (9300, 'Comum', NULL)");
    exec(conn(), "INSERT INTO talvo_mat.almoxarifado_material VALUES (20, 9001, NULL) ON CONFLICT DO NOTHING");

    PgConn c = db().connect(cluster().consulta());
    enableRole(c.get());
    struct Case {
        const char* sql;
        const char* owner; // the same over every company, for the cluster owner
    };
    const Case cases[] = {
        {"SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_empresa NOT IN (1, 9)", nullptr},
        {"SELECT count(*) FROM talvo_fis.periodo_contabil WHERE codigo_empresa NOT IN (1, 9)", nullptr},
        {"SELECT count(*) FROM talvo_mat.almoxarifado WHERE codigo_empresa NOT IN (1, 9)", nullptr},
        {"SELECT count(*) FROM talvo_mat.almoxarifado_material WHERE codigo_almoxarifado IN (20, 21)", nullptr},
        {"SELECT count(*) FROM talvo_mat.objeto_custo WHERE codigo_empresa NOT IN (1, 9)", nullptr},
        {"SELECT count(*) FROM talvo_fis.empresa WHERE codigo_empresa NOT IN (1, 9)", nullptr},
        {"SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa NOT IN (1, 9)", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(scalar(c.get(), k.sql), "0");
        EXPECT_NE(scalar(conn(), k.sql), "0"); // the rows are there
    }
    // Its own companies' rows, and the shared cost objects, stay within reach.
    EXPECT_EQ(scalar(c.get(), "SELECT string_agg(codigo_empresa::text, ',' ORDER BY codigo_empresa) FROM talvo_fis.empresa"), "1,9");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = 901"), "1");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.objeto_custo WHERE codigo_objeto_custo IN (9100, 9300)"), "2");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_fis.periodo_contabil WHERE codigo_empresa = 9"),
              scalar(conn(), "SELECT count(*) FROM talvo_fis.periodo_contabil WHERE codigo_empresa = 9"));
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.almoxarifado_material am JOIN talvo_mat.almoxarifado a USING (codigo_almoxarifado)"),
              scalar(c.get(), "SELECT count(*) FROM talvo_mat.almoxarifado_material"));
}

// The module's paths for a login of its own companies: the warehouse lookup, the cost adjustment
// and the recalculation.
TEST_F(IsolationTest, TheModuleWorksForALoginOfItsCompanies)
{
    PgConn c = db().connect(cluster().consulta());
    enableRole(c.get());
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.almoxarifado a WHERE talvo.permissao_empresa(a.codigo_empresa) = 1"),
              scalar(conn(), "SELECT count(*) FROM talvo_mat.almoxarifado WHERE codigo_empresa IN (1, 9)"));
    PgResult r = exec(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = $2::numeric"
                               " WHERE sequencial_material = $1::numeric",
                      {"1003", "41.5"});
    EXPECT_STREQ(PQcmdTuples(r.get()), "1");
    exec(c.get(), "CALL talvo.pkg_talvo__set_empresa(9::numeric)");
    exec(c.get(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-03-01', '2025-03-31')");
    EXPECT_NE(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_empresa = 9"), "0");
}

// NO_INSERT, NO_UPDATE and NO_DELETE hold for the login's own SQL, whether or not a row is touched,
// with the ERP's message; the login's allowed statements still run.
TEST_F(IsolationTest, TheUsersRightsAreTheDatabases)
{
    PgConn c = db().connect(cluster().consulta()); // NO_INSERT and NO_DELETE
    enableRole(c.get());
    const std::string before = scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque");
    struct Case {
        std::string sql;
        std::vector<Param> params;
    };
    const Case refused[] = {{kInsert, {}}, {kDelete, {"1003"}}, {kDelete, {"-1"}},
                            {"DELETE FROM talvo_mat.conta_corrente_estoque WHERE false", {}}};
    for (const Case& k : refused) {
        SCOPED_TRACE(k.sql);
        const std::string err = errorText(c.get(), k.sql, k.params);
        EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
        EXPECT_EQ(scalar(c.get(), "SELECT talvo.pkg_erro__mensagem_erro($1)", {err}),
                  "Usuário sem permissão para executar esta operação. Solicite acesso ao administrador do sistema.");
    }
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"), before);
    exec(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = 'revisado' WHERE sequencial_material = 1003::numeric");

    exec(conn(), "UPDATE talvo.usuario SET no_insert = NULL, no_delete = NULL, no_update = 1 WHERE usuario = 'ERP_CONSULTA'");
    EXPECT_NE(errorText(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = 'x' WHERE sequencial_material = 1003::numeric")
                  .find("ORA-01031"),
              std::string::npos);
    exec(c.get(), kInsert);
    exec(c.get(), kDelete, {"1003"});
}

// A movement's author, terminal and entry time are the server's: they cannot be written by the
// login, on insert or later; the owner's loads still write them.
TEST_F(IsolationTest, AMovementsAuthorshipIsTheServers)
{
    PgConn c = db().connect(cluster().gerente());
    enableRole(c.get());
    for (const char* sql :
         {"INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, usuario,"
          " nome_terminal, data_digitacao) VALUES (901, 9001, '2025-06-02', 'E', 'ERP_CONSULTA', 'CAIXA-2', '2020-01-01')",
          "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, usuario)"
          " VALUES (901, 9001, '2025-06-02', 'E', 'ERP_CONSULTA')",
          "UPDATE talvo_mat.conta_corrente_estoque SET usuario = 'ERP_CONSULTA' WHERE sequencial_material = 1003::numeric",
          "UPDATE talvo_mat.conta_corrente_estoque SET data_digitacao = '2020-01-01' WHERE sequencial_material = 1003::numeric",
          "UPDATE talvo_mat.conta_corrente_estoque SET nome_terminal = 'CAIXA-2' WHERE sequencial_material = 1003::numeric"}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(errorText(c.get(), sql).find("permission denied"), std::string::npos);
    }
    exec(c.get(), "BEGIN");
    exec(c.get(), "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao)"
                  " VALUES (901, 9001, '2025-06-02', 'E')");
    EXPECT_EQ(scalar(c.get(), "SELECT usuario || '/' || (data_digitacao = localtimestamp(0)) FROM talvo_mat.conta_corrente_estoque"
                              " WHERE sequencial_material = currval('talvo_mat.seq_conta_corrente_estoque')"),
              "ERP_GERENTE/true");
    exec(c.get(), "COMMIT");
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque SET usuario = 'CARGA' WHERE sequencial_material = 1003");
}

// A session that connected after another's transaction began keeps its activation when that
// transaction's role check clears ended sessions' records.
TEST_F(IsolationTest, AnotherSessionsRoleCheckLeavesThisSessionEnabled)
{
    PgConn first = db().connect(cluster().gerente());
    exec(first.get(), "BEGIN");
    exec(first.get(), "SELECT count(*) FROM pg_stat_activity"); // the activity view as it stood
    PgConn later = db().connect(cluster().consulta());
    enableRole(later.get());
    exec(first.get(), "SELECT talvo.habilita_role('TALVO_USER', $1)", {cluster().rolePassword()});
    exec(first.get(), "COMMIT");
    EXPECT_NE(scalar(later.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"), "0");
    EXPECT_EQ(scalar(later.get(), "SELECT talvo.permissao_empresa(9)"), "1");
}

// No login holds a lock that a company's recalculation waits for.
TEST_F(IsolationTest, NoLoginCanHoldTheRecalculationBack)
{
    PgConn anyone = db().connect(cluster().semCadastro());
    exec(anyone.get(), "BEGIN");
    exec(anyone.get(), "SELECT pg_advisory_lock(730200, 9), pg_advisory_xact_lock(730200, 9)");
    EXPECT_NE(errorText(anyone.get(), "SELECT * FROM talvo_pcp.recalculo_empresa FOR UPDATE").find("permission denied"),
              std::string::npos);
    PgConn user = db().connect(cluster().gerente());
    enableRole(user.get());
    exec(user.get(), "SET lock_timeout = '30s'"); // a wait would end in an error instead of hanging
    exec(user.get(), "CALL talvo.pkg_talvo__set_empresa(9::numeric)");
    exec(user.get(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-03-01', '2025-03-31')");
    EXPECT_NE(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_empresa = 9"), "0");
}

// The inconsistency table takes only what the recording package writes: a bounded number of rows
// per session, with the login's name, gone at the next recording once the session ended.
TEST_F(IsolationTest, InconsistenciesAreBoundedAndGoWithTheSession)
{
    PgConn c = db().connect(cluster().gerente());
    enableRole(c.get());
    EXPECT_NE(errorText(c.get(), "INSERT INTO talvo_fis.inconsistencia_contabilizacao (codigo_empresa, descricao_erro)"
                                 " SELECT 9, repeat('x', 4000) FROM generate_series(1, 10)")
                  .find("permission denied"),
              std::string::npos);
    EXPECT_NE(errorText(c.get(), "UPDATE talvo_fis.inconsistencia_contabilizacao SET descricao_erro = 'x'").find("permission denied"),
              std::string::npos);

    // A closed period with more movements than a recording keeps (company 1's demo movements).
    exec(conn(), "INSERT INTO talvo_fis.periodo_contabil VALUES (1, '2000-01-01', '2099-12-31', 'F', '2025-01-01', 'CONTADOR')"
                 " ON CONFLICT (codigo_empresa, data_inicial) DO UPDATE SET situacao = 'F', data_final = '2099-12-31',"
                 " data_fechamento = '2025-01-01'");
    ASSERT_GT(std::stoi(scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 1")), 1000);
    exec(c.get(), "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
    EXPECT_NE(errorText(c.get(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2000-01-01', '2099-12-31')").find("ORA-20010"),
              std::string::npos);
    for (int i = 0; i < 2; ++i)
        exec(c.get(), "CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao"), "1000");
    EXPECT_NE(scalar(c.get(), "SELECT descricao_erro FROM talvo_fis.inconsistencia_contabilizacao WHERE chave IS NULL")
                  .find("Há mais movimentos"),
              std::string::npos);
    EXPECT_EQ(scalar(conn(), "SELECT string_agg(DISTINCT usuario, ',') FROM talvo_fis.inconsistencia_contabilizacao_sessao"), "ERP_GERENTE");

    const std::string pid = scalar(c.get(), "SELECT pg_backend_pid()");
    c.reset();
    waitUntilGone(pid);
    PgConn other = db().connect(cluster().gerente());
    enableRole(other.get());
    exec(other.get(), "CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao_sessao"), "0");
}

// Wrong passwords of a login wait longer and longer after the first few, also when the caller
// rolls its attempt back, and are logged without the password; the right one ends the wait.
TEST_F(IsolationTest, WrongRolePasswordsAreSlowedDownAndLogged)
{
    const std::string guess = "Chute-" + db().name();
    const std::string delay = "SELECT talvo.senha_atraso('ERP_CONSULTA')";
    PgConn c = db().connect(cluster().consulta());
    std::vector<std::string> delays;
    for (int i = 0; i < 4; ++i) {
        if (i == 1) {
            exec(c.get(), "BEGIN");
            errorText(c.get(), "SELECT talvo.habilita_role('TALVO_USER', $1)", {guess});
            exec(c.get(), "ROLLBACK");
        } else {
            errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {guess});
        }
        delays.push_back(scalar(conn(), delay));
    }
    EXPECT_EQ(delays, (std::vector<std::string>{"0", "0", "0.5", "1"}));

    // The next attempt waits before its check.
    PgConn waiting = db().connect(cluster().consulta());
    const std::string pid = scalar(waiting.get(), "SELECT pg_backend_pid()");
    const char* const password[] = {cluster().rolePassword().c_str()};
    ASSERT_EQ(PQsendQueryParams(waiting.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", 1, nullptr, password, nullptr,
                                nullptr, 0),
              1);
    waitForEvent(pid, "PgSleep");
    PgResult r(PQgetResult(waiting.get()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(r.get());
    while (PGresult* rest = PQgetResult(waiting.get()))
        PQclear(rest);
    EXPECT_EQ(scalar(conn(), delay), "0");

    std::ifstream log(cluster().serverLog());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("habilitação da role TALVO_USER recusada ao login erp_consulta: senha errada"), std::string::npos);
    EXPECT_EQ(text.str().find(guess), std::string::npos);
}
