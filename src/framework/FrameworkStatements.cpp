/*
 * Holds the fixed statements of the base screens and rebuilds a statement's lines for a new sort
 * order, relying on marker lines to find its sections.
 */
#include "framework/FrameworkStatements.h"

#include "db/ClauseMarkers.h"

namespace framework {

QStringList rightsSql()
{
    return {QStringLiteral("SELECT NVL(talvo.pkg_talvo.get_NO_INSERT,0) NO_INSERT, "
                           "NVL(talvo.pkg_talvo.get_NO_UPDATE,0) NO_UPDATE, "
                           "NVL(talvo.pkg_talvo.get_NO_DELETE,0) NO_DELETE from DUAL")};
}

QStringList criteriaBufferSql()
{
    // The false condition keeps the buffer empty, while each rpad gives its column a width.
    return {QStringLiteral("select  rpad(' ',2) conector, "), QStringLiteral("rpad(' ',30) campo,"),
            QStringLiteral("rpad(' ',15) operador,"), QStringLiteral("rpad(' ',40) valor1,"),
            QStringLiteral("rpad(' ',40) valor2"), QStringLiteral("from dual"), QStringLiteral("where 1 = 0")};
}

QStringList sortedStatement(QStringList lines, const QString& orderByLine)
{
    // Plain search over the whole text: unlike LinhaMarcador, a marker on line 0 counts here.
    const bool hasWhereMarker = lines.join(QLatin1Char('\n')).contains(db::kWhereMarker);
    // 0 stands for no order section; otherwise everything from the marker to the end is cut, so
    // repeated sorts do not pile up.
    const int order = db::LinhaMarcador(lines, db::kOrderByMarker);
    if (order != 0)
        lines.erase(lines.begin() + order, lines.end());
    if (!hasWhereMarker)
        lines.append(db::kWhereMarker);
    lines.append(db::kOrderByMarker);
    lines.append(orderByLine);
    return lines;
}

}  // namespace framework
