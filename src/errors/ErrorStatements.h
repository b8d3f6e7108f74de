#pragma once

#include <QStringList>

// Every statement the error dialog and the accounting-inconsistency screen send, as their lines.
// Kept apart so that what goes over the wire can be read, and tested, without building a window.
namespace errors {

// The database's wording of a failure (binds :1, the whole technical text).
QStringList errorMessageSql();
// Records the session's accounting inconsistencies for the screen; resets them afterwards.
QStringList recordInconsistenciesSql();
QStringList resetInconsistenciesSql();
// The recorded inconsistencies with the first 250 characters of each description.
QStringList inconsistenciesSql();

}  // namespace errors
