#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Turning filter criteria into condition lines. Values become SQL literals only in the forms
// allowed here; anything else is rejected, so a value can never change the statement.
namespace framework {

// How a field's values are written as literals.
enum class LiteralKind { Text, Number, Date };

// One row of the criteria buffer, as typed.
struct Criterion {
    QString conector;  // "E" or "OU"
    QString campo;
    QString operador;
    QString valor1;
    QString valor2;
};

// The operator words in the order the operator box lists them.
const QStringList& operatorWords();
// SQL token of an operator word ("IGUAL" -> "="); empty for an unknown word.
QString operatorToken(const QString& word);

// The text unchanged when it is a number in SQL notation (optional sign, digits, at most one
// full stop); nothing otherwise.
std::optional<QString> numberLiteral(const QString& text);
// TO_DATE('dd/mm/yyyy', 'DD-MM-YYYY') of a date typed in the module's short date format;
// nothing when the text is not a date.
std::optional<QString> dateLiteral(const QString& text);
// "(list)" when text is a comma-separated list of number or quoted text literals; nothing
// otherwise. Text items are written again as db::textLiteral makes them.
std::optional<QString> inListLiteral(const QString& text);

// Outcome of building one condition line.
struct CriterionLine {
    enum class Status { Ok, Invalid, InvalidDate };
    Status status = Status::Invalid;
    QString line;
};

// Builds the condition line of criterion c: connector (none when first), two blanks, the
// quoted field name, the operator token and the value text.
CriterionLine buildCriterionLine(const Criterion& c, bool first, LiteralKind kind);

// The condition section of a statement: the WHERE marker, "WHERE " and the criterion lines;
// nothing when there are none.
QStringList conditionSection(const QStringList& criterionLines);
// The last line of the filter's trial statement: no row comes back, only whether the server
// takes the lines ("AND 1 = 0" after criteria, "WHERE 1 = 0" without).
QString trialCondition(bool hasCriteria);

}  // namespace framework
