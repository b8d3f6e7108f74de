#pragma once

#include <QDateTime>
#include <QVariant>

// Values that cross the access layer. A value is a QVariant holding nothing (Null), a double,
// a QString, a QDateTime or a QByteArray (blob). Date-times are also handled as a count of days
// since 30 Dec 1899 with the time of day as the fraction (0.125 day is 3 hours).
namespace db {

enum class FieldType { Float, Text, DateTime, Blob };

double toDays(const QDateTime& dateTime);
// Invalid for a count that is not finite or lies beyond the calendar.
QDateTime fromDays(double days);

} // namespace db
