/*
 * Converts values between Qt variants and the text PostgreSQL takes as parameters, and runs
 * translated statements with them. bindParam and bindField pair a type number with text, which
 * stays unset for a null. The callback from paramBinder converts the value of each named bind and
 * lets typeByColumn relax its type; runTranslation calls its callback just before executing a
 * statement. On the field side, typeOf picks a field type for a result column and normalize brings
 * a value into such a type.
 */
#include "db/QueryBinding.h"

#include "db/DatabaseError.h"
#include "db/Format.h"
#include "db/Value.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace db::binding {

namespace {

std::string floatText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 0.1 gives "0.1", 100000 gives "1e+05".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string timestampText(const QDateTime& dt)
{
    // No offset is written, so the clock time held in dt goes out as it stands, whatever its time
    // zone.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

std::string hexBytea(const QByteArray& bytes)
{
    return "\\x" + bytes.toHex().toStdString();
}

}  // namespace

pg::BindValue bindParam(const Param& p)
{
    pg::BindValue v;
    switch (p.type()) {
    case ParamType::Float:
        v.type = pg::kNumericOid;
        break;
    case ParamType::Date:
        v.type = pg::kTimestampOid;
        break;
    case ParamType::Text:
    case ParamType::Unknown:
        v.type = pg::kUnknownOid;
        break;
    }
    // The type is already set, so a null leaves here typed but without text.
    if (p.isNull())
        return v;
    switch (p.type()) {
    case ParamType::Float:
        v.text = floatText(p.value().toDouble());
        break;
    case ParamType::Date:
        // A bare date has no time, so it is sent as the first moment of that day, normally
        // midnight.
        v.text = timestampText(p.value().metaType().id() == QMetaType::QDate ? p.value().toDate().startOfDay()
                                                                              : p.value().toDateTime());
        break;
    case ParamType::Text:
    case ParamType::Unknown:
        v.text = utf8(p.value().toString());
        break;
    }
    return v;
}

pg::BindValue bindField(FieldType type, const QVariant& value)
{
    pg::BindValue v;
    switch (type) {
    case FieldType::Float: v.type = pg::kNumericOid; break;
    case FieldType::DateTime: v.type = pg::kTimestampOid; break;
    case FieldType::Text: v.type = pg::kUnknownOid; break;
    case FieldType::Blob: v.type = pg::kByteaOid; break;
    }
    if (!value.isValid() || value.isNull())
        return v;
    switch (type) {
    case FieldType::Float: v.text = floatText(value.toDouble()); break;
    case FieldType::DateTime: v.text = timestampText(value.toDateTime()); break;
    case FieldType::Text: v.text = utf8(value.toString()); break;
    case FieldType::Blob: v.text = hexBytea(value.toByteArray()); break;
    }
    return v;
}

FieldType typeOf(Oid oid)
{
    switch (oid) {
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700:  // int8 int2 int4 oid float4 float8 numeric
        return FieldType::Float;
    case 1082: case 1114: case 1184:  // date timestamp timestamptz
        return FieldType::DateTime;
    case 17:  // bytea
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

pg::Result runTranslation(PGconn* conn, const oracle::Translation& t, const Binder& bind, pg::AtomicScope* outer)
{
    int statements = 0;
    bool hasCommit = false;
    for (const oracle::PgStatement& s : t.statements)
        s.isCommit ? (hasCommit = true) : ++statements;
    std::optional<pg::AtomicScope> own;
    pg::AtomicScope* scope = outer;
    // Without a caller's scope, one is opened for a commit marker (the loop calls commitAll
    // through this pointer), for two or more statements, or inside a running transaction. A single
    // plain statement outside a transaction runs without one.
    if (!scope && (hasCommit || statements > 1 || PQtransactionStatus(conn) == PQTRANS_INTRANS)) {
        own.emplace(conn);
        scope = &*own;
    }
    pg::Result last;
    for (std::size_t i = 0; i < t.statements.size(); ++i) {
        const oracle::PgStatement& s = t.statements[i];
        if (s.isCommit) {
            // For statement, commit, statement this is true at the marker; for statement, commit
            // it is false. With an outer scope it is true in both, as that scope outlives this
            // call.
            const bool more = outer || std::any_of(t.statements.begin() + std::ptrdiff_t(i) + 1, t.statements.end(),
                                                   [](const oracle::PgStatement& n) { return !n.isCommit; });
            scope->commitAll(more);
            continue;
        }
        std::vector<pg::BindValue> values = bind(s);
        // The translation's own values come after the binds: with two binds and one value, the
        // value is the third parameter.
        for (const std::string& v : s.values)
            values.push_back({pg::kUnknownOid, v});
        last = pg::exec(conn, s.text, values);
    }
    // An exception skips this, so finish runs only after every statement has succeeded. An outer
    // scope is left to the caller.
    if (own)
        own->finish();
    return last;
}

oracle::Translation translateLines(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return oracle::translate(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

Binder paramBinder(Params& params)
{
    // params is captured by reference, so it must outlive the returned Binder; values are read at
    // each call.
    return [&params](const oracle::PgStatement& s) {
        std::vector<pg::BindValue> values;
        values.reserve(s.binds.size());
        for (const std::string& name : s.binds)
            values.push_back(bindParam(params.byName(QString::fromStdString(name))));
        typeByColumn(s, values);
        return values;
    };
}

void typeByColumn(const oracle::PgStatement& s, std::vector<pg::BindValue>& values)
{
    // Up to 18 digits always fits a bigint column.
    const auto wholeNumber = [](const std::string& text) {
        // The sign is not counted: "-42" has two digits and passes. Empty text and "-" have none
        // and fail, as "1.5" does at the dot.
        const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
        return digits > 0 && digits <= 18
               && std::all_of(text.end() - std::ptrdiff_t(digits), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (std::size_t i = 0; i < values.size() && i < s.equalsColumn.size(); ++i) {
        pg::BindValue& v = values[i];
        // Only a numeric bind that has text can change: 42 goes untyped, while 1.5 and a null stay
        // numeric.
        if (s.equalsColumn[i] && v.type == pg::kNumericOid && v.text && wholeNumber(*v.text))
            v.type = pg::kUnknownOid;
    }
}

QVariant normalize(FieldType type, const QVariant& v, const QString& fieldName)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    const int t = v.metaType().id();
    const bool isText = t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
    switch (type) {
    case FieldType::Float: {
        if (t == QMetaType::QDateTime)
            return toDays(v.toDateTime());
        if (t == QMetaType::QDate)
            return toDays(v.toDate().startOfDay());
        if (isText) {
            // Blank text means no value here, not zero and not an error.
            if (v.toString().trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            const double d = textToFloat(v.toString(), &ok);
            if (!ok)
                throw DatabaseError("'" + v.toString().toStdString() + "' is not a valid floating point value");
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw DatabaseError("Field '" + fieldName.toStdString() + "': not a number");
        return d;
    }
    case FieldType::DateTime: {
        if (t == QMetaType::QDateTime)
            return v;
        if (t == QMetaType::QDate)
            return v.toDate().startOfDay();
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            // ISO text is tried first; what it rejects goes to textToDate, which supplies a day
            // without a time.
            QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
            if (!dt.isValid()) {
                const QDate date = textToDate(s);
                if (date.isValid())
                    dt = date.startOfDay();
            }
            if (!dt.isValid())
                throw DatabaseError("'" + s.toStdString() + "' is not a valid date");
            return dt;
        }
        bool ok = false;
        // A number is read as a count of days, the form toDays gives in the Float case.
        const double d = v.toDouble(&ok);
        if (!ok)
            throw DatabaseError("Field '" + fieldName.toStdString() + "': not a date");
        return fromDays(d);
    }
    case FieldType::Text:
        if (t == QMetaType::Double || t == QMetaType::Float)
            return floatToText(v.toDouble());
        if (t == QMetaType::QDateTime)
            return dateTimeToText(v.toDateTime());
        return v.toString();
    case FieldType::Blob:
        if (t == QMetaType::QString)
            return v.toString().toUtf8();
        return v.toByteArray();
    }
    // Each case above returns or throws, so only a type outside the listed ones gets here.
    return QVariant();
}


}  // namespace db::binding
