/*
 * Finds marker lines in an SQL statement held as a list of lines and cuts the statement at them,
 * so that a caller can put a new condition section between the two pieces.
 */
#include "db/ClauseMarkers.h"

namespace db {

int LinhaMarcador(const QStringList& lines, const QString& marker)
{
    int found = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(marker, Qt::CaseSensitive))
            found = i;
    }
    return found;
}

ConditionSplit TrocaCondicao(const QStringList& lines)
{
    ConditionSplit split;
    split.head = lines;
    const int where = LinhaMarcador(lines, kWhereMarker);
    const int order = LinhaMarcador(lines, kOrderByMarker);
    if (order != 0) {
        split.tail = split.head.mid(order);
        split.head.erase(split.head.begin() + order, split.head.end());
    }
    // A WHERE marker placed after the ORDER BY marker went to the tail already.
    if (where != 0 && where < split.head.size())
        split.head.erase(split.head.begin() + where, split.head.end());
    return split;
}

QString quotedIdentifier(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

}  // namespace db
