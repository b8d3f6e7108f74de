/*
 * Keeps row edits in memory and later sends them to the database or undoes them. An open edit
 * lives in d->buffer; post writes it to d->store and records the change in d->pending, while
 * deleteRecord records and removes a row directly. Pending changes refer to rows by position, so
 * the code shifts them when a row is inserted before others or removed. applyUpdates sends the
 * pending changes in one atomic scope, and cancelUpdates takes them back from the last to the
 * first.
 */
#include "db/Query.h"

#include "db/QueryPrivate.h"

#include <algorithm>

// Query's edits and cached updates: new, changed and deleted rows kept locally until applied.
namespace db {

bool Query::cachedUpdates() const
{
    return d->cached;
}

void Query::setCachedUpdates(bool on)
{
    d->cached = on;
}

void Query::setUpdateSql(const UpdateSql& statements)
{
    d->updateSql = statements;
}

void Query::insert()
{
    d->checkModifiable();
    d->checkBrowseMode();
    // In an empty set current is -1, and the new row becomes row 0.
    const int row = std::max(d->current, 0);
    d->store.insertRow(row);
    // Inserting at row 3 moves old row 5 to 6, and its pending change must follow.
    d->pending.shift(row, +1);
    d->startNewRow(row);
}

void Query::append()
{
    d->checkModifiable();
    d->checkBrowseMode();
    // The remaining server rows must be in the store first, or they would land after the new row.
    fetchAll();
    const int row = d->store.rowCount();
    d->store.insertRow(row);
    d->startNewRow(row);
}

void Query::edit()
{
    d->checkModifiable();
    if (d->editing())
        return;
    if (d->store.rowCount() == 0) {
        insert();
        return;
    }
    // Edits go to this copy and the store stays untouched until post, so cancel only has to drop
    // the copy.
    d->buffer = d->rowValues(d->current);
    d->state = State::Edit;
}

void Query::post()
{
    d->checkActive();
    if (!d->editing())
        return;
    if (beforePost)
        beforePost(*this);
    const int row = d->current;
    if (d->state == State::Edit) {
        // The store still holds the old values here. They are recorded for undo, and an edit that
        // changed nothing leaves no pending change.
        std::vector<QVariant> before = d->rowValues(row);
        if (before != d->buffer)
            d->pending.posted(row, false, std::move(before));
    } else {
        d->pending.posted(row, true, {});
    }
    d->restoreRow(row, d->buffer);
    d->buffer.clear();
    d->state = State::Browse;
    emit rowChanged(row);
    if (afterPost)
        afterPost(*this);
}

void Query::cancel()
{
    if (!d->editing())
        return;
    const bool inserting = d->state == State::Insert;
    d->buffer.clear();
    d->state = State::Browse;
    if (inserting) {
        const int row = d->current;
        d->store.removeRow(row);
        d->pending.shift(row, -1);
        emit rowRemoved(row);
        const int count = d->store.rowCount();
        // Cancelling a new last row, row 4 of 5, leaves four rows and makes row 3 current.
        d->setCurrent(count == 0 ? -1 : std::min(row, count - 1));
        d->eof = d->bof = count == 0;
    }
    d->scrolled();
}

void Query::deleteRecord()
{
    d->checkModifiable();
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        cancel();
    if (d->store.rowCount() == 0 || d->current < 0)
        throw DatabaseError("Cannot perform this operation on an empty dataset");
    const int row = d->current;
    // The values must be copied before removeRow, since cancelUpdates needs them to rebuild the
    // row.
    const std::vector<QVariant> values = d->rowValues(row);
    d->pending.deleted(row, values);
    d->store.removeRow(row);
    d->pending.shift(row, -1);
    emit rowRemoved(row);
    const int count = d->store.rowCount();
    if (count == 0) {
        d->setCurrent(-1);
        d->eof = d->bof = true;
    } else {
        d->setCurrent(std::min(row, count - 1));
    }
    if (afterDelete)
        afterDelete(*this);
    d->scrolled();
}

bool Query::updatesPending() const
{
    return !d->pending.empty();
}

void Query::applyUpdates()
{
    d->checkActive();
    if (d->editing())
        post();
    if (d->pending.empty())
        return;
    if (d->local)
        throw DatabaseError("An in-memory dataset has no database to apply its updates to");
    Database& db = d->resolve();
    PGconn* conn = db.connection();
    db.closePendingCursors();
    // Every change or none: a failure leaves the database and the pending changes as they were.
    pg::AtomicScope scope(conn);
    d->pending.apply(conn, scope, d->updateSql, d->store, [this](int row) { return d->rowValues(row); },
                     [this](const QString& name) { return fieldIndex(name); });
    scope.finish();
    // Reached only after finish; an exception before it keeps the changes for another attempt.
    d->pending.clear();
}

void Query::cancelUpdates()
{
    if (!d->active)
        return;
    cancel();
    // Going backwards matters: each undo restores the row positions that the change before it was
    // recorded against.
    while (!d->pending.empty()) {
        const Pending p = d->pending.takeLast();
        switch (p.kind) {
        case Pending::Kind::Insert:
            d->store.removeRow(p.row);
            d->pending.shift(p.row, -1);
            emit rowRemoved(p.row);
            break;
        case Pending::Kind::Modify:
            d->restoreRow(p.row, p.original);
            emit rowChanged(p.row);
            break;
        case Pending::Kind::Delete:
            d->store.insertRow(p.row);
            d->pending.shift(p.row, +1);
            d->restoreRow(p.row, p.original);
            emit rowInserted(p.row);
            break;
        }
    }
    const int count = d->store.rowCount();
    // If current was 7 and five rows remain, it becomes 4; if it was -1, it becomes 0.
    d->setCurrent(count == 0 ? -1 : std::clamp(d->current, 0, count - 1));
    d->eof = d->bof = count == 0;
}

} // namespace db
