#pragma once

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/OracleBridge.h"
#include "db/PendingUpdates.h"
#include "db/Query.h"
#include "db/QueryBinding.h"
#include "db/QueryFetcher.h"

#include <QHash>
#include <QPointer>

#include <optional>

// The state behind Query, shared by the files that implement it (Query.cpp: the data set,
// QueryEdits.cpp: edits and cached updates). Not for use outside the access layer.
namespace db {

struct Query::Impl {
    Query* q;
    QString databaseName;
    QPointer<Database> db;  // while open
    QStringList sql;
    // The statement as PostgreSQL takes it, translated once per text: a statement run for many
    // rows with new binds is not translated again for each.
    std::optional<oracle::Translation> translation;
    Params params;
    RowStore store;
    QueryFetcher fetcher{store, [this](std::vector<RowStore::ColumnInfo> columns) { setColumns(std::move(columns)); }};
    std::vector<QString> formats;
    QHash<QString, int> names;  // upper-cased field name -> index
    bool active = false;
    bool local = false;
    State state = State::Inactive;
    int current = -1;
    bool eof = true;
    bool bof = true;

    std::vector<QVariant> buffer;  // the row being edited or inserted
    bool cached = false;
    UpdateSql updateSql;
    PendingUpdates pending;

    explicit Impl(Query* query) : q(query) {}

    Database& resolve()
    {
        Database* found = Database::findByAlias(databaseName);
        if (!found)
            throw DatabaseError("Database '" + databaseName.toStdString() + "' not found");
        return *found;
    }

    void checkActive() const
    {
        if (!active)
            throw DatabaseError("Cannot perform this operation on a closed dataset");
    }

    void setColumns(std::vector<RowStore::ColumnInfo> columns)
    {
        store = RowStore(std::move(columns));
        formats.assign(std::size_t(store.columnCount()), QString());
        names.clear();
        for (int i = store.columnCount() - 1; i >= 0; --i)
            names.insert(store.column(i).name.toUpper(), i);
    }

    // Fetches up to `rows` more rows (kAllRows: the rest) and tells the views.
    int fetch(int rows, const QueryFetcher::Progress* progress = nullptr)
    {
        const int before = store.rowCount();
        const int got = fetcher.fetch(db, rows, progress);
        if (got > 0)
            emit q->rowsFetched(before, before + got - 1);
        return got;
    }

    int rowCount() const { return active ? store.rowCount() : 0; }

    bool editing() const { return state == State::Edit || state == State::Insert; }

    QVariant cell(int index) const
    {
        if (index < 0 || index >= store.columnCount())
            throw DatabaseError("Field index out of range");
        if (editing())
            return buffer[std::size_t(index)];
        if (current < 0 || current >= store.rowCount())
            return QVariant();
        return store.value(current, index);
    }

    std::vector<QVariant> rowValues(int row) const
    {
        std::vector<QVariant> values(std::size_t(store.columnCount()));
        for (int c = 0; c < store.columnCount(); ++c)
            values[std::size_t(c)] = store.value(row, c);
        return values;
    }

    // The value before the local changes of the current row.
    QVariant oldValue(int index)
    {
        if (index < 0 || index >= store.columnCount())
            throw DatabaseError("Field index out of range");
        if (current < 0)
            return QVariant();
        if (const Pending* p = pending.forRow(current))
            return p->kind == Pending::Kind::Insert ? QVariant() : p->original[std::size_t(index)];
        if (state == State::Insert)
            return QVariant();
        return store.value(current, index);
    }

    void setCurrent(int row)
    {
        current = row;
        emit q->currentChanged(row);
    }

    void scrolled()
    {
        if (q->afterScroll)
            q->afterScroll(*q);
    }

    // The blank row just stored at row becomes the current one, in insert state.
    void startNewRow(int row)
    {
        buffer.assign(std::size_t(store.columnCount()), QVariant());
        state = State::Insert;
        eof = bof = false;
        emit q->rowInserted(row);
        setCurrent(row);
        if (q->afterInsert)
            q->afterInsert(*q);
        scrolled();
    }

    // Navigation and new rows first post a pending edit, as the platform does.
    void checkBrowseMode()
    {
        checkActive();
        if (editing())
            q->post();
    }

    void checkModifiable() const
    {
        checkActive();
        if (!cached && !local)
            throw DatabaseError("Cannot modify a read-only dataset");
    }

    void resetOpenState()
    {
        store = RowStore();
        formats.clear();
        names.clear();
        buffer.clear();
        pending.clear();
        current = -1;
        eof = bof = true;
        fetcher.reset();
        state = State::Inactive;
    }

    void becomeActive()
    {
        active = true;
        state = State::Browse;
        current = store.rowCount() > 0 ? 0 : -1;
        bof = true;
        eof = store.rowCount() == 0;
        emit q->opened();
        if (store.rowCount() > 0)
            emit q->rowsFetched(0, store.rowCount() - 1);
        emit q->currentChanged(current);
        if (q->afterOpen)
            q->afterOpen(*q);
        scrolled();
    }

    // A searched value in the form of the column's cells.
    struct Target {
        bool null = true;
        double number = 0;
        QByteArray bytes;
    };

    Target target(int col, const QVariant& value) const
    {
        Target t;
        const QVariant v = binding::normalize(store.column(col).type, value, store.column(col).name);
        if (!v.isValid() || v.isNull())
            return t;
        t.null = false;
        switch (store.column(col).type) {
        case FieldType::Float: t.number = v.toDouble(); break;
        case FieldType::DateTime: t.number = toDays(v.toDateTime()); break;
        case FieldType::Text: t.bytes = v.toString().toUtf8(); break;
        case FieldType::Blob: t.bytes = v.toByteArray(); break;
        }
        return t;
    }

    bool matches(int row, int col, const Target& t) const
    {
        if (store.isNull(row, col))
            return t.null;
        if (t.null)
            return false;
        switch (store.column(col).type) {
        case FieldType::Float:
            return store.number(row, col) == t.number;
        case FieldType::DateTime:  // to the millisecond
            return std::llround(store.number(row, col) * 86400000.0) == std::llround(t.number * 86400000.0);
        case FieldType::Text:
        case FieldType::Blob:
            return store.bytes(row, col) == std::string_view(t.bytes.constData(), std::size_t(t.bytes.size()));
        }
        return false;
    }

    // Puts a row back, for cancelUpdates.
    void restoreRow(int row, const std::vector<QVariant>& values)
    {
        for (int c = 0; c < store.columnCount(); ++c)
            store.setValue(row, c, values[std::size_t(c)]);
    }
};

} // namespace db
