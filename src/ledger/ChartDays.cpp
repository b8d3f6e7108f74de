/*
 * Groups a load's rows by calendar day, then answers lookups from that map without going back to
 * the rows. The date and entry columns are read whole into arrays, with null flags beside them,
 * and one pass fills a count and a lowest entry number per day. The map's date order is what lets
 * nearest find both neighbours with one search.
 */
#include "ledger/ChartDays.h"

#include "db/RowStore.h"
#include "ledger/BalanceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace ledger {

namespace {

// Day numbers of the access layer count from 30 Dec 1899.
const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();

}  // namespace

ChartDays ChartDays::of(const db::RowStore& rows)
{
    ChartDays days;
    const int cDate = columnOf(rows, "DATA_SALDO");
    const int cEntry = columnOf(rows, "SEQUENCIAL_MATERIAL");
    const int n = rows.rowCount();
    if (cDate < 0 || n == 0)
        return days;
    const auto count = std::size_t(n);
    std::vector<double> date(count), entry(count);
    std::vector<std::uint8_t> noDate(count), noEntry(count);
    rows.readNumbers(cDate, 0, n, date.data());
    rows.readNulls(cDate, 0, n, noDate.data());
    if (cEntry >= 0) {
        rows.readNumbers(cEntry, 0, n, entry.data());
        rows.readNulls(cEntry, 0, n, noEntry.data());
    } else {
        // Without the entry column each row is flagged as null there, so days are still counted
        // but have no first entry.
        std::fill(noEntry.begin(), noEntry.end(), std::uint8_t(1));
    }
    for (std::size_t r = 0; r < count; ++r) {
        // The bound on the day number also keeps the conversion to an integer below within range.
        if (noDate[r] || !std::isfinite(date[r]) || std::fabs(date[r]) > 3e6)
            continue;
        // Rounding down drops the time of day: 45000.75 belongs to day 45000. The map creates the
        // day on its first row.
        Day& day = days.m_days[kEpochJulian + qint64(std::floor(date[r]))];
        ++day.count;
        if (!noEntry[r] && (!day.firstEntry || entry[r] < *day.firstEntry))
            day.firstEntry = entry[r];
    }
    return days;
}

int ChartDays::count(const QDate& date) const
{
    const auto it = m_days.find(date.toJulianDay());
    return it == m_days.end() ? 0 : it->second.count;
}

std::optional<double> ChartDays::firstEntry(const QDate& date) const
{
    const auto it = m_days.find(date.toJulianDay());
    if (it == m_days.end())
        return std::nullopt;
    // Still empty when the day exists but none of its rows had an entry number.
    return it->second.firstEntry;
}

QDate ChartDays::nearest(const QDate& date) const
{
    if (m_days.empty() || !date.isValid())
        return {};
    const qint64 day = date.toJulianDay();
    const auto after = m_days.lower_bound(day);
    if (after == m_days.begin())
        return QDate::fromJulianDay(after->first);
    // There is a day before, since the first-day case has returned. The end test must come first,
    // because after cannot be read at the end.
    const auto before = std::prev(after);
    if (after == m_days.end() || day - before->first <= after->first - day)
        return QDate::fromJulianDay(before->first);
    return QDate::fromJulianDay(after->first);
}

}  // namespace ledger
