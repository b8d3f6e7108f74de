/*
 * Builds statement text as a list of lines in which two marker comments delimit the condition and
 * the order. A wrapped statement starts with both sections empty; conditionLine() turns column,
 * operator and text into one line, which placeCondition() puts between the markers, while
 * placeOrder() rewrites everything from the order marker down. Either section can thus be replaced
 * again and again without disturbing the other.
 */
#include "lookup/LookupStatements.h"

#include "db/ClauseMarkers.h"
#include "db/Literal.h"

#include <stdexcept>
#include <string>

namespace lookup {

namespace {

// The dialogs rewrite their statement by finding the marker comments in its lines: a column name
// or a search text that carried one would move the sections.
void refuseMarkers(const QString& text)
{
    if (text.contains(db::kWhereMarker) || text.contains(db::kOrderByMarker))
        throw std::invalid_argument("O texto não pode conter um marcador de cláusula: "
                                    + text.toStdString());
}

}  // namespace

QStringList operatorList()
{
    // The words are keys as well as captions: predicate() compares them literally, so a translated
    // "Contendo" would fall to its last branch and go into the SQL as an operator.
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
            QStringLiteral(">="), QStringLiteral("<>")};
}

QStringList operatorListOld()
{
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
            QStringLiteral(">="), QStringLiteral("<>")};
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The limit is the code 0x20, so a no-break space (0xA0) stays. With nothing but blanks, begin
    // meets end and the result is empty.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString predicate(const QString& operador, const QString& valor)
{
    const QString value = trimBlanks(valor);
    const QString percent = QStringLiteral("%");
    if (operador == QLatin1String("Contendo"))
        return QStringLiteral("LIKE ") + db::textLiteral(percent + value + percent) + QLatin1Char(' ');
    if (operador == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE ") + db::textLiteral(value + percent) + QLatin1Char(' ');
    if (operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE ") + db::textLiteral(percent + value) + QLatin1Char(' ');
    return operador + QLatin1Char(' ') + db::textLiteral(value) + QLatin1Char(' ');
}

QString conditionLine(const QString& column, const QString& operador, const QString& text,
                      CaseMode mode)
{
    refuseMarkers(column);
    refuseMarkers(text);
    const QString quoted = db::quotedIdentifier(column);
    QString expression;
    QString value;
    // Column and text are folded alike: Upper with "Nome", "Iniciado" and "ana" compares Upper()
    // of the quoted column with the pattern ANA%.
    switch (mode) {
    case CaseMode::Upper:
        expression = QStringLiteral("Upper(") + quoted + QLatin1Char(')');
        value = text.toUpper();
        break;
    case CaseMode::Lower:
        expression = QStringLiteral("Lower(") + quoted + QLatin1Char(')');
        value = text.toLower();
        break;
    case CaseMode::Identical:
        expression = quoted;
        value = text;
        break;
    }
    return QStringLiteral("WHERE ") + expression + QLatin1Char(' ') + predicate(operador, value);
}

void placeCondition(QStringList& lines, const QString& condition)
{
    const int where = db::LinhaMarcador(lines, db::kWhereMarker);
    const int order = db::LinhaMarcador(lines, db::kOrderByMarker);
    if (order > where)
        lines.erase(lines.begin() + where, lines.begin() + order);
    lines.insert(where, db::kWhereMarker);
    lines.insert(where + 1, condition);
}

void placeOrder(QStringList& lines, const QString& fieldName)
{
    refuseMarkers(fieldName);
    const int order = db::LinhaMarcador(lines, db::kOrderByMarker);
    // Index 0 is taken as no order marker; without this test the erase would then empty the whole
    // statement.
    if (order != 0)
        lines.erase(lines.begin() + order, lines.end());
    lines << db::kOrderByMarker
          << QStringLiteral("ORDER BY ") + db::quotedIdentifier(fieldName);
}

QStringList wrappedStatement(const QString& sql)
{
    return {QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"), db::kWhereMarker,
            db::kOrderByMarker};
}

QStringList reportStatement(const QString& sql)
{
    return {QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "), db::kWhereMarker, db::kOrderByMarker};
}

QString activeCondition(const QString& field, bool ativos, bool inativos)
{
    // The line begins with AND, so it has to follow a WHERE condition.
    if (ativos && !inativos)
        return QStringLiteral(" AND ") + field + QStringLiteral(" = 1 ");
    if (inativos && !ativos)
        return QStringLiteral(" AND ") + field + QStringLiteral(" = 0 ");
    return QString();
}

}  // namespace lookup
