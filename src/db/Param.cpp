/*
 * Gives bind parameters their values and keeps the list of them in step with the statement. A
 * variant is sorted into one of the parameter types and stored through the typed setters, while a
 * change of statement moves the parameters that are still named into a new list and drops the
 * others.
 */
#include "db/Param.h"

#include "db/DatabaseError.h"

#include <QDate>
#include <QDateTime>

namespace db {

void Param::setValue(const QVariant& v)
{
    const int type = v.metaType().id();
    ParamType kind = ParamType::Unknown;
    switch (type) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        kind = ParamType::Float;
        break;
    case QMetaType::QString: case QMetaType::QByteArray: case QMetaType::QChar:
        kind = ParamType::Text;
        break;
    case QMetaType::QDateTime: case QMetaType::QDate:
        kind = ParamType::Date;
        break;
    default:
        break;
    }
    // The kind is settled first, so a null QString becomes a null of type Text. A null of an
    // unlisted type is accepted as Unknown and does not reach the throw below.
    if (!v.isValid() || v.isNull()) {
        setNull(kind);
        return;
    }
    switch (kind) {
    case ParamType::Float:
        // Whole numbers are held as double, exact up to 2^53; true becomes 1.
        setAsFloat(v.toDouble());
        break;
    case ParamType::Text:
        setAsString(v.toString());
        break;
    case ParamType::Date:
        // A date without a time becomes the first moment of that day in local time.
        setAsDate(type == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime());
        break;
    case ParamType::Unknown:
        throw DatabaseError("Parameter '" + m_name.toStdString() + "': unsupported value type "
                            + std::string(v.typeName() ? v.typeName() : "?"));
    }
}

Param* Params::find(const QString& name)
{
    for (Param& p : m_items)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Params::byName(const QString& name)
{
    if (Param* p = find(name))
        return *p;
    throw DatabaseError("Parameter '" + name.toStdString() + "' not found");
}

void Params::rebuild(const std::vector<std::string>& names)
{
    std::vector<Param> items;
    items.reserve(names.size());
    for (const std::string& n : names) {
        const QString name = QString::fromStdString(n);
        if (Param* old = find(name)) {
            // The old parameter moves over whole, so it keeps its earlier spelling when the new
            // name differs only in case.
            items.push_back(std::move(*old));
        } else {
            items.emplace_back(name);
        }
    }
    // Pointers and references obtained from the list before this point are no longer valid.
    m_items = std::move(items);
}

} // namespace db
