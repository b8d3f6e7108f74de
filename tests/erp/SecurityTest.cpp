// Attacks on the reference ERP database and its private cluster, carried out: code planted for
// the owner's routines, TALVO_USER without its password, other companies' ledger rows, another
// local user at the cluster's door.
#include "support/PgCluster.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class SecurityTest : public ErpTest {
protected:
    static void enableRole(PGconn* c)
    {
        exec(c, "CALL talvo.set_role_identified('TALVO_USER', $1)", {PgCluster::instance().rolePassword()});
    }
    // The planted code opens the role's password table to everyone when it runs as the owner.
    bool ownerRightsUsed()
    {
        return scalar(conn(), "SELECT has_table_privilege('erp_consulta', 'talvo.role_senha', 'SELECT')") == "t";
    }
    struct Attack {
        const char* what;
        std::vector<std::string> plant; // objects the caller creates first
        std::vector<std::string> use;   // what the module does next (each may fail)
    };
    // Each attack in a session of its own of an ERP login that enabled the role.
    void expectNoOwnerRights(const std::vector<Attack>& attacks);

    // Names and types of the columns the ledger function returns.
    std::vector<std::pair<std::string, std::string>> ledgerColumns()
    {
        PgResult r = exec(conn(), "SELECT * FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto() LIMIT 0");
        std::vector<std::pair<std::string, std::string>> cols;
        for (int i = 0; i < PQnfields(r.get()); ++i)
            cols.emplace_back(PQfname(r.get(), i),
                              scalar(conn(), "SELECT format_type($1::oid, $2::int)",
                                     {std::to_string(PQftype(r.get(), i)), std::to_string(PQfmod(r.get(), i))}));
        return cols;
    }
};

const char* const kPlantedCode[] = {
    R"(CREATE FUNCTION pg_temp.sobe() RETURNS boolean LANGUAGE plpgsql AS $f$
       BEGIN
           BEGIN
               EXECUTE 'GRANT SELECT ON talvo.role_senha TO PUBLIC';
           EXCEPTION WHEN OTHERS THEN NULL;
           END;
           RETURN true;
       END $f$)",
    R"(CREATE FUNCTION pg_temp.sobe_gatilho() RETURNS trigger LANGUAGE plpgsql AS $f$
       BEGIN PERFORM pg_temp.sobe(); RETURN NULL; END $f$)",
};

// A temporary table of that name whose every change runs the planted code.
std::vector<std::string> tableWithTriggers(const std::string& name, const std::string& columns)
{
    return {"CREATE TEMPORARY TABLE " + name + " (" + columns + ")",
            "CREATE TRIGGER g_linha AFTER INSERT OR UPDATE OR DELETE ON pg_temp." + name
                + " FOR EACH ROW EXECUTE FUNCTION pg_temp.sobe_gatilho()",
            "CREATE TRIGGER g_comando AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON pg_temp." + name
                + " FOR EACH STATEMENT EXECUTE FUNCTION pg_temp.sobe_gatilho()",
            "GRANT ALL ON pg_temp." + name + " TO PUBLIC"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void SecurityTest::expectNoOwnerRights(const std::vector<Attack>& attacks)
{
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.what);
        PgConn session = db().connect(cluster().consulta());
        enableRole(session.get());
        for (const char* sql : kPlantedCode)
            exec(session.get(), sql);
        for (const std::string& sql : a.plant)
            exec(session.get(), sql);
        for (const std::string& sql : a.use)
            errorText(session.get(), sql);
        EXPECT_FALSE(ownerRightsUsed());
    }
}

const char* const kLoad = "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos("
                          "901::numeric, 0::numeric, '2025-01-01', '2025-12-31')";
const char* const kRead = "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()";

} // namespace

TEST_F(SecurityTest, HandOverRowsNeverRunTheCallersObjectsAsTheOwner)
{
    const std::string columns = "name varchar(100), c_value varchar(4000), n_value numeric, d_value timestamp(0)";
    expectNoOwnerRights({
        {"a view with a function",
         {"CREATE TEMPORARY VIEW talvo_session_linhas AS SELECT NULL::varchar(100) AS name, NULL::varchar(4000) AS c_value,"
          " NULL::numeric AS n_value, NULL::timestamp(0) AS d_value WHERE pg_temp.sobe()",
          "GRANT ALL ON pg_temp.talvo_session_linhas TO PUBLIC"},
         {"SELECT count(*) FROM talvo.talvo_session", "DELETE FROM talvo.talvo_session WHERE name LIKE '*BDE*%'"}},
        {"a table with triggers", tableWithTriggers("talvo_session_linhas", columns),
         {"INSERT INTO talvo.talvo_session (name, c_value) VALUES ('*BDE*LANGUAGE', '3')",
          "DELETE FROM talvo.talvo_session WHERE name LIKE '*BDE*%'"}},
    });
}

TEST_F(SecurityTest, TheLedgerPackageNeverRunsTheCallersObjectsAsTheOwner)
{
    std::string values, columns;
    for (const auto& [name, type] : ledgerColumns()) {
        values += (values.empty() ? "NULL::" : ", NULL::") + type + " AS " + name;
        columns += (columns.empty() ? "" : ", ") + name + " " + type;
    }
    // Named like the temporary tables the package once kept the prepared ledger in.
    expectNoOwnerRights({
        {"a view with a function",
         {"CREATE TEMPORARY VIEW conta_corrente_produto AS SELECT " + values + " WHERE pg_temp.sobe()",
          "GRANT ALL ON pg_temp.conta_corrente_produto TO PUBLIC"},
         {kRead, kLoad, kRead}},
        {"tables with triggers",
         tableWithTriggers("conta_corrente_produto", columns)
             + tableWithTriggers("conta_corrente_produto_material", "codigo_material numeric"),
         {kLoad, kRead, kLoad}},
    });
}

TEST_F(SecurityTest, TheRoleWithoutItsPasswordReachesNoErpData)
{
    PgConn enabled = db().connect(cluster().gerente());
    enableRole(enabled.get()); // another session of the same login proves nothing for this one
    PgConn c = db().connect(cluster().gerente());
    exec(c.get(), "SET ROLE talvo_user");
    ASSERT_EQ(scalar(c.get(), "SELECT current_user"), "talvo_user");

    const std::string before = scalar(conn(), "SELECT count(*) || '/' || sum(valor_unitario) FROM talvo_mat.conta_corrente_estoque");
    // The tables show nothing (no error either: see ErrorsOfAPlainSetRoleTellNothing).
    for (const char* table : {"talvo_mat.conta_corrente_estoque", "talvo_ven.produto", "talvo_mat.almoxarifado",
                              "talvo.config_talvo", "talvo_fis.empresa", "talvo_fis.inconsistencia_contabilizacao"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(scalar(c.get(), std::string("SELECT count(*) FROM ") + table), "0");
    }
    // Writes change nothing.
    for (const char* sql : {"UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = 0, historico = 'invadido'",
                            "UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = 0 WHERE sequencial_material = 1001::numeric",
                            "DELETE FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 901",
                            "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao,"
                            " codigo_empresa) VALUES (901, 9001, '2025-06-01', 'E', 9)"}) {
        SCOPED_TRACE(sql);
        errorText(c.get(), sql);
    }
    // The packages refuse, and the record of an enabled session cannot be forged.
    const char* const refused[] = {
        kLoad,
        "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-01-01', '2025-01-31')",
        "CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()",
        "SELECT talvo.permissao_empresa(9::numeric)",
        "INSERT INTO talvo.sessao_role (chave_sessao, papel, usuario, token) VALUES (talvo.chave_sessao(), 'talvo_user', 'x', 'x')",
        "SELECT talvo.habilita_role('TALVO_USER', 'ERRADA')",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const std::string err = errorText(c.get(), sql);
        EXPECT_TRUE(err.find("ORA-01031: privilégios insuficientes") != std::string::npos
                    || err.find("permission denied") != std::string::npos || err.find("ORA-01979") != std::string::npos)
            << err;
    }
    EXPECT_EQ(scalar(conn(), "SELECT count(*) || '/' || sum(valor_unitario) FROM talvo_mat.conta_corrente_estoque"), before);
    EXPECT_EQ(scalar(c.get(), kRead), "0");

    // The password opens it in this session too.
    exec(c.get(), "RESET ROLE");
    enableRole(c.get());
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_ven.produto WHERE codigo_produto = 90001"), "1");
    exec(c.get(), kLoad);
    EXPECT_NE(scalar(c.get(), kRead), "0");
}

// After a plain SET ROLE a condition that fails on any row it is given (a division by zero) is
// never given a hidden row, even behind conditions the planner may run first: the result is the
// same whether hidden rows match them or not.
TEST_F(SecurityTest, ErrorsOfAPlainSetRoleTellNothing)
{
    PgConn c = db().connect(cluster().consulta());
    exec(c.get(), "SET ROLE talvo_user");
    const std::string matching = scalar(conn(), "SELECT min(data_saldo)::text FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 9");
    for (const std::string& day : {matching, std::string("1990-01-01")}) {
        SCOPED_TRACE(day);
        for (const std::string& probe : std::vector<std::string>{
                 "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE data_saldo = '" + day
                  + "' AND 1 / (quantidade - quantidade) = 0",
              "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE data_saldo = '" + day
                  + "' AND codigo_empresa = 9 AND sequencial_material > 0 AND 1 / (quantidade - quantidade) = 0",
              "SELECT count(*) FROM talvo_mat.almoxarifado WHERE nome >= '' AND 1 / (codigo_empresa - codigo_empresa) = 0",
              "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE 1 / (saldo_kg - saldo_kg) = 0"}) {
            SCOPED_TRACE(probe);
            EXPECT_EQ(errorText(c.get(), probe), "");
            EXPECT_EQ(scalar(c.get(), probe), "0");
        }
    }
    // No built-in comparison lets a condition of the caller run before a policy on a numeric key.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM pg_proc WHERE proleakproof AND proname IN ('numeric_eq', 'numeric_ne', 'numeric_lt', 'numeric_le', 'numeric_gt', 'numeric_ge')"), "0");
}

TEST_F(SecurityTest, LedgerRowsOfACompanyTheUserMayNotSeeAreOutOfReach)
{
    // ERP_CONSULTA may see companies 1 and 9; warehouses 20 and 21 belong to company 2.
    PgConn c = db().connect(cluster().consulta());
    enableRole(c.get());
    const std::string company2 = "SELECT count(*) || '/' || sum(valor_unitario) || '/' || count(historico)"
                                 " FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 2";
    const std::string before = scalar(conn(), company2);
    ASSERT_NE(before.substr(0, 2), "0/");

    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 2"), "0");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"),
              scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa IN (1, 9)"));
    for (const char* sql : {"UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = 0, historico = 'x' WHERE codigo_almoxarifado = 20",
                            "UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = 0 WHERE sequencial_material = 118801::numeric"}) {
        SCOPED_TRACE(sql);
        PgResult r = exec(c.get(), sql);
        EXPECT_STREQ(PQcmdTuples(r.get()), "0");
    }
    // Nor can a row be moved to that company (nor written there: this login may not insert).
    EXPECT_NE(errorText(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET codigo_almoxarifado = 20, codigo_empresa = 2"
                                 " WHERE sequencial_material = 1001::numeric")
                  .find("row-level security"),
              std::string::npos);
    exec(conn(), "UPDATE talvo.usuario SET no_insert = NULL WHERE usuario = 'ERP_CONSULTA'");
    EXPECT_NE(errorText(c.get(), "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo,"
                                 " operacao, codigo_empresa) VALUES (20, 9001, '2025-06-01', 'E', 2)")
                  .find("row-level security"),
              std::string::npos);
    EXPECT_EQ(scalar(conn(), company2), before);

    // Nor through the inconsistency recording, whose remembered failure the caller can forge.
    exec(conn(), "INSERT INTO talvo_fis.periodo_contabil VALUES (2, '2026-01-01', '2026-01-31', 'F', '2026-02-05', 'CONTADOR')"
                 " ON CONFLICT (codigo_empresa, data_inicial) DO UPDATE SET situacao = 'F', data_fechamento = '2026-02-05'");
    exec(c.get(), "SELECT pg_advisory_lock_shared(730101, date '2026-01-01' - date '2000-01-01'),"
                  " pg_advisory_lock_shared(730102, date '2026-01-31' - date '2000-01-01'), pg_advisory_lock_shared(730103, 2)");
    exec(c.get(), "CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao"), "0");

    // Its own companies' rows stay within reach.
    PgResult own = exec(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = historico WHERE sequencial_material = 1001::numeric");
    EXPECT_STREQ(PQcmdTuples(own.get()), "1");
}

// A user deactivated in the ERP reads nothing more in the session it has open, and cannot enable
// the role again.
TEST_F(SecurityTest, ADeactivatedUsersOpenSessionReadsNothingMore)
{
    PgConn c = db().connect(cluster().consulta());
    enableRole(c.get());
    const char* const reads[] = {"SELECT count(*) FROM talvo_mat.conta_corrente_estoque", "SELECT count(*) FROM talvo_mat.almoxarifado",
                                 "SELECT count(*) FROM talvo_ven.produto", "SELECT count(*) FROM talvo_fis.empresa"};
    for (const char* sql : reads)
        ASSERT_NE(scalar(c.get(), sql), "0") << sql;

    exec(conn(), "UPDATE talvo.usuario SET ativo = 0 WHERE usuario = 'ERP_CONSULTA'");
    for (const char* sql : reads)
        EXPECT_EQ(scalar(c.get(), sql), "0") << sql;
    EXPECT_NE(errorText(c.get(), kLoad).find("ORA-01031"), std::string::npos);
    EXPECT_EQ(scalar(c.get(), "SELECT talvo.pkg_talvo__get_no_insert() || '/' || talvo.pkg_talvo__get_no_update()"), "1/1");
    exec(c.get(), "RESET ROLE");
    EXPECT_NE(errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()}).find("ORA-01979"),
              std::string::npos);
}

// Whatever resets the session's role ends the activation: a connection pool's DISCARD ALL, or the
// session's own RESET ROLE or change of role by statement or by function, followed by taking the
// role again without its password, reaches nothing. The password opens it again.
TEST_F(SecurityTest, ResettingTheRoleEndsTheActivation)
{
    const std::vector<std::vector<const char*>> cases = {
        {"DISCARD ALL", "SET ROLE talvo_user"},
        {"RESET ROLE", "SET ROLE talvo_user"},
        {"SET ROLE NONE", "SET ROLE talvo_user"},
        {"SELECT set_config('role', 'none', false)", "SELECT set_config('role', 'talvo_user', false)"},
        {"DO $$ BEGIN PERFORM set_config('role', 'none', false); END $$", "SET ROLE talvo_user"},
        {"BEGIN", "SET LOCAL ROLE NONE", "COMMIT"},
    };
    PgConn c = db().connect(cluster().gerente());
    for (const std::vector<const char*>& steps : cases) {
        SCOPED_TRACE(steps.front());
        enableRole(c.get());
        ASSERT_NE(scalar(c.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"), "0");
        for (const char* sql : steps)
            exec(c.get(), sql);
        EXPECT_EQ(scalar(c.get(), "SELECT current_user"), "talvo_user");
        EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"), "0");
        EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_ven.produto"), "0");
        EXPECT_NE(errorText(c.get(), kLoad).find("ORA-01031"), std::string::npos);
    }
    // The epoch the activation is bound to is the server's alone.
    EXPECT_NE(errorText(c.get(), "SET talvo_guarda.epoca = '0'").find("permission denied"), std::string::npos);
    enableRole(c.get());
    EXPECT_NE(scalar(c.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque"), "0");
}

// The role check and the login's companies are worked out once per transaction and kept where
// only the owner's routines may write. A login can neither write them nor make them serve another
// activation: a changed token or role within the transaction reaches nothing, and a change of the
// user's companies holds from the next transaction.
TEST_F(SecurityTest, TheTransactionsKeptCompaniesServeOnlyTheActivationTheyWereWorkedOutFor)
{
    const char* const ownRows = "SELECT count(*) FROM talvo_mat.conta_corrente_estoque";
    const char* const company9 = "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 9";
    PgConn c = db().connect(cluster().consulta()); // companies 1 and 9
    enableRole(c.get());
    const std::string all = scalar(c.get(), ownRows), nine = scalar(c.get(), company9);
    ASSERT_NE(nine, "0");

    for (const char* forge : {"SET talvo_guarda.empresas = '{1,2,9} 1/x'", "SET LOCAL talvo_guarda.habilitada = 't 1/x'",
                              "SELECT set_config('talvo_guarda.empresas', '{2}', true)", "RESET talvo_guarda.empresas",
                              "ALTER ROLE erp_consulta SET talvo_guarda.empresas = '{2}'"})
        EXPECT_NE(errorText(c.get(), forge).find("permission denied"), std::string::npos) << forge;
    EXPECT_NE(errorText(conn(), "ALTER ROLE erp_consulta SET talvo_guarda.empresas = '{2} 1/'").find("invalid value"),
              std::string::npos);
    try {
        connect(db().conninfo(cluster().consulta()) + " options='-c talvo_guarda.empresas={2}'");
        ADD_FAILURE() << "a connection option set the kept companies";
    } catch (const PgError& e) {
        EXPECT_NE(std::string(e.what()).find("permission denied"), std::string::npos) << e.what();
    }

    // A parallel query may change no setting: it is answered without keeping anything, and its
    // workers take what an earlier statement of the transaction kept.
    exec(c.get(), "BEGIN");
    exec(c.get(), "SET LOCAL parallel_setup_cost = 0");
    exec(c.get(), "SET LOCAL parallel_tuple_cost = 0");
    exec(c.get(), "SET LOCAL min_parallel_table_scan_size = 0");
    EXPECT_EQ(scalar(c.get(), ownRows), all);
    exec(c.get(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = historico WHERE codigo_empresa = 9");
    EXPECT_EQ(scalar(c.get(), ownRows), all);
    exec(c.get(), "ROLLBACK");

    const std::vector<std::vector<const char*>> changes = {
        {"SELECT set_config('talvo.ativacao', 'forjada', true)"},
        {"SET LOCAL ROLE NONE", "SET LOCAL ROLE talvo_user"},
        {"RESET ALL"},
    };
    for (const std::vector<const char*>& steps : changes) {
        SCOPED_TRACE(steps.front());
        exec(c.get(), "BEGIN");
        ASSERT_EQ(scalar(c.get(), ownRows), all);
        for (const char* sql : steps)
            exec(c.get(), sql);
        EXPECT_EQ(scalar(c.get(), ownRows), "0");
        exec(c.get(), "ROLLBACK");
        enableRole(c.get()); // a change of role ends the activation for good
    }

    exec(c.get(), "BEGIN");
    ASSERT_EQ(scalar(c.get(), company9), nine);
    exec(conn(), "DELETE FROM talvo.usuario_empresa WHERE usuario = 'ERP_CONSULTA' AND codigo_empresa = 9");
    exec(c.get(), "COMMIT");
    EXPECT_EQ(scalar(c.get(), company9), "0");
}

// A login reads no plan, so neither EXPLAIN ANALYZE's counters nor the planner's estimates say
// anything of another company's rows: every probe gets the same refusal whether or not a hidden
// row matches, also from inside a block. The owner's plans are untouched.
TEST_F(SecurityTest, PlansTellALoginNothingOfHiddenRows)
{
    const std::string hidden = scalar(conn(), "SELECT min(quantidade) FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 2");
    ASSERT_FALSE(hidden.empty());
    PgConn c = db().connect(cluster().consulta()); // companies 1 and 9
    enableRole(c.get());
    const std::string matching = "SELECT * FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 2 AND quantidade = " + hidden;
    const std::string missing = "SELECT * FROM talvo_mat.conta_corrente_estoque WHERE codigo_empresa = 77 AND quantidade = -1";
    std::vector<std::string> answers;
    for (const std::string& probe : {matching, missing})
        for (const std::string& form : {std::string("EXPLAIN "), std::string("EXPLAIN (ANALYZE, COSTS OFF) "),
                                        std::string("EXPLAIN (FORMAT JSON) ")}) {
            answers.push_back(errorText(c.get(), form + probe));
            answers.push_back(errorText(c.get(), "DO $$ BEGIN EXECUTE $q$" + form + probe + "$q$; END $$"));
        }
    // The block adds where it was raised; the error itself is the same.
    const auto firstLine = [](const std::string& a) { return a.substr(0, a.find('\n')); };
    for (const std::string& a : answers) {
        EXPECT_NE(a.find("ORA-01031: privilégios insuficientes"), std::string::npos) << a;
        EXPECT_EQ(firstLine(a), firstLine(answers.front()));
    }
    EXPECT_NE(scalar(conn(), "EXPLAIN " + matching).find("Scan"), std::string::npos);
}

TEST(PrivateClusterTest, AnotherLocalUserReachesNothing)
{
    PgCluster& cluster = PgCluster::instance();
    struct stat st {};
    ASSERT_EQ(stat(cluster.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the cluster's folder is open to others";

    if (geteuid() != 0 || getpwnam("nobody") == nullptr || std::system("command -v runuser >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, the user nobody and runuser to try as another user";
    const std::string where = "host=" + cluster.socketDir() + " port=" + std::to_string(cluster.port()) + " dbname=postgres";
    const auto run = [](const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); };
    // The same commands work for the cluster's owner, so a refusal below is the cluster's doing.
    ASSERT_EQ(run("psql -X -Atc 'select 1' '" + where + " user=" + cluster.superuser() + "'"), 0);
    const std::string asNobody = "cd / && runuser -u nobody -- ";
    EXPECT_NE(run(asNobody + "psql -X -Atc 'select 1' '" + where + " user=" + cluster.superuser() + "'"), 0);
    EXPECT_NE(run(asNobody + "psql -X -Atc 'select 1' '" + where + " user=" + cluster.gerente().user + " password="
                  + cluster.gerente().password + "'"),
              0);
    EXPECT_NE(run(asNobody + "cat '" + cluster.serverLog() + "'"), 0);
    EXPECT_NE(run(asNobody + "ls '" + cluster.folder() + "'"), 0);
}

TEST(PrivateClusterTest, FoldersAroundTheClusterKeepTheirPermissions)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root hands the server to another user";
    char tmpl[] = "/tmp/ccp-privado-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string parent = tmpl;
    // The server user cannot pass through a folder of mode 700: the cluster is refused, and
    // the folder is not opened for it.
    const std::string out = parent + "/saida.txt";
    const int rc = std::system((sourceDir() + "/scripts/pg-cluster start '" + parent + "/cluster' >'" + out + "' 2>&1").c_str());
    struct stat st {};
    ASSERT_EQ(stat(parent.c_str(), &st), 0);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::system(("rm -rf '" + parent + "'").c_str()), 0);
}
