#pragma once

#include <QStringList>

// Every statement the base screens send of their own, as their lines. Kept apart so that what
// goes over the wire can be read, and tested, without building a window.
namespace framework {

// The session's NO_INSERT, NO_UPDATE and NO_DELETE rights.
QStringList rightsSql();
// The criteria filter's empty buffer of criteria lines (its columns' widths come from it).
QStringList criteriaBufferSql();
// The statement's lines with their order section replaced by orderByLine, as a title sort sends
// them; a WHERE marker added when the statement has none anywhere.
QStringList sortedStatement(QStringList lines, const QString& orderByLine);

}  // namespace framework
