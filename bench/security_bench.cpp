// What the reference ERP database's protections cost the ledger: the ledger of a warehouse of
// 1,000,000 movements loaded by an ERP login (not the owner, who no policy binds) that enabled
// TALVO_USER with its password, in two databases of the same cluster and run:
//  - protected: the reference ERP database as it ships (the row-level policies of every table
//    the role reaches, the role check of the company permission and of the per-session views);
//  - unprotected: a copy of it with those protections lifted (policies disabled, the role check
//    answering yes at once), which is how the database behaved before them.
// For each, the figures of the ledger benchmark: the package's preparation (server time), the
// open (F9 to the first rows, the load answered No) and the fetch of every row (after the
// answer Yes), then the cost adjustment's write of one movement on the same session. The two
// databases take turns and the best of the runs is kept. Prints the ratios; asserts nothing.
//
//   security_bench [conninfo]
// The database (conninfo, or the PG* environment) is the owner's and must hold the reference
// ERP database (as scripts/bench loads it); TALVO_ROLE_PASSWORD is the role's password. Makes
// the login erp_bench, its ERP user and the copy (dropped at the end).

#include "db/Database.h"
#include "db/Query.h"
#include "ledger/LedgerStatements.h"
#include "module/Module.h"
#include "ui/Guard.h"
#include "ui/WaitCursor.h"

#include <QApplication>

#include "BenchDb.h"
#include "LedgerLoad.h"
#include "RawFetch.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Conn;
using bench::exec;
using bench::now;

constexpr int kWarehouse = 10;
constexpr long kMovements = 1000000;
const char* const kLogin = "erp_bench";
const char* const kUnprotected = "talvo_bench_sem_protecao";
const int kUpdates = 1000; // movements the cost adjustment's sample writes per round

// Letters and digits only: the password goes into a statement text and a conninfo.
std::string randomPassword()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 24; ++i)
        out += kChars[device() % (sizeof kChars - 1)];
    return out;
}

// Disables every row-level policy of the ERP's schemas and makes the role check answer yes.
void liftProtections(PGconn* owner)
{
    exec(owner, R"SQL(
        DO $$
        DECLARE
            t regclass;
        BEGIN
            FOR t IN SELECT c.oid::regclass FROM pg_catalog.pg_class c
                       JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
                      WHERE c.relrowsecurity AND n.nspname LIKE 'talvo%' LOOP
                EXECUTE format('ALTER TABLE %s DISABLE ROW LEVEL SECURITY', t);
            END LOOP;
        END
        $$)SQL");
    exec(owner, R"SQL(
        CREATE OR REPLACE FUNCTION talvo.exige_role_habilitada()
        RETURNS boolean
        LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
        SET search_path = pg_catalog, pg_temp
        AS $$ BEGIN RETURN true; END $$)SQL");
    exec(owner, R"SQL(
        CREATE OR REPLACE FUNCTION talvo.role_habilitada()
        RETURNS boolean
        LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
        SET search_path = pg_catalog, pg_temp
        AS $$ BEGIN RETURN true; END $$)SQL");
}

// The login's session as the ERP hands it over: TALVO_USER enabled with its password (bound,
// as the bridge sends it), the NLS parameters and the company set.
Conn loginSession(const std::string& conninfo)
{
    Conn conn = bench::connect(conninfo);
    const std::string password = qEnvironmentVariable("TALVO_ROLE_PASSWORD").toStdString();
    const char* values[] = {password.c_str()};
    const bench::Result enabled(PQexecParams(conn.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", 1,
                                             nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(enabled.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("enabling the role: ") + PQerrorMessage(conn.get()));
    exec(conn.get(), "CALL talvo.set_nls_parameters()");
    exec(conn.get(), "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
    return conn;
}

struct Figures {
    double prepare = 1e300;   // the package's call, server time
    double open = 1e300;      // F9 to the first rows (answered No)
    double fetchAll = 1e300;  // after the answer Yes, every row in the view
    double update = 1e300;    // the cost adjustment's write of one movement, found by its key
    long rows = 0;
};

// One round on one database: the package's call on a raw connection of the login, then the
// screen on the login's session as the host hands it over.
void measure(const std::string& conninfo, Figures& f)
{
    std::vector<double> sample;
    {
        const Conn raw = loginSession(conninfo);
        const double t0 = now();
        exec(raw.get(), "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(" + std::to_string(kWarehouse)
                            + ", 0, '2026-01-01', '2026-12-31')");
        f.prepare = std::min(f.prepare, now() - t0);

        const bench::Result keys = exec(raw.get(), "SELECT sequencial_material FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = "
                                                  + std::to_string(kWarehouse) + " AND operacao = 'E' ORDER BY 1 LIMIT " + std::to_string(kUpdates));
        for (int i = 0; i < PQntuples(keys.get()); ++i)
            sample.push_back(std::stod(PQgetvalue(keys.get(), i, 0)));
    }

    const Conn host = loginSession(conninfo);
    module::LibInit();
    module::DBSync(host.get());
    // After DBSync, which installs the error dialog: a failure is printed and ends the run.
    ui::setExceptionHandler([](QObject*, const std::exception& e) {
        std::fprintf(stderr, "security_bench: a handler failed: %s\n", e.what());
        std::exit(1);
    });
    {
        const auto screen = std::make_unique<TF_Conta_Corrente_Produto>(nullptr, nullptr);  // no lookup is asked for
        screen->resize(1366, 768);
        screen->show();
        ui::processEvents();
        const bench::LoadTimes no = bench::load(*screen, kWarehouse, false);
        f.open = std::min(f.open, no.beforeQuestion);
        screen->MainTable->close();
        const bench::LoadTimes yes = bench::load(*screen, kWarehouse, true);
        f.fetchAll = std::min(f.fetchAll, yes.afterYes);
        f.rows = screen->MainTable->recordCount();
        screen->MainTable->close();
    }
    {
        // The cost adjustment's own statement, bound as the module binds it, for each movement of
        // the sample, rolled back. After the load, as on the screen: the session's first use of the
        // row policies (compiling their functions) is a one-off cost of the load, not of each write.
        db::Query update;
        update.setDatabaseName(QStringLiteral("Data_Base"));
        update.setSql(ledger::costAdjustmentSql());
        update.paramByName(QStringLiteral("VALOR_UNITARIO")).setAsFloat(1);
        update.paramByName(QStringLiteral("HISTORICO")).setAsString(QStringLiteral("benchmark"));
        update.database()->startTransaction();
        const double u0 = now();
        for (const double key : sample) {
            update.paramByName(QStringLiteral("SEQUENCIAL_MATERIAL")).setAsFloat(key);
            update.execSql();
        }
        f.update = std::min(f.update, (now() - u0) / double(sample.size()));
        update.database()->rollback();
    }
    module::LibExit();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string protectedDb, server;
    bool copied = false;
    int status = 0;
    try {
        if (qEnvironmentVariableIsEmpty("TALVO_ROLE_PASSWORD"))
            throw std::runtime_error("TALVO_ROLE_PASSWORD is not set (run it through scripts/bench)");
        const std::string password = randomPassword();
        {
            const Conn owner = bench::connect(argc > 1 ? argv[1] : "");
            PGconn* c = owner.get();
            protectedDb = PQdb(c);
            server = std::string("host=") + PQhost(c) + " port=" + PQport(c);
            bench::ensureMovements(c, kWarehouse, kMovements);
            if (bench::scalarLong(c, std::string("SELECT count(*) FROM pg_roles WHERE rolname = '") + kLogin + "'") == 0)
                exec(c, std::string("CREATE ROLE ") + kLogin + " LOGIN NOINHERIT IN ROLE talvo_user");
            exec(c, std::string("ALTER ROLE ") + kLogin + " PASSWORD '" + password + "'");
            exec(c, "INSERT INTO talvo.usuario (usuario, nome, todas_empresas) VALUES (upper('" + std::string(kLogin)
                        + "'), 'Benchmark', 1) ON CONFLICT DO NOTHING");
        }
        {
            const Conn admin = bench::connect(server + " dbname=postgres");
            exec(admin.get(), std::string("DROP DATABASE IF EXISTS ") + kUnprotected);
            exec(admin.get(), std::string("CREATE DATABASE ") + kUnprotected + " TEMPLATE " + protectedDb);
            copied = true;
            const Conn owner = bench::connect(server + " dbname=" + kUnprotected);
            liftProtections(owner.get());
        }

        const std::string login = server + " user=" + kLogin + " password=" + password;
        Figures guarded, open;
        for (int run = 0; run < 3; ++run) {
            measure(login + " dbname=" + protectedDb, guarded);
            measure(login + " dbname=" + kUnprotected, open);
        }
        if (guarded.rows != kMovements || open.rows != kMovements)
            throw std::runtime_error("the ledger did not hold every movement (" + std::to_string(guarded.rows) + " and "
                                     + std::to_string(open.rows) + " rows)");
        auto line = [](const char* what, double protectedSeconds, double unprotectedSeconds) {
            // a write of one row takes milliseconds
            const bool ms = unprotectedSeconds < 0.1;
            const double scale = ms ? 1e3 : 1;
            std::printf("  %-44s protected %6.2f %s, unprotected %6.2f %s, ratio %.2f (target: no worse, 1 within the noise)\n",
                        what, protectedSeconds * scale, ms ? "ms" : "s", unprotectedSeconds * scale, ms ? "ms" : "s",
                        protectedSeconds / unprotectedSeconds);
        };
        std::printf("ledger of %ld movements for an ERP login with the role enabled, best of 3 runs each:\n",
                    kMovements);
        line("preparation (the package's call)", guarded.prepare, open.prepare);
        line("open (F9 to the first rows, answered No)", guarded.open, open.open);
        line("fetch of every row (after the answer Yes)", guarded.fetchAll, open.fetchAll);
        line("cost adjustment: one movement written by key", guarded.update, open.update);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "security_bench: %s\n", e.what());
        status = 1;
    }
    if (copied) {
        try {
            const Conn admin = bench::connect(server + " dbname=postgres");
            exec(admin.get(), std::string("DROP DATABASE IF EXISTS ") + kUnprotected);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "security_bench: %s\n", e.what());
        }
    }
    return status;
}
