/*
 * Converts the current row's value of one column into the type a caller asks for. The readers
 * follow one path: fetch the value through the query, answer null with an empty result, then
 * switch on the column type. Text conversions rely on the shared number and date routines, so they
 * follow the current locale and short date pattern. A Field stores only the query pointer and a
 * column index, so it must not outlive its query.
 */
#include "db/Field.h"

#include "db/DatabaseError.h"
#include "db/Format.h"
#include "db/Query.h"

#include <cmath>

namespace db {

namespace {

// Blank text counts as 0, like null; other text that does not parse throws, so a bad value is not
// mistaken for zero.
double textToNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = textToFloat(t, &ok);
    if (!ok)
        throw DatabaseError("'" + t.toStdString() + "' is not a valid floating point value");
    return v;
}

} // namespace

QString Field::name() const
{
    return m_query->rows().column(m_index).name;
}

FieldType Field::type() const
{
    return m_query->rows().column(m_index).type;
}

QString Field::displayFormat() const
{
    return m_query->displayFormat(m_index);
}

void Field::setDisplayFormat(const QString& pattern)
{
    m_query->setDisplayFormat(m_index, pattern);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

// Dates become a day count through toDays, and text is parsed. A blob leaves the switch and
// reaches the throw at the end.
double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    switch (type()) {
    case FieldType::Float:
        return v.toDouble();
    case FieldType::DateTime:
        return toDays(v.toDateTime());
    case FieldType::Text:
        return textToNumber(v.toString());
    case FieldType::Blob:
        break;
    }
    throw DatabaseError("Field '" + name().toStdString() + "' cannot be read as a number");
}

// Goes through asFloat(), so text and dates are accepted too and null gives 0. Ties go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked before the cast, because casting a
// double that does not fit is undefined.
qint64 Field::asInteger() const
{
    // rounds half to even, as the platform's Round does
    const double v = std::nearbyint(asFloat());
    // 2^63 is the first double past the 64-bit range; NaN fails both comparisons.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        throw DatabaseError("Field '" + name().toStdString() + "': " + asString().toStdString()
                            + " is not a valid integer value");
    return qint64(v);
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::Float:
        return floatToText(v.toDouble());
    case FieldType::DateTime:
        return dateTimeToText(v.toDateTime());
    case FieldType::Text:
        return v.toString();
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    }
    return {};
}

// Null and blank text give an invalid QDateTime without an error, while a value that is present
// but unusable throws. Callers can therefore read an invalid result as "no date".
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::DateTime:
    case FieldType::Float: {
        // A stored infinity or a number of days past the calendar reads as no date at all.
        const QDateTime dt = type() == FieldType::DateTime ? v.toDateTime() : fromDays(v.toDouble());
        if (!dt.isValid())
            throw DatabaseError("Field '" + name().toStdString() + "' holds a date outside the calendar");
        return dt;
    }
    case FieldType::Text: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        // ISO text such as "2025-03-04" is tried first; anything else is read by the short date
        // pattern and becomes the start of that day.
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = textToDate(s).startOfDay();
        if (!dt.isValid())
            throw DatabaseError("'" + s.toStdString() + "' is not a valid date");
        return dt;
    }
    case FieldType::Blob:
        break;
    }
    throw DatabaseError("Field '" + name().toStdString() + "' cannot be read as a date");
}

// Columns that are not blobs return their asString() text as UTF-8, so numbers and dates arrive in
// locale form.
QByteArray Field::asBlob() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    if (type() == FieldType::Blob)
        return v.toByteArray();
    return asString().toUtf8();
}

// The display format is a number pattern for Float and a Qt date pattern for DateTime. Text
// ignores it, and a blob shows a fixed placeholder instead of its bytes.
QString Field::displayText() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::Float:
        return formatFloat(displayFormat(), v.toDouble());
    case FieldType::DateTime: {
        const QString pattern = displayFormat();
        return pattern.isEmpty() ? dateTimeToText(v.toDateTime()) : v.toDateTime().toString(pattern);
    }
    case FieldType::Text:
        return v.toString();
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return {};
}

} // namespace db
