#pragma once

#include <QString>
#include <QStringList>

// The text of the lookup dialogs' statements: the caller's statement wrapped for searching, the
// search predicate and condition, and where they go. Kept apart from the dialogs so that what
// goes over the wire can be read, and tested, without building a window.
namespace lookup {

// Case modes of the search (radio group "Maiúsculas", "Minúsculas", "Idêntico").
enum class CaseMode { Upper, Lower, Identical };

// Operator lists of the dialogs, in the order DefaultOperator counts them.
QStringList operatorList();      // "Iniciado" first
QStringList operatorListOld();   // "Contendo" first (TF_PesquisaGlobal2)

// The text without leading and trailing blanks and control characters.
QString trimBlanks(const QString& text);
// Predicate for an operator and a search text; the text only ever as a literal; ends in a blank.
QString predicate(const QString& operador, const QString& valor);
// "WHERE " + column expression for the case mode + " " + predicate.
QString conditionLine(const QString& column, const QString& operador, const QString& text,
                      CaseMode mode);
// Replaces what lies between the last WHERE marker and the last ORDER BY marker by the WHERE
// marker line and conditionLine.
void placeCondition(QStringList& lines, const QString& condition);

// Replaces the order section by the ORDER BY marker line and an ascending order on fieldName.
void placeOrder(QStringList& lines, const QString& fieldName);

// The caller's SELECT wrapped for searching: "SELECT * FROM (", sql, ")" and the two markers.
QStringList wrappedStatement(const QString& sql);
// The same as the report lookup wraps it: "SELECT T.*  FROM (", sql, ") T " and the two markers.
QStringList reportStatement(const QString& sql);
// The report lookup's line on its active field, after its search condition: only the active
// rows, only the inactive ones, or nothing when both or neither are asked for.
QString activeCondition(const QString& field, bool ativos, bool inativos);

}  // namespace lookup
