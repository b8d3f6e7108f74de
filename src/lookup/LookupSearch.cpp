/*
 * Takes the statement's lines out of a query, has the condition or the order section rewritten and
 * reopens the query with the result, so a search keeps the order already chosen and a sort keeps
 * the condition.
 */
#include "lookup/LookupSearch.h"

#include "db/ClauseMarkers.h"
#include "db/Query.h"
#include "ui/WaitCursor.h"

#include <stdexcept>
#include <string>

namespace lookup {

int countUpToTwo(db::Query& query)
{
    if (query.isEmpty())
        return 0;
    // recordCount() may lag behind until fetchMore() brings further rows; a fetch of 0 rows ends
    // the loop.
    while (query.recordCount() < 2 && !query.allFetched()) {
        if (query.fetchMore() == 0)
            break;
    }
    query.first();
    return query.recordCount() < 2 ? query.recordCount() : 2;
}

void runSearch(db::Query& query, const QString& condition)
{
    ui::WaitCursor wait;
    QStringList lines = query.sql();
    placeCondition(lines, condition);
    query.setSql(lines);
    query.open();
}

void sortByField(db::Query& query, const QString& fieldName)
{
    if (fieldName.isEmpty())
        return;
    ui::WaitCursor wait;
    QStringList lines = query.sql();
    placeOrder(lines, fieldName);
    query.setSql(lines);
    query.open();
}

QVariant chosenValue(db::Query& query, int resultField, const char* dialogName)
{
    // Tested before the column range, so an empty result gives Null even with a resultField out of
    // range.
    if (!query.isActive() || query.isEmpty())
        return QVariant();
    if (resultField < 1 || resultField > query.fieldCount())
        throw std::out_of_range(std::string(dialogName) + "::Open: ResultField beyond the columns");
    return query.field(resultField - 1).value();
}

}  // namespace lookup
