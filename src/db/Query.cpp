#include "db/Query.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Format.h"
#include "db/OracleBridge.h"
#include "db/PgSupport.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace db {

namespace {

// Rows per FETCH while searching: the search stops soon after a match.
constexpr int kSearchFetchRows = 10000;
// FETCH ALL.
constexpr int kAllRows = -1;
// Rows between two reports of a fetch with progress; the batch of a cursor fetched with progress.
constexpr int kProgressRows = 1000;
constexpr int kProgressBatch = 20000;

using Progress = std::function<bool(qint64)>;

// A fetch stopped by its progress callback.
struct Cancelled {};

using Binder = std::function<std::vector<pg::BindValue>(const oracle::PgStatement&)>;

std::string floatText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string timestampText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

std::string hexBytea(const QByteArray& bytes)
{
    return "\\x" + bytes.toHex().toStdString();
}

pg::BindValue bindParam(const Param& p)
{
    pg::BindValue v;
    switch (p.type()) {
    case ParamType::Float:
        v.type = pg::kNumericOid;
        break;
    case ParamType::Date:
        v.type = pg::kTimestampOid;
        break;
    case ParamType::Text:
    case ParamType::Unknown:
        v.type = pg::kUnknownOid;
        break;
    }
    if (p.isNull())
        return v;
    switch (p.type()) {
    case ParamType::Float:
        v.text = floatText(p.value().toDouble());
        break;
    case ParamType::Date:
        v.text = timestampText(p.value().metaType().id() == QMetaType::QDate ? p.value().toDate().startOfDay()
                                                                              : p.value().toDateTime());
        break;
    case ParamType::Text:
    case ParamType::Unknown:
        v.text = utf8(p.value().toString());
        break;
    }
    return v;
}

// A field's value bound in an update statement, typed after the field.
pg::BindValue bindField(FieldType type, const QVariant& value)
{
    pg::BindValue v;
    switch (type) {
    case FieldType::Float: v.type = pg::kNumericOid; break;
    case FieldType::DateTime: v.type = pg::kTimestampOid; break;
    case FieldType::Text: v.type = pg::kUnknownOid; break;
    case FieldType::Blob: v.type = pg::kByteaOid; break;
    }
    if (!value.isValid() || value.isNull())
        return v;
    switch (type) {
    case FieldType::Float: v.text = floatText(value.toDouble()); break;
    case FieldType::DateTime: v.text = timestampText(value.toDateTime()); break;
    case FieldType::Text: v.text = utf8(value.toString()); break;
    case FieldType::Blob: v.text = hexBytea(value.toByteArray()); break;
    }
    return v;
}

FieldType typeOf(Oid oid)
{
    switch (oid) {
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700:  // int8 int2 int4 oid float4 float8 numeric
        return FieldType::Float;
    case 1082: case 1114: case 1184:  // date timestamp timestamptz
        return FieldType::DateTime;
    case 17:  // bytea
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

// Runs the statements of a translation, atomically when there are several or a transaction is
// in progress (inside one, a failure undoes only this work). Returns the last result.
pg::Result runTranslation(PGconn* conn, const oracle::Translation& t, const Binder& bind, pg::AtomicScope* outer)
{
    int statements = 0;
    bool hasCommit = false;
    for (const oracle::PgStatement& s : t.statements)
        s.isCommit ? (hasCommit = true) : ++statements;
    std::optional<pg::AtomicScope> own;
    pg::AtomicScope* scope = outer;
    if (!scope && (hasCommit || statements > 1 || PQtransactionStatus(conn) == PQTRANS_INTRANS)) {
        own.emplace(conn);
        scope = &*own;
    }
    pg::Result last;
    for (std::size_t i = 0; i < t.statements.size(); ++i) {
        const oracle::PgStatement& s = t.statements[i];
        if (s.isCommit) {
            const bool more = outer || std::any_of(t.statements.begin() + std::ptrdiff_t(i) + 1, t.statements.end(),
                                                   [](const oracle::PgStatement& n) { return !n.isCommit; });
            scope->commitAll(more);
            continue;
        }
        std::vector<pg::BindValue> values = bind(s);
        for (const std::string& v : s.values)
            values.push_back({pg::kUnknownOid, v});
        last = pg::exec(conn, s.text, values);
    }
    if (own)
        own->finish();
    return last;
}

oracle::Translation translateLines(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return oracle::translate(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

struct Pending {
    enum class Kind { Insert, Modify, Delete };
    Kind kind;
    int row;                         // the row now (Insert, Modify); where it stood (Delete)
    std::vector<QVariant> original;  // values before the change (Modify, Delete)
};

} // namespace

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
    std::vector<QString> formats;
    QHash<QString, int> names;  // upper-cased field name -> index
    bool active = false;
    bool local = false;
    State state = State::Inactive;
    int current = -1;
    bool eof = true;
    bool bof = true;

    std::string cursor;       // open server cursor; empty when none
    bool cursorLazy = false;  // declared inside a transaction: still executing on the server
    bool allFetched = true;
    int batchSize = 200;
    qint64 transferred = 0;

    // Read again: the statement and its bind values as opened, the rows read from it so far
    // and the last of them as the server sent it.
    bool readAgain = false;
    bool parked = false;  // rows remain, and no cursor holds them
    std::string statement;
    std::vector<pg::BindValue> binds;
    qint64 serverRows = 0;
    std::string lastRow;
    // ... read after a key: the key column as named, its place and name in the result, its
    // value in the last row held (as the server sent it), and the prepared result opened on.
    QString readKey;
    int keyColumn = -1;
    std::string keyName;
    std::string lastKey;
    std::string context;
    // ... and in another order: the column first (its place, name and last value held).
    QString orderColumn;
    bool orderDescending = false;
    int sortColumn = -1;
    std::string sortName;
    std::optional<std::string> lastSort;  // no value: NULL
    std::string pinnedContext;

    std::vector<QVariant> buffer;  // the row being edited or inserted
    bool cached = false;
    UpdateSql updateSql;
    std::vector<Pending> pending;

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

    Binder paramBinder()
    {
        return [this](const oracle::PgStatement& s) {
            std::vector<pg::BindValue> values;
            values.reserve(s.binds.size());
            for (const std::string& name : s.binds)
                values.push_back(bindParam(params.byName(QString::fromStdString(name))));
            return values;
        };
    }

    void setColumns(std::vector<RowStore::ColumnInfo> columns)
    {
        store = RowStore(std::move(columns));
        formats.assign(std::size_t(store.columnCount()), QString());
        names.clear();
        for (int i = store.columnCount() - 1; i >= 0; --i)
            names.insert(store.column(i).name.toUpper(), i);
    }

    void setColumnsFrom(const PGresult* r, PGconn* conn)
    {
        std::vector<RowStore::ColumnInfo> columns;
        const int n = PQnfields(r);
        columns.reserve(std::size_t(n));
        bool dates = false;
        for (int i = 0; i < n; ++i) {
            const FieldType type = typeOf(PQftype(r, i));
            dates = dates || type == FieldType::DateTime;
            columns.push_back({QString::fromStdString(oracle::oracleColumnName(PQfname(r, i))), type});
        }
        setColumns(std::move(columns));
        const char* style = PQparameterStatus(conn, "DateStyle");
        const std::string_view ds = style ? style : "ISO";
        if (dates && ds.substr(0, 8) == "Postgres")
            throw DatabaseError("Dates in the session's DateStyle '" + std::string(ds) + "' cannot be read; use ISO");
        store.setMonthBeforeDay(ds.substr(0, 3) == "SQL" && ds.find("MDY") != std::string_view::npos);
    }

    int appendRows(const PGresult* r)
    {
        const int rows = PQntuples(r);
        const int cols = std::min(PQnfields(r), store.columnCount());
        for (int row = 0; row < rows; ++row) {
            store.beginRow();
            for (int col = 0; col < cols; ++col) {
                if (PQgetisnull(r, row, col))
                    store.appendCell(nullptr, 0);
                else
                    store.appendCell(PQgetvalue(r, row, col), PQgetlength(r, row, col));
            }
            store.endRow();
        }
        transferred += rows;
        return rows;
    }

    void closeCursor() noexcept
    {
        if (cursor.empty())
            return;
        std::string name = std::move(cursor);
        cursor.clear();
        if (db && db->isConnected()) {
            PGconn* conn = db->connection();
            if (!pg::closeCursor(conn, name)) {
                try {
                    db->closeCursorLater(name);
                } catch (...) {
                }
            }
        }
    }

    // Streams the rows of a FETCH into the store; the first result also gives the columns.
    // With keepLast, the last row also stays in lastRow as the server sent it. progress hears
    // of the rows held at the first row and every kProgressRows rows; false from it stops the
    // stream (Cancelled).
    int streamRows(PGconn* conn, const std::string& sql, bool columns, bool keepLast = false,
                   const Progress* progress = nullptr)
    {
        int got = 0;
        pg::stream(conn, sql, [&](const PGresult* r) {
            if (columns) {
                setColumnsFrom(r, conn);
                findKey(r);
                columns = false;
            }
            const int rows = appendRows(r);
            if (keepLast && rows > 0)
                lastRow = rowText(r, rows - 1);
            if (keyColumn >= 0 && rows > 0) {
                lastKey.assign(PQgetvalue(r, rows - 1, keyColumn), std::size_t(PQgetlength(r, rows - 1, keyColumn)));
                if (sortColumn >= 0) {
                    if (PQgetisnull(r, rows - 1, sortColumn))
                        lastSort.reset();
                    else
                        lastSort.emplace(PQgetvalue(r, rows - 1, sortColumn),
                                         std::size_t(PQgetlength(r, rows - 1, sortColumn)));
                }
            }
            const int before = got;
            got += rows;
            if (progress && *progress && rows > 0 && before % kProgressRows == 0
                && !(*progress)(store.rowCount()))
                throw Cancelled();
        });
        return got;
    }

    // A row of a result as one string (each cell: a null flag, its length, its bytes).
    static std::string rowText(const PGresult* r, int row)
    {
        std::string text;
        for (int c = 0; c < PQnfields(r); ++c) {
            if (PQgetisnull(r, row, c)) {
                text += 'N';
                continue;
            }
            const int length = PQgetlength(r, row, c);
            text += 'V';
            text.append(reinterpret_cast<const char*>(&length), sizeof length);
            text.append(PQgetvalue(r, row, c), std::size_t(length));
        }
        return text;
    }

    void findKey(const PGresult* r)
    {
        keyColumn = -1;
        keyName.clear();
        if (readKey.isEmpty())
            return;
        keyColumn = names.value(readKey.toUpper(), -1);
        if (keyColumn < 0)
            throw DatabaseError("The key column " + readKey.toStdString() + " is not in the result");
        keyName = PQfname(r, keyColumn);
        sortColumn = -1;
        sortName.clear();
        if (orderColumn.isEmpty())
            return;
        sortColumn = names.value(orderColumn.toUpper(), -1);
        if (sortColumn < 0)
            throw DatabaseError("The order column " + orderColumn.toStdString() + " is not in the result");
        sortName = PQfname(r, sortColumn);
    }

    // The condition and order that continue a statement read after a key, in its own order:
    // rows after the last (value, key) held, nulls placed as PostgreSQL places them (last going
    // up, first going down). values gets the binds.
    std::string continuation(std::vector<pg::BindValue>& values) const
    {
        const std::string key = "ccp_chave." + quotedName(keyName);
        values.push_back({pg::kUnknownOid, lastKey});
        const std::string k = "$" + std::to_string(values.size());
        if (sortColumn < 0)
            return " WHERE " + key + " > " + k + " ORDER BY " + key;
        const std::string col = "ccp_chave." + quotedName(sortName);
        const std::string dir = orderDescending ? " DESC" : "";
        std::string where;
        if (!lastSort) {
            // among the nulls: going up they come last, going down first
            where = "(" + col + " IS NULL AND " + key + " > " + k + ")";
            if (orderDescending)
                where += " OR " + col + " IS NOT NULL";
        } else {
            values.push_back({pg::kUnknownOid, *lastSort});
            const std::string v = "$" + std::to_string(values.size());
            where = col + (orderDescending ? " < " : " > ") + v + " OR (" + col + " = " + v + " AND " + key + " > " + k + ")";
            if (!orderDescending)
                where += " OR " + col + " IS NULL";
        }
        return " WHERE " + where + " ORDER BY " + col + dir + ", " + key;
    }

    static std::string quotedName(const std::string& name)
    {
        std::string q = "\"";
        for (const char c : name)
            q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + '"';
    }

    // Reads the first batch of a statement read again on demand: a cursor in a short
    // transaction of its own (a savepoint inside the host's), closed before it ends, so the
    // server computes this batch and nothing more and nothing stays open.
    void openReadAgain(PGconn* conn, const oracle::PgStatement& s, const Binder& bind)
    {
        statement = s.text;
        binds = bind(s);
        const std::string name = pg::uniqueName("ccp_cursor_");
        pg::AtomicScope scope(conn);
        std::string previous;
        if (!readKey.isEmpty()) {
            // the prepared result this data set reads from now on (the pinned one, else the
            // session's latest), from its start
            const pg::Result now = pg::exec(
                conn,
                "SELECT coalesce(current_setting('talvo.cursor_carga', true), ''), "
                "set_config('talvo.cursor_carga', coalesce(nullif($1, ''), current_setting('talvo.cursor_carga', true), ''), true), "
                "set_config('talvo.cursor_chave', '', true)",
                {{pg::kUnknownOid, pinnedContext}});
            previous = PQgetvalue(now.get(), 0, 0);
            context = PQgetvalue(now.get(), 0, 1);
        }
        pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR " + statement, binds);
        const int got = streamRows(conn, fetchSql(batchSize, name), true, true);
        pg::exec(conn, "CLOSE " + name);
        if (!readKey.isEmpty())
            pg::exec(conn, "SELECT set_config('talvo.cursor_carga', $1, true)", {{pg::kUnknownOid, previous}});
        scope.finish();
        serverRows = got;
        allFetched = got < batchSize;
        parked = !allFetched;
    }

    // The next `rows` rows (kAllRows: the rest) of a statement read again: it runs once more
    // in a short transaction, skips the rows already read (the last of them must be as it was,
    // or the rows would not follow on) and streams the next ones. A failure or a cancel at any
    // point rolls that short transaction back: nothing stays open, the rows held stay.
    int fetchAgain(PGconn* conn, int rows, const Progress* progress = nullptr)
    {
        const int before = store.rowCount();
        const std::string name = pg::uniqueName("ccp_cursor_");
        std::string lastHeld = lastRow;
        std::string lastKeyHeld = lastKey;
        std::optional<std::string> lastSortHeld = lastSort;
        int got = 0;
        try {
            pg::AtomicScope scope(conn);
            if (keyColumn >= 0) {
                // after the last key held, in the prepared result this data set opened on
                // (in another order than the key's, the prepared result is read whole each time)
                const pg::Result was = pg::exec(
                    conn,
                    "SELECT coalesce(current_setting('talvo.cursor_carga', true), ''), "
                    "set_config('talvo.cursor_carga', $1, true), set_config('talvo.cursor_chave', $2, true)",
                    {{pg::kUnknownOid, context}, {pg::kUnknownOid, sortColumn < 0 ? lastKey : std::string()}});
                const std::string previous = PQgetvalue(was.get(), 0, 0);
                std::vector<pg::BindValue> values = binds;
                const std::string rest = continuation(values);
                pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR SELECT * FROM (\n" + statement + "\n) ccp_chave" + rest,
                         values);
                got = streamRows(conn, fetchSql(rows, name), false, false, progress);
                pg::exec(conn, "CLOSE " + name);
                pg::exec(conn, "SELECT set_config('talvo.cursor_carga', $1, true), set_config('talvo.cursor_chave', '', true)",
                         {{pg::kUnknownOid, previous}});
                scope.finish();
                serverRows += got;
                if (rows == kAllRows || got < rows) {
                    allFetched = true;
                    parked = false;
                }
                return got;
            }
            pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR " + statement, binds);
            if (serverRows > 1)
                pg::exec(conn, "MOVE FORWARD " + std::to_string(serverRows - 1) + " FROM " + name);
            const pg::Result last = pg::exec(conn, "FETCH FORWARD 1 FROM " + name);
            if (PQntuples(last.get()) != 1 || rowText(last.get(), 0) != lastRow)
                throw DatabaseError("Os dados da consulta mudaram no banco desde que ela foi aberta. "
                                    "Carregue-a novamente.");
            got = streamRows(conn, fetchSql(rows, name), false, rows != kAllRows, progress);
            pg::exec(conn, "CLOSE " + name);
            scope.finish();
        } catch (...) {
            // the rows of a failed fetch are not part of the data set (the views never heard of them)
            transferred -= store.rowCount() - before;
            while (store.rowCount() > before)
                store.removeRow(store.rowCount() - 1);
            lastRow = std::move(lastHeld);
            lastKey = std::move(lastKeyHeld);
            lastSort = std::move(lastSortHeld);
            throw;
        }
        serverRows += got;
        if (rows == kAllRows || got < rows) {
            allFetched = true;
            parked = false;
            lastRow.clear();
        }
        return got;
    }

    static std::string fetchSql(int rows, const std::string& cursorName)
    {
        return (rows == kAllRows ? std::string("FETCH ALL FROM ") : "FETCH FORWARD " + std::to_string(rows) + " FROM ")
            + cursorName;
    }

    // Fetches up to `rows` more rows (kAllRows: the rest) from the cursor.
    int fetch(int rows, const Progress* progress = nullptr)
    {
        if (allFetched || !db || (cursor.empty() && !parked))
            return 0;
        PGconn* conn = db->connection();
        const int before = store.rowCount();
        int got = 0;
        if (parked) {
            got = fetchAgain(conn, rows, progress);
        } else {
            // A cursor still executing inside a transaction can fail on the server; that must
            // not spoil the transaction.
            std::optional<pg::AtomicScope> guard;
            if (cursorLazy && PQtransactionStatus(conn) == PQTRANS_INTRANS)
                guard.emplace(conn);
            got = streamRows(conn, fetchSql(rows, cursor), false);
            if (rows == kAllRows || got < rows) {
                allFetched = true;
                if (guard) {
                    pg::exec(conn, "CLOSE " + cursor);
                    cursor.clear();
                }
            }
            if (guard)
                guard->finish();
        }
        if (allFetched)
            closeCursor();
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

    Pending* pendingFor(int row)
    {
        for (Pending& p : pending)
            if (p.kind != Pending::Kind::Delete && p.row == row)
                return &p;
        return nullptr;
    }

    // The value before the local changes of the current row.
    QVariant oldValue(int index)
    {
        if (index < 0 || index >= store.columnCount())
            throw DatabaseError("Field index out of range");
        if (current < 0)
            return QVariant();
        if (const Pending* p = pendingFor(current))
            return p->kind == Pending::Kind::Insert ? QVariant() : p->original[std::size_t(index)];
        if (state == State::Insert)
            return QVariant();
        return store.value(current, index);
    }

    // Keeps the pending changes on their rows when a row is inserted or removed at `row`.
    void shiftPending(int row, int delta)
    {
        for (Pending& p : pending) {
            if (p.kind == Pending::Kind::Delete) {
                if (p.row > row)
                    p.row += delta;
            } else if (delta > 0 ? p.row >= row : p.row > row) {
                p.row += delta;
            }
        }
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
        transferred = 0;
        allFetched = true;
        cursorLazy = false;
        parked = false;
        statement.clear();
        binds.clear();
        serverRows = 0;
        lastRow.clear();
        keyColumn = -1;
        keyName.clear();
        lastKey.clear();
        context.clear();
        sortColumn = -1;
        sortName.clear();
        lastSort.reset();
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

    // The value turned into the field's type; throws when it cannot be.
    static QVariant normalize(FieldType type, const QVariant& v, const QString& fieldName)
    {
        if (!v.isValid() || v.isNull())
            return QVariant();
        const int t = v.metaType().id();
        const bool isText = t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
        switch (type) {
        case FieldType::Float: {
            if (t == QMetaType::QDateTime)
                return toDays(v.toDateTime());
            if (t == QMetaType::QDate)
                return toDays(v.toDate().startOfDay());
            if (isText) {
                if (v.toString().trimmed().isEmpty())
                    return QVariant();
                bool ok = false;
                const double d = textToFloat(v.toString(), &ok);
                if (!ok)
                    throw DatabaseError("'" + v.toString().toStdString() + "' is not a valid floating point value");
                return d;
            }
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                throw DatabaseError("Field '" + fieldName.toStdString() + "': not a number");
            return d;
        }
        case FieldType::DateTime: {
            if (t == QMetaType::QDateTime)
                return v;
            if (t == QMetaType::QDate)
                return v.toDate().startOfDay();
            if (isText) {
                const QString s = v.toString().trimmed();
                if (s.isEmpty())
                    return QVariant();
                QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
                if (!dt.isValid()) {
                    const QDate date = textToDate(s);
                    if (date.isValid())
                        dt = date.startOfDay();
                }
                if (!dt.isValid())
                    throw DatabaseError("'" + s.toStdString() + "' is not a valid date");
                return dt;
            }
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                throw DatabaseError("Field '" + fieldName.toStdString() + "': not a date");
            return fromDays(d);
        }
        case FieldType::Text:
            if (t == QMetaType::Double || t == QMetaType::Float)
                return floatToText(v.toDouble());
            if (t == QMetaType::QDateTime)
                return dateTimeToText(v.toDateTime());
            return v.toString();
        case FieldType::Blob:
            if (t == QMetaType::QString)
                return v.toString().toUtf8();
            return v.toByteArray();
        }
        return QVariant();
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
        const QVariant v = normalize(store.column(col).type, value, store.column(col).name);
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

QVariant Field::value() const
{
    return m_query->d->cell(m_index);
}

void Field::setValue(const QVariant& value)
{
    Query::Impl& q = *m_query->d;
    if (!q.editing())
        throw DatabaseError("Dataset not in edit or insert mode");
    q.buffer.at(std::size_t(m_index)) = Query::Impl::normalize(type(), value, name());
}

QVariant Field::oldValue() const
{
    return m_query->d->oldValue(m_index);
}

QVariant Query::storedValue(int row, int col) const
{
    if (row < 0 || col < 0 || row >= d->store.rowCount() || col >= d->store.columnCount())
        return QVariant();
    if (const Pending* p = d->pendingFor(row))
        return p->kind == Pending::Kind::Insert ? QVariant() : p->original[std::size_t(col)];
    return d->store.value(row, col);
}

Query::Query(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this))
{
}

Query::~Query()
{
    close();
}

QString Query::databaseName() const
{
    return d->databaseName;
}

void Query::setDatabaseName(const QString& alias)
{
    if (alias.compare(d->databaseName, Qt::CaseInsensitive) != 0)
        close();
    d->databaseName = alias;
}

Database* Query::database() const
{
    if (d->db)
        return d->db;
    return Database::findByAlias(d->databaseName);
}

const QStringList& Query::sql() const
{
    return d->sql;
}

void Query::setSql(const QStringList& lines)
{
    close();
    d->sql = lines;
    d->translation.reset();
    const QByteArray text = sqlText().toUtf8();
    d->params.rebuild(oracle::bindNames(std::string_view(text.constData(), std::size_t(text.size()))));
}

QString Query::sqlText() const
{
    return d->sql.join(u'\n');
}

Params& Query::params()
{
    return d->params;
}

Param& Query::paramByName(const QString& name)
{
    return d->params.byName(name);
}

void Query::open()
{
    if (d->active)
        return;
    Database& db = d->resolve();
    PGconn* conn = db.connection();
    db.closePendingCursors();
    const oracle::Translation t = translateLines(sqlText());
    d->resetOpenState();
    d->local = false;
    const Binder bind = d->paramBinder();
    const bool oneSelect = t.isSelect && t.statements.size() == 1 && !t.statements[0].isCommit;
    if (oneSelect && d->readAgain) {
        d->db = &db;
        try {
            d->openReadAgain(conn, t.statements[0], bind);
        } catch (...) {
            d->db = nullptr;
            d->resetOpenState();
            throw;
        }
    } else if (oneSelect) {
        // A server cursor that outlives the statement's transaction: only the first batch
        // crosses now, and the connection stays in autocommit.
        const oracle::PgStatement& s = t.statements[0];
        const std::string name = pg::uniqueName("ccp_cursor_");
        const bool inTransaction = PQtransactionStatus(conn) == PQTRANS_INTRANS;
        std::optional<pg::AtomicScope> guard;
        if (inTransaction)
            guard.emplace(conn);
        pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + s.text, bind(s));
        d->db = &db;
        try {
            const int got = d->streamRows(conn, Impl::fetchSql(d->batchSize, name), true);
            d->allFetched = got < d->batchSize;
            if (d->allFetched && guard)
                pg::exec(conn, "CLOSE " + name);
            else
                d->cursor = name;
            if (guard)
                guard->finish();
        } catch (...) {
            if (!guard)
                pg::tryExec(conn, "CLOSE " + name);
            d->cursor.clear();
            d->db = nullptr;
            d->resetOpenState();
            throw;
        }
        d->cursorLazy = inTransaction;
        if (d->allFetched)
            d->closeCursor();
    } else {
        pg::Result r = runTranslation(conn, t, bind, nullptr);
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            throw DatabaseError("The statement returned no rows to open");
        d->setColumnsFrom(r.get(), conn);
        d->appendRows(r.get());
        d->allFetched = true;
    }
    d->db = &db;
    db.attach(this);
    d->becomeActive();
}

void Query::openLocal(const std::vector<RowStore::ColumnInfo>& columns)
{
    close();
    d->resetOpenState();
    d->local = true;
    d->setColumns(columns);
    d->becomeActive();
}

void Query::execSql()
{
    Database& db = d->resolve();
    PGconn* conn = db.connection();
    db.closePendingCursors();
    if (!d->translation)
        d->translation = translateLines(sqlText());
    runTranslation(conn, *d->translation, d->paramBinder(), nullptr);
}

void Query::close()
{
    if (!d->active)
        return;
    d->closeCursor();
    if (d->db)
        d->db->detach(this);
    d->db = nullptr;
    d->active = false;
    d->local = false;
    d->resetOpenState();
    emit closed();
}

bool Query::isActive() const
{
    return d->active;
}

Query::State Query::state() const
{
    return d->state;
}

int Query::fieldCount() const
{
    return d->active ? d->store.columnCount() : 0;
}

Field Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DatabaseError("Field index " + std::to_string(index) + " out of range");
    return Field(this, index);
}

Field Query::fieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DatabaseError("Field '" + name.toStdString() + "' not found");
    return Field(this, index);
}

bool Query::hasField(const QString& name) const
{
    return fieldIndex(name) >= 0;
}

int Query::fieldIndex(const QString& name) const
{
    return d->names.value(name.toUpper(), -1);
}

QStringList Query::fieldNames() const
{
    QStringList list;
    for (int i = 0; i < fieldCount(); ++i)
        list << d->store.column(i).name;
    return list;
}

void Query::first()
{
    d->checkBrowseMode();
    d->setCurrent(d->store.rowCount() > 0 ? 0 : -1);
    d->bof = true;
    d->eof = d->store.rowCount() == 0;
    d->scrolled();
}

void Query::next()
{
    d->checkBrowseMode();
    if (d->current + 1 >= d->store.rowCount())
        d->fetch(d->batchSize);
    if (d->current + 1 < d->store.rowCount()) {
        d->bof = false;
        d->eof = false;
        d->setCurrent(d->current + 1);
        d->scrolled();
    } else {
        d->eof = true;
    }
}

void Query::prior()
{
    d->checkBrowseMode();
    if (d->current > 0) {
        d->bof = false;
        d->eof = false;
        d->setCurrent(d->current - 1);
        d->scrolled();
    } else {
        d->bof = true;
    }
}

void Query::last()
{
    d->checkBrowseMode();
    fetchAll();
    d->setCurrent(d->store.rowCount() - 1);
    d->eof = true;
    d->bof = d->store.rowCount() == 0;
    d->scrolled();
}

bool Query::eof() const
{
    return !d->active || d->eof;
}

bool Query::bof() const
{
    return !d->active || d->bof;
}

bool Query::isEmpty() const
{
    return d->rowCount() == 0;
}

int Query::recNo() const
{
    return d->active ? d->current + 1 : 0;
}

void Query::setRecNo(int recNo)
{
    d->checkBrowseMode();
    while (recNo > d->store.rowCount() && d->fetch(std::max(d->batchSize, recNo - d->store.rowCount())) > 0) {
    }
    const int row = std::clamp(recNo, 1, std::max(d->store.rowCount(), 1)) - 1;
    if (d->store.rowCount() == 0)
        return;
    d->bof = false;
    d->eof = false;
    d->setCurrent(row);
    d->scrolled();
}

int Query::recordCount() const
{
    return d->rowCount();
}

bool Query::locate(const QString& fieldName, const QVariant& value)
{
    d->checkBrowseMode();
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw DatabaseError("Field '" + fieldName.toStdString() + "' not found");
    const Impl::Target target = d->target(col, value);
    int row = 0;
    for (;;) {
        for (; row < d->store.rowCount(); ++row) {
            if (d->matches(row, col, target)) {
                d->bof = false;
                d->eof = false;
                d->setCurrent(row);
                d->scrolled();
                return true;
            }
        }
        if (d->fetch(std::max(d->batchSize, kSearchFetchRows)) == 0)
            return false;
    }
}

bool Query::allFetched() const
{
    return d->allFetched;
}

bool Query::readAgain() const
{
    return d->readAgain;
}

void Query::setReadAgain(bool on)
{
    d->readAgain = on;
}

QString Query::readKey() const
{
    return d->readKey;
}

void Query::setReadKey(const QString& column)
{
    d->readKey = column;
}

void Query::setReadOrder(const QString& column, bool descending)
{
    d->orderColumn = column;
    d->orderDescending = descending;
}

QString Query::readOrderColumn() const
{
    return d->orderColumn;
}

QString Query::readContext() const
{
    return QString::fromStdString(d->context);
}

void Query::setReadContext(const QString& context)
{
    d->pinnedContext = context.toStdString();
}

int Query::fetchMore()
{
    return d->fetch(d->batchSize);
}

void Query::fetchAll()
{
    d->fetch(kAllRows);
}

bool Query::fetchAll(const std::function<bool(qint64)>& progress)
{
    if (!d->active || d->allFetched)
        return true;
    try {
        if (d->parked) {
            // one pass over the rest, reporting as the rows stream in
            d->fetch(kAllRows, &progress);
            return true;
        }
        // a held cursor: batches, reporting between them
        while (!d->allFetched) {
            if (progress && !progress(d->store.rowCount()))
                return false;
            if (d->fetch(std::max(d->batchSize, kProgressBatch)) == 0)
                break;
        }
    } catch (const Cancelled&) {
        return false;
    }
    return true;
}

int Query::batchSize() const
{
    return d->batchSize;
}

void Query::setBatchSize(int rows)
{
    d->batchSize = std::max(rows, 1);
}

qint64 Query::rowsTransferred() const
{
    return d->transferred;
}

const RowStore& Query::rows() const
{
    return d->store;
}

int Query::currentRow() const
{
    return d->active ? d->current : -1;
}

QString Query::displayText(int row, int col) const
{
    if (d->store.isNull(row, col))
        return {};
    switch (d->store.column(col).type) {
    case FieldType::Float:
        return formatFloat(d->formats[std::size_t(col)], d->store.number(row, col));
    case FieldType::DateTime: {
        const QString& pattern = d->formats[std::size_t(col)];
        const QDateTime dt = fromDays(d->store.number(row, col));
        return pattern.isEmpty() ? dateTimeToText(dt) : dt.toString(pattern);
    }
    case FieldType::Text: {
        const std::string_view b = d->store.bytes(row, col);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return {};
}

QString Query::displayFormat(int col) const
{
    if (col < 0 || std::size_t(col) >= d->formats.size())
        return {};
    return d->formats[std::size_t(col)];
}

void Query::setDisplayFormat(int col, const QString& pattern)
{
    if (col < 0 || std::size_t(col) >= d->formats.size())
        throw DatabaseError("Field index " + std::to_string(col) + " out of range");
    d->formats[std::size_t(col)] = pattern;
}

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
    const int row = std::max(d->current, 0);
    d->store.insertRow(row);
    d->shiftPending(row, +1);
    d->buffer.assign(std::size_t(d->store.columnCount()), QVariant());
    d->state = State::Insert;
    d->eof = d->bof = false;
    emit rowInserted(row);
    d->setCurrent(row);
    if (afterInsert)
        afterInsert(*this);
    d->scrolled();
}

void Query::append()
{
    d->checkModifiable();
    d->checkBrowseMode();
    fetchAll();
    const int row = d->store.rowCount();
    d->store.insertRow(row);
    d->buffer.assign(std::size_t(d->store.columnCount()), QVariant());
    d->state = State::Insert;
    d->eof = d->bof = false;
    emit rowInserted(row);
    d->setCurrent(row);
    if (afterInsert)
        afterInsert(*this);
    d->scrolled();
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
        const std::vector<QVariant> before = d->rowValues(row);
        if (before != d->buffer && !d->pendingFor(row))
            d->pending.push_back({Pending::Kind::Modify, row, before});
    } else {
        d->pending.push_back({Pending::Kind::Insert, row, {}});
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
        d->shiftPending(row, -1);
        emit rowRemoved(row);
        const int count = d->store.rowCount();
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
    const std::vector<QVariant> values = d->rowValues(row);
    if (Pending* p = d->pendingFor(row)) {
        if (p->kind == Pending::Kind::Insert) {
            d->pending.erase(d->pending.begin() + (p - d->pending.data()));
        } else {
            p->kind = Pending::Kind::Delete;  // keeps the values from before the first change
        }
    } else {
        d->pending.push_back({Pending::Kind::Delete, row, values});
    }
    d->store.removeRow(row);
    d->shiftPending(row, -1);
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
    for (const Pending& p : d->pending) {
        const QStringList* lines = p.kind == Pending::Kind::Insert   ? &d->updateSql.insertSql
                                   : p.kind == Pending::Kind::Modify ? &d->updateSql.modifySql
                                                                     : &d->updateSql.deleteSql;
        if (lines->isEmpty())
            throw DatabaseError("No SQL statement available to apply a pending change");
        const std::vector<QVariant> now = p.kind == Pending::Kind::Delete ? p.original : d->rowValues(p.row);
        const Binder bind = [&](const oracle::PgStatement& s) {
            std::vector<pg::BindValue> values;
            for (const std::string& bindName : s.binds) {
                QString name = QString::fromStdString(bindName);
                bool old = false;
                int col = fieldIndex(name);
                if (col < 0 && name.startsWith(u"OLD_", Qt::CaseInsensitive)) {
                    old = true;
                    name = name.mid(4);
                    col = fieldIndex(name);
                }
                if (col < 0)
                    throw DatabaseError("Field '" + name.toStdString() + "' not found");
                const QVariant value = !old ? now[std::size_t(col)]
                                       : p.kind == Pending::Kind::Insert ? QVariant()
                                                                         : p.original[std::size_t(col)];
                values.push_back(bindField(d->store.column(col).type, value));
            }
            return values;
        };
        runTranslation(conn, translateLines(lines->join(u'\n')), bind, &scope);
    }
    scope.finish();
    d->pending.clear();
}

void Query::cancelUpdates()
{
    if (!d->active)
        return;
    cancel();
    while (!d->pending.empty()) {
        const Pending p = std::move(d->pending.back());
        d->pending.pop_back();
        switch (p.kind) {
        case Pending::Kind::Insert:
            d->store.removeRow(p.row);
            d->shiftPending(p.row, -1);
            emit rowRemoved(p.row);
            break;
        case Pending::Kind::Modify:
            d->restoreRow(p.row, p.original);
            emit rowChanged(p.row);
            break;
        case Pending::Kind::Delete:
            d->store.insertRow(p.row);
            d->shiftPending(p.row, +1);
            d->restoreRow(p.row, p.original);
            emit rowInserted(p.row);
            break;
        }
    }
    const int count = d->store.rowCount();
    d->setCurrent(count == 0 ? -1 : std::clamp(d->current, 0, count - 1));
    d->eof = d->bof = count == 0;
}

} // namespace db
