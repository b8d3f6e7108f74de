/*
 * Lets GoogleTest print QString, QStringList and QVariant values as text, with strings and list
 * elements quoted by the stream operator.
 */
#pragma once

// Readable Qt values in test failure messages.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s;
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << list[i];
    *os << '}';
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    // An invalid variant prints as Null, so it differs from an empty text, QString().
    if (!v.isValid())
        *os << "Null";
    else
        *os << v.typeName() << '(' << v.toString() << ')';
}
