/*
 * Re-sorts a query by rewriting its current SQL, so each sort starts from the last one's text.
 */
#include "framework/TrocaOrdenacao.h"

#include "db/Query.h"
#include "framework/FrameworkStatements.h"
#include "ui/WaitCursor.h"

namespace framework {

void TrocaOrdenacao(db::Query& query, const QString& orderByLine)
{
    ui::WaitCursor wait;
    query.setSql(sortedStatement(query.sql(), orderByLine));
    query.open();
}

}  // namespace framework
