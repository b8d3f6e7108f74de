#pragma once

#include <QString>

namespace db {
class Query;
}

namespace framework {

// Replaces the order section of query's statement with orderByLine and opens the query,
// under the SQL-wait cursor. Adds a WHERE marker when the statement has none anywhere.
void TrocaOrdenacao(db::Query& query, const QString& orderByLine);

}  // namespace framework
