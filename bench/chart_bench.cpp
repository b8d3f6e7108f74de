// Balance chart benchmark: opening the chart of a product with 1,000,000 movements from rows
// already fetched, against one plain pass over the same rows (the date, both quantities and the
// operation of every row read and summed). Prints the ratio of the design's target; asserts
// nothing. Also each movement's running balance over a 1,000,000-movement warehouse ledger,
// against one plain pass over the columns it reads.
//
//   chart_bench [conninfo]
// CCP_BENCH_FILTER=WORD runs only the lines whose name holds WORD ("chart", "running balances").
// With CCP_SHOT_DIR set and a database holding the reference ERP database with its demo data
// (as scripts/bench loads it), also saves pictures of the chart at 1024x768 for a demo product
// whose balance goes below zero and one whose balance does not.

#include "db/RowStore.h"
#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/SaldoCorrente.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "ledger/TF_GraficoSaldoProduto.h"
#include "module/Module.h"
#include "ui/Guard.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <libpq-fe.h>

#include "BenchDb.h"
#include "RawFetch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using bench::Conn;
using bench::exec;
using bench::now;
using bench::Result;

constexpr int kRows = 1000000;
const QDate kFirst(2026, 1, 1);
const QDate kLast(2026, 12, 31);

// The columns the chart reads, filled as the access layer fills them from the server's text.
db::RowStore movements(long long& closingMilli)
{
    using db::FieldType;
    db::RowStore store({{"DATA_SALDO", FieldType::DateTime},
                        {"QUANTIDADE", FieldType::Float},
                        {"QUANTIDADE2", FieldType::Float},
                        {"OPERACAO", FieldType::Text},
                        {"CODIGO_UNIDADE_MEDIDA", FieldType::Text},
                        {"CODIGO_PRODUTO", FieldType::Float},
                        {"DESCRICAO_PRODUTO", FieldType::Text},
                        {"SALDO_ANTERIOR_UN", FieldType::Float},
                        {"SALDO_ANTERIOR_KG", FieldType::Float},
                        {"SALDO_ATUAL_UN", FieldType::Float},
                        {"SALDO_ATUAL_KG", FieldType::Float}});
    std::mt19937 random(6238);
    const int days = int(kFirst.daysTo(kLast)) + 1;
    // The balances every row carries: worked out first, in thousandths.
    std::vector<int> dayOf(kRows), milli(kRows), units(kRows);
    std::vector<char> entry(kRows);
    long long kg = 5000000;
    long long un = 500;
    for (int i = 0; i < kRows; ++i) {
        dayOf[i] = int(random() % unsigned(days));
        milli[i] = 1 + int(random() % 500000);
        units[i] = int(random() % 50);
        entry[i] = random() % 100 < 50;
        kg += entry[i] ? milli[i] : -milli[i];
        un += entry[i] ? units[i] : -units[i];
    }
    closingMilli = kg;
    const std::string opening = "5000", openingUn = "500";
    const std::string closing = std::to_string(double(kg) / 1000), closingUn = std::to_string(un);
    char text[64];
    for (int i = 0; i < kRows; ++i) {
        store.beginRow();
        const std::string date = kFirst.addDays(dayOf[i]).toString(Qt::ISODate).toStdString() + " 10:00:00";
        store.appendCell(date.data(), int(date.size()));
        int n = std::snprintf(text, sizeof text, "%d.%03d", milli[i] / 1000, milli[i] % 1000);
        store.appendCell(text, n);
        n = std::snprintf(text, sizeof text, "%d", units[i]);
        store.appendCell(text, n);
        store.appendCell(entry[i] ? "E" : "S", 1);
        store.appendCell("KG", 2);
        store.appendCell("10010", 5);
        store.appendCell("Picanha Bovina Resfriada", 24);
        store.appendCell(openingUn.data(), int(openingUn.size()));
        store.appendCell(opening.data(), int(opening.size()));
        store.appendCell(closingUn.data(), int(closingUn.size()));
        store.appendCell(closing.data(), int(closing.size()));
        store.endRow();
    }
    return store;
}

// One plain pass: the same four columns read in the same chunks, summed by operation.
double plainPass(const db::RowStore& rows)
{
    constexpr int kChunk = 4096;
    std::array<double, kChunk> dates, quantities, units;
    std::array<std::string_view, kChunk> operations;
    std::array<std::uint8_t, kChunk> nulls;
    double in = 0, out = 0, unitsIn = 0, lastDay = 0;
    for (int start = 0; start < rows.rowCount(); start += kChunk) {
        const int count = std::min(kChunk, rows.rowCount() - start);
        rows.readNumbers(0, start, count, dates.data());
        rows.readNulls(0, start, count, nulls.data());
        rows.readNumbers(1, start, count, quantities.data());
        rows.readNumbers(2, start, count, units.data());
        rows.readBytes(3, start, count, operations.data());
        for (int i = 0; i < count; ++i) {
            if (nulls[size_t(i)])
                continue;
            lastDay = std::max(lastDay, dates[size_t(i)]);
            if (operations[size_t(i)] == "E") {
                in += quantities[size_t(i)];
                unitsIn += units[size_t(i)];
            } else {
                out += quantities[size_t(i)];
            }
        }
    }
    return in - out + unitsIn + lastDay;
}

template <typename F>
double best(int runs, F&& f)
{
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = now();
        f();
        fastest = std::min(fastest, now() - t0);
    }
    return fastest;
}

bool wanted(const char* line)
{
    const QString filter = qEnvironmentVariable("CCP_BENCH_FILTER");
    return filter.isEmpty() || QString::fromLatin1(line).contains(filter, Qt::CaseInsensitive);
}

// A warehouse's ledger in entry order: 300 materials, dates going forward with one movement in
// twenty backdated by up to a month, each row with its material's opening and closing balances.
db::RowStore warehouseLedger()
{
    using db::FieldType;
    db::RowStore store({{"SEQUENCIAL_MATERIAL", FieldType::Float},
                        {"CODIGO_MATERIAL", FieldType::Float},
                        {"DATA_SALDO", FieldType::DateTime},
                        {"OPERACAO", FieldType::Text},
                        {"QUANTIDADE", FieldType::Float},
                        {"QUANTIDADE2", FieldType::Float},
                        {"SALDO_ANTERIOR_UN", FieldType::Float},
                        {"SALDO_ANTERIOR_KG", FieldType::Float},
                        {"SALDO_ATUAL_UN", FieldType::Float},
                        {"SALDO_ATUAL_KG", FieldType::Float},
                        {"MENOR_DATA_SALDO", FieldType::DateTime},
                        {"MAIOR_DATA_SALDO", FieldType::DateTime}});
    constexpr int kMaterials = 300;
    std::mt19937 random(19);
    const int days = int(kFirst.daysTo(kLast)) + 1;
    std::vector<int> material(kRows), day(kRows), milli(kRows), units(kRows);
    std::vector<char> entry(kRows);
    std::vector<long long> kg(kMaterials, 1000000), un(kMaterials, 100);
    for (int i = 0; i < kRows; ++i) {
        material[i] = int(random() % kMaterials);
        const int onTime = int((long long)i * days / kRows);
        day[i] = random() % 20 == 0 ? std::max(0, onTime - int(random() % 30)) : onTime;
        milli[i] = 1 + int(random() % 500000);
        units[i] = int(random() % 50);
        entry[i] = random() % 100 < 50;
        kg[size_t(material[i])] += entry[i] ? milli[i] : -milli[i];
        un[size_t(material[i])] += entry[i] ? units[i] : -units[i];
    }
    // each material's first and last day, as the load gives them on its rows
    std::vector<int> firstDay(kMaterials, days), lastDay(kMaterials, -1);
    for (int i = 0; i < kRows; ++i) {
        firstDay[size_t(material[i])] = std::min(firstDay[size_t(material[i])], day[i]);
        lastDay[size_t(material[i])] = std::max(lastDay[size_t(material[i])], day[i]);
    }
    char text[64];
    std::vector<std::string> dates(static_cast<size_t>(days));
    for (int d = 0; d < days; ++d)
        dates[size_t(d)] = kFirst.addDays(d).toString(Qt::ISODate).toStdString() + " 00:00:00";
    for (int i = 0; i < kRows; ++i) {
        const size_t m = size_t(material[i]);
        store.beginRow();
        int n = std::snprintf(text, sizeof text, "%d", 100001 + i);
        store.appendCell(text, n);
        n = std::snprintf(text, sizeof text, "%d", 5000 + material[i]);
        store.appendCell(text, n);
        store.appendCell(dates[size_t(day[i])].data(), int(dates[size_t(day[i])].size()));
        store.appendCell(entry[i] ? "E" : "S", 1);
        n = std::snprintf(text, sizeof text, "%d.%03d", milli[i] / 1000, milli[i] % 1000);
        store.appendCell(text, n);
        n = std::snprintf(text, sizeof text, "%d", units[i]);
        store.appendCell(text, n);
        store.appendCell("100", 3);
        store.appendCell("1000", 4);
        n = std::snprintf(text, sizeof text, "%lld", un[m]);
        store.appendCell(text, n);
        n = std::snprintf(text, sizeof text, "%s%lld.%03lld", kg[m] < 0 ? "-" : "", std::llabs(kg[m]) / 1000,
                          std::llabs(kg[m]) % 1000);
        store.appendCell(text, n);
        store.appendCell(dates[size_t(firstDay[m])].data(), int(dates[size_t(firstDay[m])].size()));
        store.appendCell(dates[size_t(lastDay[m])].data(), int(dates[size_t(lastDay[m])].size()));
        store.endRow();
    }
    return store;
}

// One plain pass over what the balances read: entry number, material, date, operation, both
// quantities and both openings, in the same chunks, summed by operation.
double balancePlainPass(const db::RowStore& rows)
{
    constexpr int kChunk = 4096;
    std::array<double, kChunk> seq, material, dates, quantities, units, openUn, openKg;
    std::array<std::string_view, kChunk> operations;
    double sum = 0;
    for (int start = 0; start < rows.rowCount(); start += kChunk) {
        const int count = std::min(kChunk, rows.rowCount() - start);
        rows.readNumbers(0, start, count, seq.data());
        rows.readNumbers(1, start, count, material.data());
        rows.readNumbers(2, start, count, dates.data());
        rows.readBytes(3, start, count, operations.data());
        rows.readNumbers(4, start, count, quantities.data());
        rows.readNumbers(5, start, count, units.data());
        rows.readNumbers(6, start, count, openUn.data());
        rows.readNumbers(7, start, count, openKg.data());
        for (int i = 0; i < count; ++i) {
            const double sign = operations[size_t(i)] == "E" ? 1 : -1;
            sum += sign * (quantities[size_t(i)] + units[size_t(i)]) + openUn[size_t(i)] + openKg[size_t(i)]
                   + material[size_t(i)] + dates[size_t(i)] + seq[size_t(i)];
        }
    }
    return sum;
}

void runningBalances()
{
    const db::RowStore rows = warehouseLedger();
    const ledger::ColunasSaldo columns = ledger::ColunasSaldo::of(rows);
    volatile double sink = 0;
    // The calculation and its output kept from run to run, as the ledger keeps them from load to load.
    ledger::CalculoSaldos calculo;
    std::vector<double> un, kg;
    double plain = 1e300, balances = 1e300;
    bool whole = true;
    for (int i = 0; i < 21; ++i) {
        plain = std::min(plain, best(1, [&] { sink = sink + balancePlainPass(rows); }));
        balances = std::min(balances, best(1, [&] { whole = calculo.calcula(rows, columns, un, kg) && whole; }));
    }
    if (!whole)
        throw std::runtime_error("the running balances do not end on the closing balances");
    std::printf("running balances of %d movements (300 materials, one in twenty backdated): one plain pass %.1f ms; "
                "the balances %.1f ms, ratio %.2f (target <= 2)\n",
                kRows, plain * 1e3, balances * 1e3, balances / plain);
}

// Pictures of the chart on the demo data: a product of 2026 whose balance goes below zero on
// some day, and one whose balance never does.
void demoPictures(const std::string& conninfo, const QString& dir)
{
    Conn host(PQconnectdb(conninfo.c_str()));
    if (PQstatus(host.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(host.get()));
    PGconn* c = host.get();
    // Lowest end-of-day balance of each product and warehouse over 2026, in KG.
    const Result r = exec(c, R"SQL(
        WITH d AS (
            SELECT codigo_almoxarifado a, codigo_material m, data_saldo::date dia,
                   sum(CASE WHEN operacao = 'E' THEN quantidade ELSE -quantidade END) q
              FROM talvo_mat.conta_corrente_estoque
             WHERE data_saldo < '2027-01-01' AND codigo_almoxarifado < 20
             GROUP BY 1, 2, 3),
        s AS (SELECT a, m, dia, sum(q) OVER (PARTITION BY a, m ORDER BY dia) saldo FROM d),
        p AS (SELECT a, m, min(saldo) FILTER (WHERE dia >= '2026-01-01') menor, count(*) dias
                FROM s GROUP BY a, m)
        SELECT p.a, min(pr.codigo_produto), p.menor FROM p JOIN talvo_ven.produto pr ON pr.codigo_material = p.m
         WHERE p.dias > 50 AND p.menor IS NOT NULL GROUP BY p.a, p.m, p.menor ORDER BY p.menor)SQL");
    const int n = PQntuples(r.get());
    if (n == 0)
        throw std::runtime_error("no demo movements in 2026");
    struct Pick {
        int warehouse;
        int product;
        double lowest;
        const char* file;
    };
    std::vector<Pick> picks;
    if (std::atof(PQgetvalue(r.get(), 0, 2)) < 0)
        picks.push_back({std::atoi(PQgetvalue(r.get(), 0, 0)), std::atoi(PQgetvalue(r.get(), 0, 1)),
                         std::atof(PQgetvalue(r.get(), 0, 2)), "chart-negative.png"});
    else
        std::printf("demo pictures: no demo product goes below zero in 2026\n");
    const int last = n - 1;
    picks.push_back({std::atoi(PQgetvalue(r.get(), last, 0)), std::atoi(PQgetvalue(r.get(), last, 1)),
                     std::atof(PQgetvalue(r.get(), last, 2)), "chart-positive.png"});

    exec(c, "CALL talvo.set_nls_parameters()");
    exec(c, "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
    module::LibInit();
    module::DBSync(c);
    {
        const ui::ScopedResponder answer([](const ui::MessageRequest&) { return ui::Button::No; });
        const auto screen = std::make_unique<TF_Conta_Corrente_Produto>(nullptr, nullptr);  // no lookup is asked for
        screen->show();
        ui::processEvents();
        QDir().mkpath(dir);
        for (const Pick& p : picks) {
            screen->Edit1->setText(QString::number(p.product));
            screen->Edit1Exit();
            screen->EdAlmoxarifado->setValue(p.warehouse);
            screen->DateEdit1->setDate(kFirst);
            screen->DateEdit2->setDate(kLast);
            screen->b_executaClick();
            screen->B_GraficoClick();
            TF_GraficoSaldoProduto* chart = screen->F_GraficoSaldoProduto;
            if (!chart)
                throw std::runtime_error("the chart did not open");
            chart->resize(1024, 768);
            ui::processEvents();
            const QString path = dir + QLatin1Char('/') + QString::fromLatin1(p.file);
            chart->grab().save(path);
            std::printf("demo picture: warehouse %d, product %d, lowest balance %.3f: %s (%s)\n", p.warehouse,
                        p.product, p.lowest, qPrintable(path), qPrintable(chart->lblResumo->text()));
        }
    }
    module::LibExit();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::setExceptionHandler([](QObject*, const std::exception& e) {
        std::fprintf(stderr, "chart_bench: a handler failed: %s\n", e.what());
    });
    try {
        if (wanted("running balances"))
            runningBalances();
        if (!wanted("chart"))
            return 0;
        long long closingMilli = 0;
        const db::RowStore rows = movements(closingMilli);
        ledger::LedgerLoad load;
        load.valid = load.product = true;
        load.productCode = QStringLiteral("10010");
        load.first = kFirst;
        load.last = kLast;

        // The two passes alternate, so that both meet the machine in the same state; the fastest
        // run of each is kept.
        volatile double sink = 0;
        ledger::BalanceCharts charts;
        double plain = 1e300;
        double aggregate = 1e300;
        for (int i = 0; i < 41; ++i) {
            plain = std::min(plain, best(1, [&] { sink = sink + plainPass(rows); }));
            aggregate = std::min(aggregate, best(1, [&] { charts = ledger::buildBalanceCharts(rows, kFirst, kLast); }));
        }
        if (!charts.quantity.agrees || std::llround(charts.quantity.closing * 1000) != closingMilli)
            throw std::runtime_error("the chart does not end on the closing balance");
        // The window as the ledger opens it: aggregation, series, axes and the first paint.
        double window = 1e300;
        double atualiza = 1e300;
        for (int i = 0; i < 3; ++i) {
            const double t0 = now();
            auto chart = std::make_unique<TF_GraficoSaldoProduto>();
            chart->resize(1024, 768);
            const double t1 = now();
            chart->refresh(rows, load);
            const double t2 = now();
            chart->show();
            chart->grab();
            const double t3 = now();
            window = std::min(window, t3 - t0);
            atualiza = std::min(atualiza, t2 - t1);
        }
        std::printf("chart of %d movements over %lld days: one plain pass %.1f ms; the day-by-day aggregation "
                    "%.1f ms, ratio %.2f (target <= 2); drawing it into an open window %.1f ms; opening the "
                    "window (creation, drawing, first paint) %.1f ms (target well under a second)\n",
                    kRows, kFirst.daysTo(kLast) + 1, plain * 1e3, aggregate * 1e3, aggregate / plain, atualiza * 1e3,
                    window * 1e3);

        const QString shots = qEnvironmentVariable("CCP_SHOT_DIR");
        if (!shots.isEmpty())
            demoPictures(argc > 1 ? argv[1] : "", shots);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chart_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
