#pragma once

#include "db/PgSupport.h"
#include "db/RowStore.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace db {

struct UpdateSql;

// A change kept locally by a data set with cached updates, until it is applied or cancelled.
struct Pending {
    enum class Kind { Insert, Modify, Delete };
    Kind kind;
    int row;                         // the row now (Insert, Modify); where it stood (Delete)
    std::vector<QVariant> original;  // values before the change (Modify, Delete)
};

// The pending-updates part of Query: the changes in the order they were made, kept on their
// rows as rows come and go, and applied through the update statements. For the access layer's
// own use.
class PendingUpdates {
public:
    bool empty() const { return m_pending.empty(); }
    void clear() { m_pending.clear(); }

    // The insert or modification pending on row (null when none).
    Pending* forRow(int row);
    const Pending* forRow(int row) const;
    // Keeps the changes on their rows when a row is inserted (delta +1) or removed (-1) at row.
    void shift(int row, int delta);

    // A row posted: a modification is kept once per row, with the values before the first one.
    void posted(int row, bool inserted, std::vector<QVariant> before);
    // A row deleted with these values: an insert of it is forgotten, a modification of it
    // becomes a delete that keeps the values before the first change.
    void deleted(int row, std::vector<QVariant> values);
    // The latest change, taken out (for undoing them newest first).
    Pending takeLast();

    // Runs the statement of every change, in order, binding fields of the row by name (OLD_ for
    // the value before the change), inside scope. Throws DatabaseError and leaves the changes
    // as they were.
    using RowValues = std::function<std::vector<QVariant>(int row)>;
    using FieldIndex = std::function<int(const QString& name)>;
    void apply(PGconn* conn, pg::AtomicScope& scope, const UpdateSql& sql, const RowStore& store,
               const RowValues& rowValues, const FieldIndex& fieldIndex) const;

private:
    std::vector<Pending> m_pending;
};

}  // namespace db
