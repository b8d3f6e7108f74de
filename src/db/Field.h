#pragma once

#include "db/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

class Query;

// A field of a query's current row. A light handle: it reads and writes through its query.
class Field {
public:
    Field(Query* query, int index) : m_query(query), m_index(index) {}

    int index() const { return m_index; }
    QString name() const;          // as Oracle reports it (unquoted names upper-cased)
    FieldType type() const;
    QString displayFormat() const; // number pattern such as "##,###,##0.00"; empty for default
    void setDisplayFormat(const QString& pattern);

    QVariant value() const;        // Null, double, QString, QDateTime or QByteArray
    bool isNull() const;
    double asFloat() const;        // 0 for null; a date gives its day count
    qint64 asInteger() const;      // rounded; 0 for null
    QString asString() const;      // the value as text (numbers plainly, dates dd/MM/yyyy[ hh:mm:ss]); "" for null
    QDateTime asDateTime() const;  // invalid for null
    QByteArray asBlob() const;
    // The value formatted with the display format (the text a grid shows).
    QString displayText() const;

    // Only in edit or insert state (cached updates); throws otherwise.
    void setValue(const QVariant& value);
    // Value before the current edit (for OLD_ binds).
    QVariant oldValue() const;

private:
    Query* m_query;
    int m_index;
};

} // namespace db
