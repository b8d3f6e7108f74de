#include "ledger/BalanceEngine.h"

#include "db/Format.h"
#include "db/RowStore.h"
#include "db/Value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>

namespace ledger {

namespace {

// Sums run in millionths of a unit, exactly: a day's balance is the same number however many
// movements make it, and it is below zero or not without rounding noise. __int128 holds any sum
// of a million rows of quantities under 10^12.
using Micro = __int128;
constexpr double kMicro = 1e6;
constexpr double kLargestQuantity = 1e12;
constexpr double kLargestDayNumber = 1e9;

double fromMicro(Micro value)
{
    return static_cast<double>(value) / kMicro;
}

// Rounds half away from zero, as llround does, without a library call: the chart converts two
// quantities of every row, and the call was most of the pass.
bool toMicro(double value, long long& out)
{
    if (!(std::fabs(value) < kLargestQuantity))  // also NaN
        return false;
    const double scaled = value * kMicro;  // below 1e18 in magnitude: fits a long long
    const auto whole = static_cast<long long>(scaled);  // truncates
    const double fraction = scaled - static_cast<double>(whole);  // exact
    out = whole + static_cast<long long>(fraction >= 0.5) - static_cast<long long>(fraction <= -0.5);
    return true;
}

bool toMicro(double value, Micro& out)
{
    long long whole = 0;
    if (!toMicro(value, whole))
        return false;
    out = whole;
    return true;
}

// The first value of a column that every row carries alike (balances, unit, product).
QVariant firstValue(const db::RowStore& rows, int col)
{
    if (col < 0)
        return {};
    for (int r = 0; r < rows.rowCount(); ++r)
        if (!rows.isNull(r, col))
            return rows.value(r, col);
    return {};
}

// A day of both measures: entries (side 0) and exits (side 1) of each. The running sums are
// 64-bit, which is what makes the pass cheap; the rare sum that would overflow moves into a
// 128-bit carry first. The carries come last, out of the cache line the pass works in.
struct DaySums {
    long long sums[2][2] = {{0, 0}, {0, 0}};  // [measure][side]
    bool moved[2] = {false, false};
    Micro carry[2][2] = {{0, 0}, {0, 0}};

    void add(int measure, int side, long long micro)
    {
        long long& sum = sums[measure][side];
        long long result;
        if (__builtin_add_overflow(sum, micro, &result)) [[unlikely]] {
            carry[measure][side] += sum;
            result = micro;
        }
        sum = result;
        moved[measure] = true;
    }
    Micro total(int measure, int side) const
    {
        return carry[measure][side] + static_cast<Micro>(sums[measure][side]);
    }
};

// The state of the one pass.
struct Accumulator {
    std::vector<DaySums> inPeriod;      // by day offset from the period's first day
    std::map<qint64, DaySums> outside;  // days without a place in inPeriod
    int skipped[2] = {0, 0};

    // Out of line: the package sends no rows outside the period, and the pass is tighter
    // without the map.
    [[gnu::noinline]] DaySums& outsideDay(qint64 julian) { return outside[julian]; }
};

void finish(BalanceChart& chart, const Accumulator& acc, int measure, qint64 firstJulian, const QVariant& opening,
            const QVariant& closing)
{
    chart.skipped = acc.skipped[measure];
    Micro balance = 0;
    if (opening.isValid() && !opening.isNull())
        toMicro(opening.toDouble(), balance);
    chart.opening = fromMicro(balance);

    // Days in date order: those before the period, the period, those after it.
    std::vector<std::pair<qint64, const DaySums*>> ordered;
    ordered.reserve(acc.outside.size() + 64);
    auto outside = acc.outside.begin();
    for (; outside != acc.outside.end() && outside->first < firstJulian; ++outside)
        if (outside->second.moved[measure])
            ordered.emplace_back(outside->first, &outside->second);
    for (size_t i = 0; i < acc.inPeriod.size(); ++i)
        if (acc.inPeriod[i].moved[measure])
            ordered.emplace_back(firstJulian + static_cast<qint64>(i), &acc.inPeriod[i]);
    for (; outside != acc.outside.end(); ++outside)
        if (outside->second.moved[measure])
            ordered.emplace_back(outside->first, &outside->second);

    if (!ordered.empty()) {
        chart.first = std::min(chart.first, QDate::fromJulianDay(ordered.front().first));
        chart.last = std::max(chart.last, QDate::fromJulianDay(ordered.back().first));
    }

    chart.days.reserve(ordered.size());
    std::vector<Micro> balances;
    balances.reserve(ordered.size());
    for (const auto& [julian, sums] : ordered) {
        const Micro entries = sums->total(measure, 0);
        const Micro exits = sums->total(measure, 1);
        balance += entries - exits;
        chart.days.push_back({QDate::fromJulianDay(julian), fromMicro(entries), fromMicro(exits),
                              fromMicro(balance)});
        balances.push_back(balance);
    }
    chart.closing = fromMicro(balance);

    Micro delivered = 0;
    const bool hasDelivered = closing.isValid() && !closing.isNull() && toMicro(closing.toDouble(), delivered);
    chart.deliveredClosing = hasDelivered ? closing.toDouble() : chart.closing;
    chart.agrees = !hasDelivered || delivered == balance;
    if (chart.agrees && hasDelivered)
        chart.closing = chart.deliveredClosing;

    // Runs of days that end below zero; between movement days the balance stands.
    Micro current = 0;
    toMicro(chart.opening, current);
    size_t next = 0;
    QDate runStart;
    for (QDate d = chart.first; d.isValid() && d <= chart.last; d = d.addDays(1)) {
        if (next < chart.days.size() && chart.days[next].date == d)
            current = balances[next++];
        if (current < 0) {
            if (!runStart.isValid())
                runStart = d;
        } else if (runStart.isValid()) {
            chart.negatives.push_back({runStart, d.addDays(-1)});
            runStart = QDate();
        }
    }
    if (runStart.isValid())
        chart.negatives.push_back({runStart, chart.last});
}

} // namespace

double BalanceChart::balanceOn(const QDate& date) const
{
    auto it = std::upper_bound(days.begin(), days.end(), date,
                               [](const QDate& d, const ChartDay& day) { return d < day.date; });
    return it == days.begin() ? opening : std::prev(it)->balance;
}

ChartDay BalanceChart::dayOn(const QDate& date) const
{
    auto it = std::lower_bound(days.begin(), days.end(), date,
                               [](const ChartDay& day, const QDate& d) { return day.date < d; });
    if (it != days.end() && it->date == date)
        return *it;
    return {date, 0, 0, balanceOn(date)};
}

BalanceCharts buildBalanceCharts(const db::RowStore& rows, const QDate& first, const QDate& last)
{
    BalanceCharts charts;
    const int n = rows.rowCount();
    const qint64 firstJulian = first.toJulianDay();
    const qint64 periodDays = first.isValid() && last.isValid() && last >= first ? first.daysTo(last) + 1 : 0;
    // Days are counted in place for any real period; one typed over centuries counts its days
    // in the map rather than hold a slot for every day.
    constexpr qint64 kDaysInPlace = 200 * 366;
    const qint64 placedDays = periodDays <= kDaysInPlace ? periodDays : 0;
    Accumulator acc;
    acc.inPeriod.resize(static_cast<size_t>(placedDays));

    const int cDate = columnOf(rows, "DATA_SALDO");
    const int cOperation = columnOf(rows, "OPERACAO");
    const int cQuantity[2] = {columnOf(rows, "QUANTIDADE"), columnOf(rows, "QUANTIDADE2")};
    const bool readable = cDate >= 0 && cOperation >= 0 && cQuantity[0] >= 0 && cQuantity[1] >= 0;

    // Day numbers of the access layer count from 30 Dec 1899.
    const qint64 epochJulian = QDate(1899, 12, 30).toJulianDay();
    constexpr int kChunk = 1024;  // one chunk of the store; more spills out of the first caches
    std::array<double, kChunk> dates;
    std::array<double, kChunk> quantities[2];
    std::array<std::string_view, kChunk> operations;
    std::array<std::uint8_t, kChunk> dateNull;
    std::array<std::uint8_t, kChunk> quantityNull[2];
    for (int start = 0; readable && start < n; start += kChunk) {
        const int count = std::min(kChunk, n - start);
        rows.readNumbers(cDate, start, count, dates.data());
        rows.readNulls(cDate, start, count, dateNull.data());
        rows.readBytes(cOperation, start, count, operations.data());
        for (int m = 0; m < 2; ++m) {
            rows.readNumbers(cQuantity[m], start, count, quantities[m].data());
            rows.readNulls(cQuantity[m], start, count, quantityNull[m].data());
        }
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<size_t>(i);
            const std::string_view op = operations[at];
            const bool entry = op.size() == 1 && op[0] == 'E';
            const bool exit = op.size() == 1 && op[0] == 'S';
            const double date = dates[at];
            // Refuses NaN and infinities; any real date is far inside.
            if (dateNull[at] || !(entry || exit) || !(std::fabs(date) < kLargestDayNumber)) {
                ++acc.skipped[0];
                ++acc.skipped[1];
                continue;
            }
            long long q[2] = {0, 0};
            bool placed[2];
            for (int m = 0; m < 2; ++m) {
                placed[m] = !quantityNull[m][at] && toMicro(quantities[m][at], q[m]);
                acc.skipped[m] += !placed[m];
            }
            if (!placed[0] && !placed[1])
                continue;
            qint64 julian = static_cast<qint64>(date);  // truncates; floor for days before 1899
            julian += epochJulian - static_cast<qint64>(static_cast<double>(julian) > date);
            const qint64 offset = julian - firstJulian;
            DaySums& day = offset >= 0 && offset < placedDays ? acc.inPeriod[static_cast<size_t>(offset)]
                                                              : acc.outsideDay(julian);
            const int side = exit ? 1 : 0;
            for (int m = 0; m < 2; ++m)
                if (placed[m])
                    day.add(m, side, q[m]);
        }
    }
    if (!readable)
        acc.skipped[0] = acc.skipped[1] = n;

    const char* const opening[2] = {"SALDO_ANTERIOR_KG", "SALDO_ANTERIOR_UN"};
    const char* const closing[2] = {"SALDO_ATUAL_KG", "SALDO_ATUAL_UN"};
    BalanceChart* out[2] = {&charts.quantity, &charts.units};
    for (int m = 0; m < 2; ++m) {
        BalanceChart& chart = *out[m];
        chart.first = first;
        chart.last = last;
        chart.rows = n;
        chart.unit = firstValue(rows, columnOf(rows, "CODIGO_UNIDADE_MEDIDA")).toString();
        const QVariant code = firstValue(rows, columnOf(rows, "CODIGO_PRODUTO"));
        chart.productCode = code.isNull() ? QString() : db::floatToText(code.toDouble());
        chart.productName = firstValue(rows, columnOf(rows, "DESCRICAO_PRODUTO")).toString();
        finish(chart, acc, m, firstJulian, firstValue(rows, columnOf(rows, opening[m])),
               firstValue(rows, columnOf(rows, closing[m])));
    }
    return charts;
}

int columnOf(const db::RowStore& rows, const char* name)
{
    const QString wanted = QString::fromLatin1(name);
    for (int c = 0; c < rows.columnCount(); ++c)
        if (rows.column(c).name.compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace ledger
