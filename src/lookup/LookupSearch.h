#pragma once

#include "lookup/LookupStatements.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace db { class Query; }

// What the lookup dialogs share around their statements (see LookupStatements.h): counting,
// searching and sorting on the query, and the chosen value.
namespace lookup {

// Rows of an open query, counting no further than two.
int countUpToTwo(db::Query& query);

// Places condition in query's statement and reopens it, under the wait cursor.
void runSearch(db::Query& query, const QString& condition);
// Orders query by fieldName and reopens it, under the wait cursor; an empty name does nothing.
void sortByField(db::Query& query, const QString& fieldName);
// The resultField-th column (1-based) of the current row, or Null without rows; a column
// beyond the query throws, naming dialogName.
QVariant chosenValue(db::Query& query, int resultField, const char* dialogName);

}  // namespace lookup
