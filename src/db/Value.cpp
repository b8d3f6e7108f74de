#include "db/Value.h"

#include <cmath>

namespace db {

namespace {
// Day 0 of the day count: 30 Dec 1899.
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr double kMsecsPerDay = 86400000.0;
// Far beyond any calendar a user meets, yet a day count every integer type holds.
constexpr double kMaxDays = 1e11;
}

// Before the epoch the whole part counts days back while the fraction still adds the time of day
// forward (-1.25 is 29 Dec 1899 06:00), as the platform's date-time encoding does.
double toDays(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const double day = double(dateTime.date().toJulianDay() - kEpochJulianDay);
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsecsPerDay;
    return day < 0 ? day - fraction : day + fraction;
}

QDateTime fromDays(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > kMaxDays)
        return {};
    double whole = std::trunc(days);
    qint64 msecs = std::llround(std::fabs(days - whole) * kMsecsPerDay);
    if (msecs >= qint64(kMsecsPerDay)) {  // rounding reached the next day
        msecs -= qint64(kMsecsPerDay);
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace db
