// Ledger benchmark: the ledger screen on a warehouse of 1,000,000 movements (and one of 10,000),
// prepared by the reference ERP database's package, loaded the way a user loads it, against two
// floors measured in the same run on a connection of their own:
//  - floor A: one aggregate query of the per-material figures of the selection;
//  - floor B: raw libpq single-row streaming of one plain SELECT of the ledger's 41 columns (the
//    movements joined with their names and the figures of floor A), to its first 200 rows and
//    to its last;
// and the times the user waits: F9 to the first rows on screen, F9 to a sortable ledger after
// Yes, and after No until the screen takes input again. Besides:
//  - the load answered No (load-on-demand mode): the module's own CPU time at 10,000 and at
//    1,000,000 rows (only the first batch crosses to the client);
//  - the load answered Yes (the dynamic filters): fetching every row into the view, against raw
//    libpq streaming the same result in single-row mode, the floor;
//  - memory held per fetched row against its payload (8 bytes per number or date plus the text
//    bytes).
//  - "Conferir Saldos": the load checked day by day against the stock table, against floor A.
// Prints the ratios of the design's performance targets; asserts nothing.
//
//   ledger_bench [conninfo]
// CCP_BENCH_FILTER=WORD runs only the lines whose name holds WORD ("conferir" for the check, "one
// product" for the one-product month).
// The database (conninfo, or the PG* environment) must hold the reference ERP database
// (erp/load, as scripts/bench does); the movements of warehouses 10 and 11 are replaced with
// generated ones (erp/generate) when they do not have the benchmark's counts.

#include "db/OracleBridge.h"
#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "module/Module.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QApplication>

#include <libpq-fe.h>

#include "BenchDb.h"
#include "LedgerLoad.h"
#include "RawFetch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using bench::Conn;
using bench::conninfoOf;
using bench::cpuNow;
using bench::ensureMovements;
using bench::exec;
using bench::load;
using bench::LoadTimes;
using bench::scalarLong;
using bench::now;
using bench::rawFetch;

constexpr int kLarge = 10;   // warehouse with 1,000,000 movements
constexpr int kSmall = 11;   // warehouse with 10,000
constexpr long kLargeCount = 1000000;
constexpr long kSmallCount = 10000;

// The selection of the floors: warehouse 10, the year 2026 (the first day, the day after the last).
const char* const kFloorFigures = R"(
SELECT c.codigo_material,
       sum(CASE WHEN c.data_saldo >= '2026-01-01' AND c.operacao = 'E' THEN c.quantidade2 ELSE 0 END) AS entradas_un,
       sum(CASE WHEN c.data_saldo >= '2026-01-01' AND c.operacao = 'E' THEN c.quantidade ELSE 0 END) AS entradas_kg,
       sum(CASE WHEN c.data_saldo >= '2026-01-01' AND c.operacao = 'S' THEN c.quantidade2 ELSE 0 END) AS saidas_un,
       sum(CASE WHEN c.data_saldo >= '2026-01-01' AND c.operacao = 'S' THEN c.quantidade ELSE 0 END) AS saidas_kg,
       min(c.data_saldo) FILTER (WHERE c.data_saldo >= '2026-01-01') AS menor_data_saldo,
       max(c.data_saldo) FILTER (WHERE c.data_saldo >= '2026-01-01') AS maior_data_saldo,
       sum(CASE WHEN c.data_saldo < '2026-01-01' THEN CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE -c.quantidade2 END
                ELSE 0 END) AS saldo_anterior_un,
       sum(CASE WHEN c.data_saldo < '2026-01-01' THEN CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE -c.quantidade END
                ELSE 0 END) AS saldo_anterior_kg,
       CASE WHEN count(*) FILTER (WHERE c.data_saldo >= '2026-01-01' AND c.operacao = 'E') > 0
            THEN round(sum(c.valor_total) FILTER (WHERE c.operacao = 'E')
                       / nullif(sum(c.quantidade) FILTER (WHERE c.operacao = 'E'), 0), 6) END AS cmp,
       sum(c.valor_total) FILTER (WHERE c.data_saldo >= '2026-01-01') AS valor_total,
       sum(c.quantidade) FILTER (WHERE c.data_saldo >= '2026-01-01') AS quantidade,
       sum(c.quantidade2) FILTER (WHERE c.data_saldo >= '2026-01-01') AS quantidade2
  FROM talvo_mat.conta_corrente_estoque c
 WHERE c.codigo_almoxarifado = 10 AND c.data_saldo < '2027-01-01'
 GROUP BY c.codigo_material
HAVING count(*) FILTER (WHERE c.data_saldo >= '2026-01-01') > 0)";

const char* const kFloorLedger = R"(
SELECT v.sequencial_material, v.data_saldo, v.quantidade, v.quantidade2, v.operacao, v.codigo_material,
       v.valor_unitario, v.valor_total, v.peso1, v.peso2, v.quantidade_digitada, m.codigo_unidade_medida,
       v.codigo_unidade_digitada, m.descricao, v.especie, v.documento, v.codigo_almoxarifado, v.codigo_empresa,
       t.descricao, v.data_digitacao, v.usuario, v.nome_terminal, v.codigo_objeto_custo, o.descricao,
       v.historico, p.codigo_produto, p.descricao, f.menor_data_saldo, f.maior_data_saldo,
       g.valor_total, g.quantidade, g.quantidade2, f.cmp, f.saldo_anterior_un, f.saldo_anterior_kg,
       f.entradas_un, f.entradas_kg, f.saidas_un, f.saidas_kg,
       f.saldo_anterior_un + f.entradas_un - f.saidas_un, f.saldo_anterior_kg + f.entradas_kg - f.saidas_kg
  FROM talvo_mat.conta_corrente_estoque v
  JOIN floor_figures f ON f.codigo_material = v.codigo_material
  JOIN talvo_mat.material m ON m.codigo_material = v.codigo_material
  LEFT JOIN talvo_mat.tipo_movimentacao t ON t.codigo_tipo_movimentacao = v.codigo_tipo_movimentacao
  LEFT JOIN talvo_mat.objeto_custo o ON o.codigo_objeto_custo = v.codigo_objeto_custo
  LEFT JOIN (SELECT DISTINCT ON (pr.codigo_material) pr.codigo_material, pr.codigo_produto, pr.descricao
               FROM talvo_ven.produto pr ORDER BY pr.codigo_material, pr.codigo_produto) p
         ON p.codigo_material = v.codigo_material
 CROSS JOIN (SELECT sum(valor_total) AS valor_total, sum(quantidade) AS quantidade, sum(quantidade2) AS quantidade2
               FROM floor_figures) g
 WHERE v.codigo_almoxarifado = 10 AND v.data_saldo >= '2026-01-01' AND v.data_saldo < '2027-01-01'
 ORDER BY v.sequencial_material)";

// Resident memory of the process, in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct Floors {
    double a = 1e300;         // the aggregate
    double bFirst = 1e300;    // the plain SELECT to its first 200 rows
    double bAll = 1e300;      // and to its last
    long long rows = 0;
};

// One measure of the floors (the best of the runs is kept), on a connection of their own.
void measureFloors(PGconn* conn, Floors& f)
{
    double t0 = now();
    exec(conn, kFloorFigures);
    f.a = std::min(f.a, now() - t0);
    long long bytes = 0;
    double first = 0;
    const double all = rawFetch(conn, kFloorLedger, f.rows, bytes, 200, &first);
    f.bFirst = std::min(f.bFirst, first);
    f.bAll = std::min(f.bAll, all);
}

bool wanted(const char* line)
{
    const char* filter = std::getenv("CCP_BENCH_FILTER");
    return !filter || !*filter || std::string(line).find(filter) != std::string::npos;
}

// "Conferir Saldos" on the large warehouse's year: each run a fresh load (the check computes the
// load's day-by-day figures once) and its check, against floor A measured alternately.
void conferirSaldos(PGconn* c)
{
    if (scalarLong(c, "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = " + std::to_string(kLarge)
                          + " AND data_saldo >= '2026-01-01' AND data_saldo < '2027-01-01'") == 0) {
        // January is a closed accounting period in the demo data: the recalculation refuses it.
        const double t0 = now();
        exec(c, "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2026-02-01', '2026-12-31')");
        std::printf("stock table of February to December 2026 recalculated for the check in %.1f s\n", now() - t0);
    }
    double check = 1e300, floor = 1e300;
    long differing = 0;
    for (int i = 0; i < 3; ++i) {
        double t0 = now();
        exec(c, kFloorFigures);
        floor = std::min(floor, now() - t0);
        exec(c, "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(" + std::to_string(kLarge)
                    + ", 0, '2026-01-01', '2026-12-31')");
        t0 = now();
        differing = scalarLong(c, "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__confere_saldos("
                                  "current_setting('talvo.cursor_carga'))");
        check = std::min(check, now() - t0);
    }
    std::printf("Conferir Saldos on warehouse %d, 2026: %.2f s (%ld materials differ), against floor A, the aggregate "
                "of the period's movements, %.2f s: ratio %.2f (target <= 2)\n",
                kLarge, check, differing, floor, check / floor);
}

// A one-product month in the big warehouse (the material with most movements in June), F9 to
// first rows (No) and to all rows (Yes), against that material's June rows read by its own index.
void oneProductMonth(TF_Conta_Corrente_Produto& screen, PGconn* c, PGconn* floorConn, int runs)
{
    const long material = scalarLong(c, "SELECT codigo_material FROM talvo_mat.conta_corrente_estoque "
                                        "WHERE codigo_almoxarifado = " + std::to_string(kLarge)
                                            + " AND data_saldo >= '2026-06-01' AND data_saldo < '2026-07-01' "
                                              "GROUP BY 1 ORDER BY count(*) DESC LIMIT 1");
    const long product = scalarLong(c, "SELECT min(codigo_produto) FROM talvo_ven.produto WHERE codigo_material = "
                                           + std::to_string(material));
    const std::string materialFloor = "SELECT * FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = "
                                      + std::to_string(kLarge) + " AND codigo_material = " + std::to_string(material)
                                      + " AND data_saldo >= '2026-06-01' AND data_saldo < '2026-07-01'";
    double monthFirst = 1e300, monthAll = 1e300, monthFloor = 1e300;
    long long monthRows = 0;
    for (int i = 0; i < runs; ++i) {
        const LoadTimes no = load(screen, kLarge, false, product, QDate(2026, 6, 1), QDate(2026, 6, 30));
        monthFirst = std::min(monthFirst, no.beforeQuestion);
        const LoadTimes yesMonth = load(screen, kLarge, true, product, QDate(2026, 6, 1), QDate(2026, 6, 30));
        monthAll = std::min(monthAll, yesMonth.wall);
        long long bytes = 0;
        monthFloor = std::min(monthFloor, rawFetch(floorConn, materialFloor, monthRows, bytes));
    }
    if (screen.MainTable->recordCount() != monthRows)
        throw std::runtime_error("the one-product month holds " + std::to_string(screen.MainTable->recordCount())
                                 + " rows, its floor " + std::to_string(monthRows));
    std::printf("one product, one month (%lld rows): F9 to first rows %.1f ms, ratio %.2f; to all rows %.1f ms, "
                "ratio %.2f, against its rows read by its index %.1f ms (target <= 2)\n",
                monthRows, monthFirst * 1e3, monthFirst / monthFloor, monthAll * 1e3, monthAll / monthFloor,
                monthFloor * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        const std::string conninfo = argc > 1 ? argv[1] : "";
        Conn host(PQconnectdb(conninfo.c_str()));
        if (PQstatus(host.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(host.get()));
        PGconn* c = host.get();
        if (scalarLong(c, "SELECT count(*) FROM pg_namespace WHERE nspname = 'talvo_pcp'") == 0)
            throw std::runtime_error("the database holds no reference ERP database (run scripts/bench, or erp/load first)");
        ensureMovements(c, kSmall, kSmallCount);
        ensureMovements(c, kLarge, kLargeCount);
        if (!wanted("ledger")) {
            exec(c, "CALL talvo.set_nls_parameters()");
            exec(c, "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
            if (wanted("conferir"))
                conferirSaldos(c);
            if (wanted("one product")) {
                module::LibInit();
                module::DBSync(c);
                {
                    TF_Conta_Corrente_Produto screen(nullptr, nullptr);
                    screen.resize(1366, 768);
                    screen.show();
                    ui::processEvents();
                    Conn floorConn(PQconnectdb(conninfoOf(c).c_str()));
                    oneProductMonth(screen, c, floorConn.get(), 3);
                    screen.MainTable->close();
                }
                module::LibExit();
            }
            return 0;
        }

        // The host's session, handed to the module as the ERP hands it.
        exec(c, "CALL talvo.set_nls_parameters()");
        exec(c, "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
        module::LibInit();
        module::DBSync(c);
        ui::setExceptionHandler([](QObject*, const std::exception& e) {
            std::fprintf(stderr, "ledger_bench: a handler failed: %s\n", e.what());
        });

        const auto screen = std::make_unique<TF_Conta_Corrente_Produto>(nullptr, nullptr);  // no lookup is asked for
        screen->resize(1366, 768);
        screen->show();
        ui::processEvents();

        // The preparation alone, as the package does it (server time).
        const double p0 = now();
        exec(c, "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(" + std::to_string(kLarge)
                    + ", 0, '2026-01-01', '2026-12-31')");
        const double prepare = now() - p0;
        const long prepared = scalarLong(c, "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()");
        std::printf("ledger of warehouse %d: %ld rows, prepared by the package in %.2f s\n", kLarge, prepared, prepare);

        // 1. Load answered No: the module's own CPU time, 10,000 against 1,000,000 rows.
        const int runs = 3;
        LoadTimes small, large;
        small.cpu = large.cpu = small.wall = large.wall = 1e300;
        double afterNo = 1e300;
        for (int i = 0; i < runs; ++i) {
            const LoadTimes s = load(*screen, kSmall, false);
            small.cpu = std::min(small.cpu, s.cpu);
            small.wall = std::min(small.wall, s.wall);
            const LoadTimes l = load(*screen, kLarge, false);
            large.cpu = std::min(large.cpu, l.cpu);
            large.wall = std::min(large.wall, l.wall);
            afterNo = std::min(afterNo, l.afterYes);
            if (screen->MainTable->rowsTransferred() != screen->MainTable->batchSize())
                throw std::runtime_error("the load-on-demand open transferred more than one batch");
        }
        std::printf("load, load on demand (No): module CPU %.1f ms at %ld rows, %.1f ms at %ld rows, ratio %.2f "
                    "(target <= 1.5); wall %.2f s and %.2f s (the package's preparation included)\n",
                    small.cpu * 1e3, kSmallCount, large.cpu * 1e3, kLargeCount, large.cpu / small.cpu, small.wall,
                    large.wall);

        // 2. Load answered Yes: every row into the view, against raw libpq streaming.
        const std::string ledgerSql = db::oracle::translate(screen->MainTable->sqlText().toStdString()).statements.at(0).text;
        LoadTimes yes;
        yes.afterYes = yes.wall = yes.afterYesCpu = 1e300;
        double held = 0, payload = 0, rssPerRow = 0;
        long fetched = 0;
        long long rawRows = 0;
        long long rawBytes = 0;
        double raw = 1e300;
        Conn floorConn(PQconnectdb(conninfoOf(c).c_str()));
        if (PQstatus(floorConn.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(floorConn.get()));
        exec(floorConn.get(), std::string("CREATE TEMP TABLE floor_figures AS ") + kFloorFigures);
        exec(floorConn.get(), "ANALYZE floor_figures");
        Floors floors;
        double firstRows = 1e300, sortable = 1e300;
        // Module and floor in turns, so that both see the same machine.
        for (int i = 0; i < runs; ++i) {
            screen->MainTable->close();
            const double rss0 = residentBytes();
            const LoadTimes t = load(*screen, kLarge, true);
            fetched = screen->MainTable->recordCount();
            if (fetched != prepared || screen->cxGrid1DBTVMainTable->rowCount() != prepared)
                throw std::runtime_error("the view does not hold every row");
            // Later runs reuse the memory the first one freed: only the first shows the growth.
            if (i == 0)
                rssPerRow = (residentBytes() - rss0) / double(fetched);
            firstRows = std::min(firstRows, t.beforeQuestion);
            sortable = std::min(sortable, t.wall);
            measureFloors(floorConn.get(), floors);
            if (floors.rows != prepared)
                throw std::runtime_error("floor B returned " + std::to_string(floors.rows) + " rows");
            if (t.afterYes < yes.afterYes) {
                yes = t;
                held = double(screen->MainTable->rows().heldBytes());
                payload = double(screen->MainTable->rows().payloadBytes());
            }
            raw = std::min(raw, rawFetch(c, ledgerSql, rawRows, rawBytes));
            if (rawRows != prepared)
                throw std::runtime_error("raw fetch returned " + std::to_string(rawRows) + " rows");
        }
        std::printf("fetch every row (Yes): %lld rows, %.0f MB as text; raw libpq single-row %.2f s; "
                    "after the answer %.2f s, ratio %.2f (target <= 1.3), module CPU %.2f s\n",
                    rawRows, double(rawBytes) / 1e6, raw, yes.afterYes, yes.afterYes / raw, yes.afterYesCpu);
        std::printf("  the whole load with Yes %.2f s: up to the question %.2f s (preparation, cursor, first batch), "
                    "open plus fetch against raw %.2f\n",
                    yes.wall, yes.beforeQuestion, (yes.wall - prepare) / raw);
        const double toFirst = floors.a + floors.bFirst, toAll = floors.a + floors.bAll;
        std::printf("floors: A, the per-material figures, %.2f s; B, the plain SELECT of the 41 columns streamed, "
                    "%.2f s to its first 200 rows and %.2f s to all %lld\n",
                    floors.a, floors.bFirst, floors.bAll, floors.rows);
        std::printf("F9 to first rows on screen: %.2f s, against A + B to the first 200 rows %.2f s, ratio %.2f "
                    "(target <= 2)\n",
                    firstRows, toFirst, firstRows / toFirst);
        std::printf("F9 to sortable ledger after Yes: %.2f s, against A + B to all rows %.2f s, ratio %.2f "
                    "(target <= 1.3)\n",
                    sortable, toAll, sortable / toAll);
        std::printf("after No, until the screen takes input again: %.3f s, against A + B to all rows %.2f s, "
                    "ratio %.3f (target <= 1.3)\n",
                    afterNo, toAll, afterNo / toAll);
        // Where the time after the answer goes: the fetch of the data set, then the view.
        load(*screen, kLarge, false);
        double w = now(), cpu = cpuNow();
        screen->MainTable->last();
        screen->MainTable->first();
        const double fetchWall = now() - w, fetchCpu = cpuNow() - cpu;
        w = now();
        cpu = cpuNow();
        screen->cxGrid1DBTVMainTable->setDataMode(ui::DataMode::AllRows);
        screen->HabilitaFiltrosDinamicos(true);
        ui::processEvents();
        const double viewWall = now() - w, viewCpu = cpuNow() - cpu;
        std::printf("  of which: the data set's fetch of every row %.2f s (CPU %.2f s), ratio %.2f to raw; "
                    "the view in all-rows mode with its options and a repaint %.3f s (CPU %.3f s)\n",
                    fetchWall, fetchCpu, fetchWall / raw, viewWall, viewCpu);
        std::printf("memory: %.1f MB held for %.1f MB payload, %.0f bytes per row, ratio %.3f (target <= 1.25); "
                    "the process grew %.0f bytes per row on the first fetch\n",
                    held / 1e6, payload / 1e6, held / double(fetched), held / payload, rssPerRow);

        // 3. A later batch after No, as the data set reads it (after the last key held, in its own
        //    load), at position 1,000 and at 1,000,000: the same statement, server and transfer.
        exec(c, "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(" + std::to_string(kLarge)
                    + ", 0, '2026-01-01', '2026-12-31')");
        const auto keyAt = [&](long position) {
            return std::to_string(scalarLong(c, "SELECT sequencial_material FROM talvo_mat.conta_corrente_estoque "
                                                "WHERE codigo_almoxarifado = " + std::to_string(kLarge)
                                                    + " AND data_saldo >= '2026-01-01' ORDER BY 1 OFFSET "
                                                    + std::to_string(position - 1) + " LIMIT 1"));
        };
        const auto batchAt = [&](const std::string& key) {
            double best = 1e300;
            for (int i = 0; i < 5; ++i) {
                const double t0 = now();
                exec(c, "BEGIN");
                exec(c, "SELECT set_config('talvo.cursor_chave', '" + key + "', true)");
                exec(c, "DECLARE ccp_batch NO SCROLL CURSOR FOR SELECT * FROM (\n" + ledgerSql
                            + "\n) ccp_chave WHERE ccp_chave.\"sequencial_material\" > " + key
                            + " ORDER BY ccp_chave.\"sequencial_material\"");
                long long rows = 0, bytes = 0;
                rawFetch(c, "FETCH FORWARD 200 FROM ccp_batch", rows, bytes);
                exec(c, "COMMIT");
                best = std::min(best, now() - t0);
                if (rows != 200)
                    throw std::runtime_error("a batch returned " + std::to_string(rows) + " rows");
            }
            return best;
        };
        const double near = batchAt(keyAt(1000)), far = batchAt(keyAt(prepared - 200));
        std::printf("one batch of 200 rows after No: %.1f ms at position 1,000, %.1f ms at position %ld, ratio %.2f "
                    "(target <= 2)\n",
                    near * 1e3, far * 1e3, prepared - 200, far / near);

        // 4. A one-product month in the big warehouse.
        oneProductMonth(*screen, c, floorConn.get(), runs);

        // 5. The small warehouse beside the big one: the movements its load reads on the server
        //    against its own (a ledger reads only its warehouse's).
        const std::string smallRows = std::to_string(scalarLong(
            c, "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = " + std::to_string(kSmall)));
        exec(c, "SELECT pg_stat_force_next_flush()");
        const std::string readSql = "SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) FROM pg_stat_user_tables "
                                    "WHERE relid = 'talvo_mat.conta_corrente_estoque'::regclass";
        const long read0 = scalarLong(c, readSql);
        const LoadTimes beside = load(*screen, kSmall, true);
        exec(c, "SELECT pg_stat_force_next_flush()");
        const long read1 = scalarLong(c, readSql);
        std::printf("small warehouse beside the big one: F9 to all rows %.1f ms; movements read %ld for its %s "
                    "(preparation and rows), ratio %.2f to twice its own (target <= 1)\n",
                    beside.wall * 1e3, read1 - read0, smallRows.c_str(),
                    double(read1 - read0) / (2.0 * std::stod(smallRows)));

        screen->MainTable->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ledger_bench: %s\n", e.what());
        module::LibExit();
        return 1;
    }
    module::LibExit();
    return 0;
}
