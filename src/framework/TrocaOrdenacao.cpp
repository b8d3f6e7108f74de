#include "framework/TrocaOrdenacao.h"

#include "db/ClauseMarkers.h"
#include "db/Query.h"
#include "ui/WaitCursor.h"

namespace framework {

void TrocaOrdenacao(db::Query& query, const QString& orderByLine)
{
    ui::WaitCursor wait;
    QStringList lines = query.sql();
    // Plain search over the whole text: unlike LinhaMarcador, a marker on line 0 counts here.
    const bool hasWhereMarker = lines.join(QLatin1Char('\n')).contains(db::kWhereMarker);
    const int order = db::LinhaMarcador(lines, db::kOrderByMarker);
    if (order != 0)
        lines.erase(lines.begin() + order, lines.end());
    if (!hasWhereMarker)
        lines.append(db::kWhereMarker);
    lines.append(db::kOrderByMarker);
    lines.append(orderByLine);
    query.setSql(lines);
    query.open();
}

}  // namespace framework
