/*
 * Keeps row changes that have not reached the database and later runs one update statement text
 * for each. New changes are merged with what is already pending on the row, row numbers are
 * adjusted as rows come and go, and applying walks the list from oldest to newest without altering
 * it, so a failure leaves it whole.
 */
#include "db/PendingUpdates.h"

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/QueryBinding.h"

namespace db {

// Deletes are passed over because another row may now have their number. The pointer holds only
// until the list next changes.
Pending* PendingUpdates::forRow(int row)
{
    for (Pending& p : m_pending)
        if (p.kind != Pending::Kind::Delete && p.row == row)
            return &p;
    return nullptr;
}

const Pending* PendingUpdates::forRow(int row) const
{
    return const_cast<PendingUpdates*>(this)->forRow(row);
}

// For an insert, call this before posted, or the new entry would move as well; for a removal, call
// it after deleted, or the next row's entry would be taken for the removed one.
void PendingUpdates::shift(int row, int delta)
{
    for (Pending& p : m_pending) {
        // Inserting at 3 moves a live row's change from 3 to 4, but a delete recorded at 3 stays
        // there.
        if (p.kind == Pending::Kind::Delete) {
            if (p.row > row)
                p.row += delta;
        } else if (delta > 0 ? p.row >= row : p.row > row) {
            p.row += delta;
        }
    }
}

void PendingUpdates::posted(int row, bool inserted, std::vector<QVariant> before)
{
    // Editing a row whose insert is pending adds nothing: the insert reads the row's values when
    // it is applied.
    if (inserted)
        m_pending.push_back({Pending::Kind::Insert, row, {}});
    else if (!forRow(row))
        m_pending.push_back({Pending::Kind::Modify, row, std::move(before)});
}

void PendingUpdates::deleted(int row, std::vector<QVariant> values)
{
    if (Pending* p = forRow(row)) {
        if (p->kind == Pending::Kind::Insert)
            m_pending.erase(m_pending.begin() + (p - m_pending.data()));
        else
            p->kind = Pending::Kind::Delete;  // keeps the values from before the first change
    } else {
        m_pending.push_back({Pending::Kind::Delete, row, std::move(values)});
    }
}

Pending PendingUpdates::takeLast()
{
    // The list must not be empty here.
    Pending p = std::move(m_pending.back());
    m_pending.pop_back();
    return p;
}

void PendingUpdates::apply(PGconn* conn, pg::AtomicScope& scope, const UpdateSql& sql, const RowStore& store,
                           const RowValues& rowValues, const FieldIndex& fieldIndex) const
{
    for (const Pending& p : m_pending) {
        const QStringList* lines = p.kind == Pending::Kind::Insert   ? &sql.insertSql
                                   : p.kind == Pending::Kind::Modify ? &sql.modifySql
                                                                     : &sql.deleteSql;
        if (lines->isEmpty())
            throw DatabaseError("No SQL statement available to apply a pending change");
        // A deleted row can no longer be read from the data set, so its saved values stand in.
        const std::vector<QVariant> now = p.kind == Pending::Kind::Delete ? p.original : rowValues(p.row);
        const binding::Binder bind = [&](const oracle::PgStatement& s) {
            std::vector<pg::BindValue> values;
            for (const std::string& bindName : s.binds) {
                QString name = QString::fromStdString(bindName);
                bool old = false;
                int col = fieldIndex(name);
                // The full name is tried first, so a field really called OLD_X wins over the old
                // value of X.
                if (col < 0 && name.startsWith(u"OLD_", Qt::CaseInsensitive)) {
                    old = true;
                    name = name.mid(4);
                    col = fieldIndex(name);
                }
                if (col < 0)
                    throw DatabaseError("Field '" + name.toStdString() + "' not found");
                // A row being inserted has no earlier values, so its OLD_ binds are null.
                const QVariant value = !old ? now[std::size_t(col)]
                                       : p.kind == Pending::Kind::Insert ? QVariant()
                                                                         : p.original[std::size_t(col)];
                values.push_back(binding::bindField(store.column(col).type, value));
            }
            binding::typeByColumn(s, values);
            return values;
        };
        binding::runTranslation(conn, binding::translateLines(lines->join(u'\n')), bind, &scope);
    }
}

}  // namespace db
