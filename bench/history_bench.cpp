// History benchmark: what years of movements cost the ledger and a posting, on the reference ERP
// database alone (server side, no screen).
//  - The package's call for the June ledger of a warehouse of 200,000 movements a year (all
//    products, and one product) with one year of history, against the same ledger of a second
//    warehouse holding the same year and nine earlier ones (the same movements, their dates moved
//    back), calls alternated: the openings come from the monthly totals, so the ratio should stay
//    near 1.
//  - One posting with the monthly totals kept against the same posting with their triggers off:
//    a batch of 100,000 single-row inserts run by the server, each its own transaction (the
//    target), and the same in transactions of 10,000 rolled back (for reference: there every
//    posting to a month adds another version of the same totals row that no one can prune yet).
//    Both in rounds of 10,000, with and without alternated.
// Prints the figures and ratios; asserts nothing. Both warehouses get their demo movements back
// at the end.
//
//   history_bench [conninfo]
// The database (conninfo, or the PG* environment) must hold the reference ERP database with its
// demo data (erp/load --demo, as scripts/bench does).

#include "BenchDb.h"
#include "RawFetch.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::exec;
using bench::now;

constexpr int kWarehouse = 13;        // demo warehouse (1,500 movements): one year of history
constexpr int kHistory = 14;          // demo warehouse (2,000 movements): the same year and nine before
constexpr long kPerYear = 200000;
constexpr int kEarlierYears = 9;
constexpr long kPostings = 100000;
constexpr int kRounds = 10;
constexpr int kRuns = 9;

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds of one call of the package for the warehouse's June 2026 ledger (material 0: every
// product).
double juneLedger(PGconn* c, int warehouse, long material)
{
    const std::string call = "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(" + std::to_string(warehouse)
        + ", " + std::to_string(material) + ", '2026-06-01', '2026-06-30')";
    const double t0 = now();
    exec(c, call);
    return now() - t0;
}

// n single-row inserts run by the server, each its own statement: as postings (each its own
// transaction) or in one transaction that is rolled back; the monthly totals' triggers on or off.
// Returns the seconds taken.
double postings(PGconn* c, bool totals, bool ownTransactions, long n)
{
    const std::string insert =
        "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao,"
        " quantidade, quantidade2, valor_unitario, valor_total, origem)"
        " VALUES (" + std::to_string(kWarehouse) + ", m[1 + i % array_length(m, 1)], DATE '2026-01-01' + i % 365,"
        " CASE WHEN i % 3 = 0 THEN 'S' ELSE 'E' END, 1 + i % 50, 1, 10, 10 * (1 + i % 50), 'BENCH');";
    const std::string loop = "DO $$ DECLARE m numeric[] := ARRAY(SELECT codigo_material FROM talvo_ven.produto ORDER BY 1 LIMIT 20);"
                             " BEGIN FOR i IN 1.." + std::to_string(n) + " LOOP " + insert
        + (ownTransactions ? " COMMIT;" : "") + " END LOOP; END $$";
    if (!totals)
        exec(c, "ALTER TABLE talvo_mat.conta_corrente_estoque DISABLE TRIGGER conta_corrente_estoque_mes_ins");
    if (!ownTransactions)
        exec(c, "BEGIN");
    const double t0 = now();
    exec(c, loop);
    const double t = now() - t0;
    if (!ownTransactions)
        exec(c, "ROLLBACK");
    if (!totals)
        exec(c, "ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE TRIGGER conta_corrente_estoque_mes_ins");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        bench::Conn conn = bench::connect(argc > 1 ? argv[1] : "");
        PGconn* c = conn.get();
        exec(c, "SET client_min_messages = warning");
        std::printf("machine load (1, 5, 15 min) at start: %s\n", loadAverage().c_str());

        bench::ensureMovements(c, kWarehouse, kPerYear);
        const long material = bench::scalarLong(
            c, "SELECT codigo_material FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = "
                   + std::to_string(kWarehouse) + " GROUP BY 1 ORDER BY count(*) DESC, 1 LIMIT 1");
        // The other warehouse gets the same year (its own company and entry numbers), then the nine
        // years before it.
        const std::string columns =
            "codigo_material, codigo_objeto_custo, data_saldo, valor_unitario, valor_total, especie, documento, operacao,"
            " codigo_tipo_movimentacao, quantidade_digitada, codigo_unidade_digitada, quantidade, quantidade2, peso1, peso2,"
            " historico, usuario, nome_terminal, data_digitacao, origem";
        exec(c, "DELETE FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = " + std::to_string(kHistory));
        const double t0 = now();
        for (int year = 0; year <= kEarlierYears; ++year) {
            const std::string back = "make_interval(years => " + std::to_string(year) + ")";
            exec(c, "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, " + columns + ")"
                    " SELECT " + std::to_string(kHistory) + ", codigo_material, codigo_objeto_custo, data_saldo - " + back + ","
                    " valor_unitario, valor_total, especie, documento, operacao, codigo_tipo_movimentacao, quantidade_digitada,"
                    " codigo_unidade_digitada, quantidade, quantidade2, peso1, peso2, historico, usuario, nome_terminal,"
                    " data_digitacao - " + back + ", origem"
                    " FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = " + std::to_string(kWarehouse)
                    + " ORDER BY sequencial_material");
        }
        const double copied = now() - t0;
        exec(c, "VACUUM ANALYZE talvo_mat.conta_corrente_estoque");
        exec(c, "VACUUM ANALYZE talvo_mat.conta_corrente_estoque_mes");
        std::printf("history: warehouse %d, %ld movements of 2026; warehouse %d, the same and %d earlier years copied "
                    "with their dates moved back, %.1f s (the totals kept by the triggers)\n",
                    kWarehouse, kPerYear, kHistory, kEarlierYears, copied);

        // Alternated, so that a change of the machine's load weighs on both sides alike.
        std::vector<double> allOne, allTen, productOne, productTen;
        for (int i = 0; i < kRuns + 1; ++i) {
            const double a1 = juneLedger(c, kWarehouse, 0), a10 = juneLedger(c, kHistory, 0);
            const double p1 = juneLedger(c, kWarehouse, material), p10 = juneLedger(c, kHistory, material);
            if (i == 0)
                continue; // warm-up
            allOne.push_back(a1);
            allTen.push_back(a10);
            productOne.push_back(p1);
            productTen.push_back(p10);
        }
        std::printf("June ledger, all products, the package's call (median of %d): 1 year %.1f ms, 10 years %.1f ms, "
                    "ratio %.2f (target <= 1.2)\n",
                    kRuns, median(allOne) * 1e3, median(allTen) * 1e3, median(allTen) / median(allOne));
        std::printf("June ledger, one product (material %ld), the package's call (median of %d): 1 year %.1f ms, "
                    "10 years %.1f ms, ratio %.2f (target <= 1.2)\n",
                    material, kRuns, median(productOne) * 1e3, median(productTen) * 1e3,
                    median(productTen) / median(productOne));
        std::fflush(stdout);

        // Rounds of kPostings / kRounds, alternated, so that a change of the machine's load weighs
        // on both sides alike.
        for (const bool own : {true, false}) {
            double with = 0, without = 0;
            for (int i = 0; i < kRounds; ++i) {
                without += postings(c, false, own, kPostings / kRounds);
                with += postings(c, true, own, kPostings / kRounds);
            }
            if (own) {
                // the postings go, and the totals that the rounds without them left behind are rebuilt
                exec(c, "DELETE FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = " + std::to_string(kWarehouse)
                            + " AND origem = 'BENCH'");
                exec(c, "CALL talvo_mat.conta_corrente_estoque_mes__refaz(ARRAY[" + std::to_string(kWarehouse)
                            + "]::numeric[], '2026-01-01', '2027-01-01')");
                exec(c, "VACUUM talvo_mat.conta_corrente_estoque");
            }
            std::printf("one posting (%ld single-row inserts in %d rounds, %s): %.1f us with the monthly totals kept, "
                        "%.1f us without, ratio %.2f%s\n",
                        kPostings, kRounds, own ? "each its own transaction" : "each round one transaction",
                        with / kPostings * 1e6, without / kPostings * 1e6, with / without, own ? " (target <= 1.3)" : "");
            std::fflush(stdout);
        }
        std::printf("machine load (1, 5, 15 min) at end: %s\n", loadAverage().c_str());

        exec(c, "CALL talvo_mat.gera_movimentos(" + std::to_string(kWarehouse) + ", 1500)");
        exec(c, "CALL talvo_mat.gera_movimentos(" + std::to_string(kHistory) + ", 2000)");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_bench: %s\n", e.what());
        return 1;
    }
}
