#pragma once

#include <QString>
#include <QStringList>

// Statements of the system's data sets carry two comment lines that mark where the
// condition and the order sections begin, so screens can rewrite them line by line.
namespace db {

inline const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");

// Index of the last line holding marker (exact, anywhere in the line); 0 when none.
// Line 0 never counts: 0 means "missing".
int LinhaMarcador(const QStringList& lines, const QString& marker);

// A statement split around its condition section.
struct ConditionSplit {
    QStringList head;  // everything before the condition section
    QStringList tail;  // the order section, moved out
};

// Splits a copy of the statement so a new condition section can go between head and tail.
ConditionSplit TrocaCondicao(const QStringList& lines);

// name as a double-quoted identifier, inner double quotes doubled.
QString quotedIdentifier(const QString& name);

}  // namespace db
