// The running balances computed in the module, against their definition worked out row by row:
// a movement's balance is its material's opening plus every movement of an earlier day and those
// of its own day up to it in entry order, whatever order the rows are held in.

#include "db/RowStore.h"
#include "ledger/SaldoCorrente.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Movement {
    long long seq;
    int material;    // 0: none (a null code)
    int day;         // days after 2020-01-01; -1: no date
    char operation;  // E, S or another
    long long milli;  // QUANTIDADE in thousandths
    int units;        // QUANTIDADE2
};

struct Opening {
    long long milli;
    int units;
};

const QDate kBase(2020, 1, 1);

std::string dateText(int day)
{
    return kBase.addDays(day).toString(Qt::ISODate).toStdString() + " 00:00:00";
}

std::string milliText(long long milli)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", milli < 0 ? "-" : "", std::llabs(milli) / 1000, std::llabs(milli) % 1000);
    return text;
}

// Each movement's balance by the definition, in thousandths and units (NaN-free: -1 material
// means none). Keyed by entry number.
struct Expected {
    long long milli;
    long long units;
};

std::map<long long, Expected> byDefinition(const std::vector<Movement>& moves, const std::map<int, Opening>& openings)
{
    std::map<long long, Expected> out;
    auto sign = [](char op) { return op == 'E' ? 1 : op == 'S' ? -1 : 0; };
    std::map<int, std::vector<Movement>> ofMaterial;
    for (const Movement& m : moves)
        if (m.material != 0 && m.day >= 0)
            ofMaterial[m.material].push_back(m);
    for (const Movement& m : moves) {
        if (m.material == 0 || m.day < 0)
            continue;
        Expected e{openings.at(m.material).milli, openings.at(m.material).units};
        for (const Movement& o : ofMaterial[m.material]) {
            if (o.day < m.day || (o.day == m.day && o.seq <= m.seq)) {
                e.milli += sign(o.operation) * o.milli;
                e.units += sign(o.operation) * o.units;
            }
        }
        out[m.seq] = e;
    }
    return out;
}

// Whether the rows carry each material's first and last day (MENOR_DATA_SALDO and
// MAIOR_DATA_SALDO), and rightly.
enum class Span { None, Right, TooNarrow };

// The ledger's columns, rows in the given order, each material's opening and closing on its rows
// (closing off by one unit for the material closingOff, as a narrowed load's would be).
db::RowStore ledgerRows(const std::vector<Movement>& moves, const std::map<int, Opening>& openings, int closingOff = 0,
                        Span span = Span::None)
{
    using db::FieldType;
    std::vector<db::RowStore::ColumnInfo> columns = {
        {"SEQUENCIAL_MATERIAL", FieldType::Float}, {"CODIGO_MATERIAL", FieldType::Float},
        {"DATA_SALDO", FieldType::DateTime},       {"OPERACAO", FieldType::Text},
        {"QUANTIDADE", FieldType::Float},          {"QUANTIDADE2", FieldType::Float},
        {"SALDO_ANTERIOR_UN", FieldType::Float},   {"SALDO_ANTERIOR_KG", FieldType::Float},
        {"SALDO_ATUAL_UN", FieldType::Float},      {"SALDO_ATUAL_KG", FieldType::Float}};
    if (span != Span::None) {
        columns.push_back({"MENOR_DATA_SALDO", FieldType::DateTime});
        columns.push_back({"MAIOR_DATA_SALDO", FieldType::DateTime});
    }
    db::RowStore store(std::move(columns));
    std::map<int, std::pair<int, int>> days;  // each material's first and last
    for (const Movement& m : moves) {
        if (m.material == 0 || m.day < 0)
            continue;
        auto [it, added] = days.try_emplace(m.material, m.day, m.day);
        it->second.first = std::min(it->second.first, m.day);
        it->second.second = std::max(it->second.second, m.day);
    }
    if (span == Span::TooNarrow && !days.empty())
        days.begin()->second.second = days.begin()->second.first;
    std::map<int, Expected> closing;
    for (const auto& [material, o] : openings)
        closing[material] = {o.milli, o.units};
    for (const Movement& m : moves) {
        if (m.material == 0 || m.day < 0)
            continue;
        const int s = m.operation == 'E' ? 1 : m.operation == 'S' ? -1 : 0;
        closing[m.material].milli += s * m.milli;
        closing[m.material].units += s * m.units;
    }
    auto cell = [&](const std::string& text) { store.appendCell(text.data(), int(text.size())); };
    for (const Movement& m : moves) {
        store.beginRow();
        cell(std::to_string(m.seq));
        if (m.material == 0)
            store.appendCell(nullptr, 0);
        else
            cell(std::to_string(m.material));
        if (m.day < 0)
            store.appendCell(nullptr, 0);
        else
            cell(dateText(m.day));
        cell(std::string(1, m.operation));
        cell(milliText(m.milli));
        cell(std::to_string(m.units));
        const int material = m.material == 0 ? openings.begin()->first : m.material;
        cell(std::to_string(openings.at(material).units));
        cell(milliText(openings.at(material).milli));
        cell(std::to_string(closing[material].units + (material == closingOff ? 1 : 0)));
        cell(milliText(closing[material].milli));
        if (span != Span::None) {
            const auto it = days.find(material);
            cell(dateText(it == days.end() ? 0 : it->second.first));
            cell(dateText(it == days.end() ? 0 : it->second.second));
        }
        store.endRow();
    }
    return store;
}

// Movements in entry order over `materials` materials and `days` days, one in `backdated`
// entered up to a month late, some with no date, no material or an operation that moves nothing.
std::vector<Movement> movements(int count, int materials, int days, int backdated, std::map<int, Opening>& openings)
{
    std::mt19937 random(619);
    for (int k = 1; k <= materials; ++k)
        openings[5000 + k] = {(long long)(random() % 200000) - 50000, int(random() % 100) - 20};
    std::vector<Movement> moves;
    for (int i = 0; i < count; ++i) {
        Movement m;
        m.seq = 1000 + 3 * i;
        m.material = 5000 + 1 + int(random() % unsigned(materials));
        const int onTime = int((long long)i * days / count);
        m.day = random() % unsigned(backdated) == 0 ? std::max(0, onTime - int(random() % 30)) : onTime;
        m.operation = "EESSX"[random() % 5];
        m.milli = 1 + (long long)(random() % 90000);
        m.units = int(random() % 40);
        if (i % 97 == 5)
            m.material = 0;
        if (i % 89 == 7)
            m.day = -1;
        moves.push_back(m);
    }
    return moves;
}

void expectByDefinition(const db::RowStore& rows, const std::vector<Movement>& moves,
                        const std::map<long long, Expected>& expected, const std::vector<double>& un,
                        const std::vector<double>& kg)
{
    ASSERT_EQ(un.size(), moves.size());
    ASSERT_EQ(kg.size(), moves.size());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const long long seq = (long long)rows.number(r, 0);
        const auto it = expected.find(seq);
        SCOPED_TRACE(seq);
        if (it == expected.end()) {
            EXPECT_TRUE(std::isnan(un[size_t(r)]));
            EXPECT_TRUE(std::isnan(kg[size_t(r)]));
            continue;
        }
        EXPECT_EQ(un[size_t(r)], double(it->second.units));
        EXPECT_EQ(kg[size_t(r)], double(it->second.milli * 100) / 100000.0);
    }
}

}  // namespace

// Entry order, a server's other order, a load too wide in days for the day table, each
// material's days as the load's figures give them (or too few of them), each with rows that have
// no date or no material; one calculator kept across them all, as a ledger keeps its own from
// load to load.
TEST(CalculoSaldos, EveryRowMeetsTheDefinitionInAnyOrderAndSpan)
{
    struct Case {
        const char* name;
        int count, materials, days, backdated;
        bool shuffled;
        Span span;
    };
    const Case cases[] = {
        {"entry order, one in five backdated", 1500, 7, 60, 5, false, Span::None},
        {"each material's days from the load's figures", 1500, 7, 60, 5, false, Span::Right},
        {"a material's figures narrower than its rows", 1500, 7, 60, 5, false, Span::TooNarrow},
        {"a server's order", 1500, 7, 60, 5, true, Span::Right},
        {"a single day", 300, 3, 1, 2, false, Span::None},
        {"wider than the day table (sorted instead)", 9000, 3000, 3650, 4, false, Span::None},
        {"entry order again, after the wide one", 400, 2, 20, 3, false, Span::Right},
    };
    ledger::CalculoSaldos calculo;
    std::vector<double> un, kg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Opening> openings;
        std::vector<Movement> moves = movements(c.count, c.materials, c.days, c.backdated, openings);
        if (c.shuffled)
            std::shuffle(moves.begin(), moves.end(), std::mt19937(3));
        const db::RowStore rows = ledgerRows(moves, openings, 0, c.span);
        EXPECT_TRUE(calculo.calcula(rows, ledger::ColunasSaldo::of(rows), un, kg));
        expectByDefinition(rows, moves, byDefinition(moves, openings), un, kg);
    }
}

// Rows that do not end on the closing balance they carry are not a whole load: the answer says so.
TEST(CalculoSaldos, RowsThatMissTheirClosingAreNotAWholeLoad)
{
    std::map<int, Opening> openings;
    const std::vector<Movement> moves = movements(200, 3, 10, 4, openings);
    std::vector<double> un, kg;
    const db::RowStore whole = ledgerRows(moves, openings);
    EXPECT_TRUE(ledger::calculaSaldos(whole, ledger::ColunasSaldo::of(whole), un, kg));
    const db::RowStore narrowed = ledgerRows(moves, openings, 5002);
    EXPECT_FALSE(ledger::calculaSaldos(narrowed, ledger::ColunasSaldo::of(narrowed), un, kg));
    const db::RowStore none = ledgerRows({}, openings);
    EXPECT_TRUE(ledger::calculaSaldos(none, ledger::ColunasSaldo::of(none), un, kg));
    EXPECT_TRUE(un.empty());
}
