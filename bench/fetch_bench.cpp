// Fetch benchmark of the access layer, on ledger-shaped rows (41 columns: 25 numbers, 4 dates,
// 12 texts) made by generate_series:
//  - every row of 1,000,000 through Query (open, then last) against raw libpq streaming the same
//    result in single-row mode, the floor;
//  - the module's own CPU time to open (first batch only) at 10,000 and at 1,000,000 rows;
//  - memory held per fetched row against its payload.
// Prints the ratios; asserts nothing.
//
//   fetch_bench [conninfo]
// Without a conninfo (and without PGHOST) it runs its own private cluster through
// scripts/pg-cluster in a temporary folder.

#include "db/Database.h"
#include "db/PgSupport.h"
#include "db/Query.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include "RawFetch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using bench::cpuNow;
using bench::now;
using bench::rawFetch;

// Each column is computed from the row number g, so the same row count yields the same values on
// every call and both fetch paths read equal data. For g = 12, quantidade is 12 / 8 = 1.50000,
// data_saldo is 2024-01-13 and operacao is 'S'. desc_historico is null unless g divides by 4,
// which puts nulls in three rows of four. The casts fix the column types, which would otherwise be
// integer or text.
std::string ledgerSql(long rows)
{
    return "SELECT g::numeric AS sequencial_material,\n"
           "  timestamp '2024-01-01 00:00:00' + (g % 365) * interval '1 day' AS data_saldo,\n"
           "  round((g % 1000)::numeric / 8, 5) AS quantidade, (g % 50)::numeric AS quantidade2,\n"
           "  (CASE WHEN g % 3 = 0 THEN 'S' ELSE 'E' END)::varchar(1) AS operacao,\n"
           "  (g % 500 + 1000)::numeric AS codigo_material,\n"
           "  round((g % 9973)::numeric / 7, 6) AS valor_unitario, round((g % 99991)::numeric / 3, 2) AS valor_total,\n"
           "  round((g % 777)::numeric / 9, 5) AS peso1, round((g % 555)::numeric / 11, 5) AS peso2,\n"
           "  round((g % 1000)::numeric / 8, 5) AS quantidade_digitada,\n"
           "  'KG'::varchar(6) AS codigo_unidade_medida, 'KG'::varchar(6) AS codigo_unidade_digitada,\n"
           "  ('PICANHA BOVINA RESFRIADA ' || (g % 500))::varchar(60) AS descricao_material,\n"
           "  'NF'::varchar(3) AS especie, lpad((g % 999983)::text, 9, '0')::varchar(20) AS documento,\n"
           "  (g % 7 + 1)::numeric AS codigo_almoxarifado, 1::numeric AS codigo_empresa,\n"
           "  'TRANSFERENCIA ENTRE ALMOXARIFADOS'::varchar(60) AS descricao_tipo_movimentacao,\n"
           "  timestamp '2024-01-01 08:00:00' + (g % 100000) * interval '1 minute' AS data_digitacao,\n"
           "  'ERP_GERENTE'::varchar(30) AS usuario, ('ESTACAO-' || (g % 20))::varchar(30) AS nome_terminal,\n"
           "  (g % 40)::numeric AS codigo_objeto_custo, 'CAMARA FRIA 01'::varchar(60) AS descricao_objeto_custo,\n"
           "  (CASE WHEN g % 4 = 0 THEN 'AJUSTE DE INVENTARIO MENSAL' END)::varchar(500) AS desc_historico,\n"
           "  (g % 500 + 1)::numeric AS codigo_produto, ('PICANHA BOVINA ' || (g % 500))::varchar(60) AS descricao_produto,\n"
           "  timestamp '2024-01-01' AS menor_data_saldo, timestamp '2024-12-31' AS maior_data_saldo,\n"
           "  123456789.12::numeric AS valor_total_geral, 98765.4321::numeric AS quantidade_geral,\n"
           "  4321::numeric AS quantidade2_geral, 31.4159::numeric AS cmp,\n"
           "  1200::numeric AS saldo_anterior_un, 15000.5::numeric AS saldo_anterior_kg,\n"
           "  300::numeric AS entradas_un, 4000.25::numeric AS entradas_kg, 250::numeric AS saidas_un,\n"
           "  3500.75::numeric AS saidas_kg, 1250::numeric AS saldo_atual_un, 15500::numeric AS saldo_atual_kg\n"
           "FROM generate_series(1, " + std::to_string(rows) + ") g";
}



// A private cluster in a temporary folder, stopped and removed at the end.
class PrivateCluster {
public:
    PrivateCluster()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ccp-fetch-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        const std::string out = run("start");
        // Picks the value after "key=" up to the next space or newline. In "PGHOST=/tmp/x
        // PGPORT=5433" the key PGPORT is found at 14, so the value begins at 14 + 6 + 1 = 21 and
        // is "5433". With no terminator the count is huge and substr stops at the end of the text.
        // A missing key throws with the whole output, which shows why the start failed.
        auto value = [&](const std::string& key) {
            const auto at = out.find(key + "=");
            if (at == std::string::npos)
                throw std::runtime_error("unexpected output of scripts/pg-cluster: " + out);
            const auto begin = at + key.size() + 1;
            return out.substr(begin, out.find_first_of(" \n", begin) - begin);
        };
        // Every new cluster has a postgres database, so nothing needs creating before the
        // connection.
        m_conninfo = "host=" + value("PGHOST") + " port=" + value("PGPORT") + " user=" + value("PGUSER") + " dbname=postgres";
    }
    ~PrivateCluster()
    {
        // The server is stopped before its folder is deleted. An exception leaving a destructor
        // would end the program, so a failed stop is swallowed and the removal still runs.
        try {
            run("stop");
        } catch (...) {
        }
        // The error_code overload reports a failed removal through its argument instead of
        // throwing.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // A copy would stop the same server and delete the same folder a second time.
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;
    const std::string& conninfo() const { return m_conninfo; }

private:
    // Runs the script on the cluster's folder and returns what it printed, with stderr merged in
    // so that its error messages reach the caller's exception.
    std::string run(const char* command)
    {
        const std::string cmd = std::string(CCP_SOURCE_DIR) + "/scripts/pg-cluster " + command + " " + m_dir + " 2>&1";
        // pclose as the deleter closes the pipe on every way out and waits for the script to end.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        if (!pipe)
            throw std::runtime_error("cannot run scripts/pg-cluster");
        std::string out;
        char buf[512];
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        while (fgets(buf, sizeof buf, pipe.get()))
            out += buf;
        return out;
    }
    std::string m_dir;
    std::string m_conninfo;
};



// Takes the fastest run, since other load on the machine can only add time. The start value is far
// above any real timing, so the first run replaces it.
double best(int runs, const std::function<double()>& measure)
{
    double result = 1e300;
    for (int i = 0; i < runs; ++i)
        result = std::min(result, measure());
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        // Declared before the connection and the database so that it is destroyed after them: the
        // server stops only once its client has gone.
        std::unique_ptr<PrivateCluster> cluster;
        std::string conninfo = argc > 1 ? argv[1] : "";
        // An empty conninfo with PGHOST set goes to libpq as it is, which then reads the PG*
        // environment variables.
        if (conninfo.empty() && !std::getenv("PGHOST")) {
            std::printf("starting a private cluster...\n");
            cluster = std::make_unique<PrivateCluster>();
            conninfo = cluster->conninfo();
        }
        db::pg::OwnedConnection host(PQconnectdb(conninfo.c_str()));
        // PQconnectdb returns a connection object even when connecting fails, so the status has to
        // be checked. The message belongs to that object; runtime_error copies it before the
        // object is released.
        if (PQstatus(host.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(host.get()));
        db::Database database;
        // The queries below ask for "data_base", so they rely on alias lookup ignoring case.
        database.setAliasName("Data_Base");
        // Raw libpq and Query share this one connection, so both are measured in the same server
        // session. host keeps its handle and outlives database.
        database.adoptHandle(host.get());

        const long million = 1000000;
        const std::string sql = ledgerSql(million);
        long long rawRows = 0, rawBytes = 0;
        // Its time is thrown away, but its row and byte counts feed the line printed next.
        rawFetch(host.get(), sql, rawRows, rawBytes);  // warm-up
        std::printf("ledger-shaped result: %lld rows, %.0f MB as text\n", rawRows, double(rawBytes) / 1e6);

        // 1. Every row: raw streaming against Query::open + last.
        const int runs = 3;
        double rawCpu = 1e300;
        const double raw = best(runs, [&] {
            const double c0 = cpuNow();
            const double t = rawFetch(host.get(), sql, rawRows, rawBytes);
            // The CPU minimum is kept apart from the wall minimum, so the two may come from
            // different runs.
            rawCpu = std::min(rawCpu, cpuNow() - c0);
            return t;
        });
        std::size_t held = 0, payload = 0;
        double lastOnly = 1e300, lastCpu = 1e300;
        const double viaQuery = best(runs, [&] {
            // A new Query for each run starts with no rows held from the run before.
            db::Query q;
            q.setDatabaseName("data_base");
            q.setSql({QString::fromStdString(sql)});
            const double t0 = now();
            q.open();
            // Splits the total: t0 covers open and last together, while t1 and c1 cover last
            // alone, after the first batch has arrived.
            const double t1 = now(), c1 = cpuNow();
            q.last();
            const double t = now() - t0;
            lastOnly = std::min(lastOnly, now() - t1);
            lastCpu = std::min(lastCpu, cpuNow() - c1);
            // A short fetch would look fast, so a wrong count aborts the benchmark instead of
            // printing a flattering ratio.
            if (q.recordCount() != million)
                throw std::runtime_error("Query fetched " + std::to_string(q.recordCount()) + " rows");
            // Read here because the rows go away with q when the lambda returns.
            held = q.rows().heldBytes();
            payload = q.rows().payloadBytes();
            return t;
        });
        std::printf("fetch all %ld rows: raw libpq single-row %.2f s, Query %.2f s, ratio %.2f (target <= 1.3)\n",
                    million, raw, viaQuery, viaQuery / raw);
        std::printf("  of which after the open (last() alone, as after the dynamic filters' Yes): %.2f s, ratio %.2f;"
                    " client CPU %.2f s (raw libpq %.2f s)\n", lastOnly, lastOnly / raw, lastCpu, rawCpu);
        // The ratio shows the storage overhead: 600 MB held for 500 MB of payload is 600 bytes per
        // row and a ratio of 1.200.
        std::printf("memory: %.1f MB held for %.1f MB payload, %.0f bytes per row, ratio %.3f (target <= 1.25)\n",
                    double(held) / 1e6, double(payload) / 1e6, double(held) / double(million),
                    double(held) / double(payload));

        // 2. Module CPU time to open (first batch only).
        auto openCpu = [&](long rows, double& wall) {
            const std::string text = ledgerSql(rows);
            double cpuBest = 1e300;
            wall = 1e300;
            for (int i = 0; i < 5; ++i) {
                db::Query q;
                q.setDatabaseName("data_base");
                q.setSql({QString::fromStdString(text)});
                const double c0 = cpuNow(), w0 = now();
                q.open();
                cpuBest = std::min(cpuBest, cpuNow() - c0);
                wall = std::min(wall, now() - w0);
                // Both sizes must stop after exactly one batch, or the two CPU figures would stand
                // for different amounts of work. The row count passed in therefore can't be
                // smaller than a batch.
                if (q.rowsTransferred() != q.batchSize())
                    throw std::runtime_error("open transferred more than one batch");
            }
            return cpuBest;
        };
        double wallSmall = 0, wallLarge = 0;
        const double cpuSmall = openCpu(10000, wallSmall);
        const double cpuLarge = openCpu(million, wallLarge);
        // A ratio near 1 means the client's cost to open doesn't grow with the result: 0.30 ms
        // against 0.25 ms gives 1.20.
        std::printf("open (first batch): CPU %.3f ms at 10,000 rows, %.3f ms at 1,000,000 rows, ratio %.2f (target <= 1.5);"
                    " wall %.1f ms and %.1f ms (server time included)\n",
                    cpuSmall * 1e3, cpuLarge * 1e3, cpuLarge / cpuSmall, wallSmall * 1e3, wallLarge * 1e3);
    } catch (const std::exception& e) {
        // By the time this runs, leaving the try block has already closed the connection and
        // stopped a private cluster that had started.
        std::fprintf(stderr, "fetch_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
