#include "db/QueryFetcher.h"

#include "db/Database.h"
#include "db/DatabaseError.h"

#include <algorithm>

namespace db {

namespace {

// Rows between two reports of a fetch with progress.
constexpr int kProgressRows = 1000;

}  // namespace

QueryFetcher::QueryFetcher(RowStore& store, ColumnsReady columnsReady)
    : m_store(store)
    , m_columnsReady(std::move(columnsReady))
{
}

void QueryFetcher::reset()
{
    m_transferred = 0;
    m_allFetched = true;
    m_cursorLazy = false;
    m_parked = false;
    m_statement.clear();
    m_binds.clear();
    m_serverRows = 0;
    m_lastRow.clear();
    m_keyColumn = -1;
    m_keyName.clear();
    m_lastKey.clear();
    m_context.clear();
    m_sortColumn = -1;
    m_sortName.clear();
    m_lastSort.reset();
}

void QueryFetcher::setColumnsFrom(const PGresult* r, PGconn* conn)
{
    std::vector<RowStore::ColumnInfo> columns;
    const int n = PQnfields(r);
    columns.reserve(std::size_t(n));
    bool dates = false;
    for (int i = 0; i < n; ++i) {
        const FieldType type = binding::typeOf(PQftype(r, i));
        dates = dates || type == FieldType::DateTime;
        columns.push_back({QString::fromStdString(oracle::oracleColumnName(PQfname(r, i))), type});
    }
    m_columnsReady(std::move(columns));
    const char* style = PQparameterStatus(conn, "DateStyle");
    const std::string_view ds = style ? style : "ISO";
    if (dates && ds.substr(0, 8) == "Postgres")
        throw DatabaseError("Dates in the session's DateStyle '" + std::string(ds) + "' cannot be read; use ISO");
    m_store.setMonthBeforeDay(ds.substr(0, 3) == "SQL" && ds.find("MDY") != std::string_view::npos);
}

int QueryFetcher::appendRows(const PGresult* r)
{
    const int rows = PQntuples(r);
    const int cols = std::min(PQnfields(r), m_store.columnCount());
    for (int row = 0; row < rows; ++row) {
        m_store.beginRow();
        for (int col = 0; col < cols; ++col) {
            if (PQgetisnull(r, row, col))
                m_store.appendCell(nullptr, 0);
            else
                m_store.appendCell(PQgetvalue(r, row, col), PQgetlength(r, row, col));
        }
        m_store.endRow();
    }
    m_transferred += rows;
    return rows;
}

void QueryFetcher::takeResult(const PGresult* r, PGconn* conn)
{
    setColumnsFrom(r, conn);
    appendRows(r);
    m_allFetched = true;
}

void QueryFetcher::closeCursor(Database* db) noexcept
{
    if (m_cursor.empty())
        return;
    std::string name = std::move(m_cursor);
    m_cursor.clear();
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
// With keepLast, the last row also stays in m_lastRow as the server sent it. progress hears
// of the rows held at the first row and every kProgressRows rows; false from it stops the
// stream (Cancelled).
int QueryFetcher::streamRows(PGconn* conn, const std::string& sql, bool columns, bool keepLast,
                             const Progress* progress)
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
            m_lastRow = rowText(r, rows - 1);
        if (m_keyColumn >= 0 && rows > 0) {
            m_lastKey.assign(PQgetvalue(r, rows - 1, m_keyColumn),
                             std::size_t(PQgetlength(r, rows - 1, m_keyColumn)));
            if (m_sortColumn >= 0) {
                if (PQgetisnull(r, rows - 1, m_sortColumn))
                    m_lastSort.reset();
                else
                    m_lastSort.emplace(PQgetvalue(r, rows - 1, m_sortColumn),
                                       std::size_t(PQgetlength(r, rows - 1, m_sortColumn)));
            }
        }
        const int before = got;
        got += rows;
        if (progress && *progress && rows > 0 && before % kProgressRows == 0
            && !(*progress)(m_store.rowCount()))
            throw Cancelled();
    });
    return got;
}

// A row of a result as one string (each cell: a null flag, its length, its bytes).
std::string QueryFetcher::rowText(const PGresult* r, int row)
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

int QueryFetcher::columnNamed(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (int i = 0; i < m_store.columnCount(); ++i)
        if (m_store.column(i).name.toUpper() == wanted)
            return i;
    return -1;
}

void QueryFetcher::findKey(const PGresult* r)
{
    m_keyColumn = -1;
    m_keyName.clear();
    if (readKey.isEmpty())
        return;
    m_keyColumn = columnNamed(readKey);
    if (m_keyColumn < 0)
        throw DatabaseError("The key column " + readKey.toStdString() + " is not in the result");
    m_keyName = PQfname(r, m_keyColumn);
    m_sortColumn = -1;
    m_sortName.clear();
    if (orderColumn.isEmpty())
        return;
    m_sortColumn = columnNamed(orderColumn);
    if (m_sortColumn < 0)
        throw DatabaseError("The order column " + orderColumn.toStdString() + " is not in the result");
    m_sortName = PQfname(r, m_sortColumn);
}

// The condition and order that continue a statement read after a key, in its own order:
// rows after the last (value, key) held, nulls placed as PostgreSQL places them (last going
// up, first going down). values gets the binds.
std::string QueryFetcher::continuation(std::vector<pg::BindValue>& values) const
{
    const std::string key = "ccp_chave." + quotedName(m_keyName);
    values.push_back({pg::kUnknownOid, m_lastKey});
    const std::string k = "$" + std::to_string(values.size());
    if (m_sortColumn < 0)
        return " WHERE " + key + " > " + k + " ORDER BY " + key;
    const std::string col = "ccp_chave." + quotedName(m_sortName);
    const std::string dir = orderDescending ? " DESC" : "";
    std::string where;
    if (!m_lastSort) {
        // among the nulls: going up they come last, going down first
        where = "(" + col + " IS NULL AND " + key + " > " + k + ")";
        if (orderDescending)
            where += " OR " + col + " IS NOT NULL";
    } else {
        values.push_back({pg::kUnknownOid, *m_lastSort});
        const std::string v = "$" + std::to_string(values.size());
        where = col + (orderDescending ? " < " : " > ") + v + " OR (" + col + " = " + v + " AND " + key + " > " + k + ")";
        if (!orderDescending)
            where += " OR " + col + " IS NULL";
    }
    return " WHERE " + where + " ORDER BY " + col + dir + ", " + key;
}

std::string QueryFetcher::quotedName(const std::string& name)
{
    std::string q = "\"";
    for (const char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + '"';
}

void QueryFetcher::open(Database& db, const oracle::PgStatement& s, const binding::Binder& bind)
{
    PGconn* conn = db.connection();
    if (readAgain)
        openReadAgain(conn, s, bind);
    else
        openCursor(db, conn, s, bind);
}

// A server cursor that outlives the statement's transaction: only the first batch crosses
// now, and the connection stays in autocommit.
void QueryFetcher::openCursor(Database& db, PGconn* conn, const oracle::PgStatement& s, const binding::Binder& bind)
{
    const std::string name = pg::uniqueName("ccp_cursor_");
    const bool inTransaction = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    std::optional<pg::AtomicScope> guard;
    if (inTransaction)
        guard.emplace(conn);
    pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + s.text, bind(s));
    try {
        const int got = streamRows(conn, fetchSql(batchSize, name), true);
        m_allFetched = got < batchSize;
        if (m_allFetched && guard)
            pg::exec(conn, "CLOSE " + name);
        else
            m_cursor = name;
        if (guard)
            guard->finish();
    } catch (...) {
        if (!guard)
            pg::tryExec(conn, "CLOSE " + name);
        m_cursor.clear();
        throw;
    }
    m_cursorLazy = inTransaction;
    if (m_allFetched)
        closeCursor(&db);
}

// Reads the first batch of a statement read again on demand: a cursor in a short
// transaction of its own (a savepoint inside the host's), closed before it ends, so the
// server computes this batch and nothing more and nothing stays open.
void QueryFetcher::openReadAgain(PGconn* conn, const oracle::PgStatement& s, const binding::Binder& bind)
{
    m_statement = s.text;
    m_binds = bind(s);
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
        m_context = PQgetvalue(now.get(), 0, 1);
    }
    pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR " + m_statement, m_binds);
    const int got = streamRows(conn, fetchSql(batchSize, name), true, true);
    pg::exec(conn, "CLOSE " + name);
    if (!readKey.isEmpty())
        pg::exec(conn, "SELECT set_config('talvo.cursor_carga', $1, true)", {{pg::kUnknownOid, previous}});
    scope.finish();
    m_serverRows = got;
    m_allFetched = got < batchSize;
    m_parked = !m_allFetched;
}

// The next `rows` rows (kAllRows: the rest) of a statement read again: it runs once more
// in a short transaction, skips the rows already read (the last of them must be as it was,
// or the rows would not follow on) and streams the next ones. A failure or a cancel at any
// point rolls that short transaction back: nothing stays open, the rows held stay.
int QueryFetcher::fetchAgain(PGconn* conn, int rows, const Progress* progress)
{
    const int before = m_store.rowCount();
    const std::string name = pg::uniqueName("ccp_cursor_");
    std::string lastHeld = m_lastRow;
    std::string lastKeyHeld = m_lastKey;
    std::optional<std::string> lastSortHeld = m_lastSort;
    int got = 0;
    try {
        pg::AtomicScope scope(conn);
        if (m_keyColumn >= 0) {
            // after the last key held, in the prepared result this data set opened on
            // (in another order than the key's, the prepared result is read whole each time)
            const pg::Result was = pg::exec(
                conn,
                "SELECT coalesce(current_setting('talvo.cursor_carga', true), ''), "
                "set_config('talvo.cursor_carga', $1, true), set_config('talvo.cursor_chave', $2, true)",
                {{pg::kUnknownOid, m_context}, {pg::kUnknownOid, m_sortColumn < 0 ? m_lastKey : std::string()}});
            const std::string previous = PQgetvalue(was.get(), 0, 0);
            std::vector<pg::BindValue> values = m_binds;
            const std::string rest = continuation(values);
            pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR SELECT * FROM (\n" + m_statement + "\n) ccp_chave" + rest,
                     values);
            got = streamRows(conn, fetchSql(rows, name), false, false, progress);
            pg::exec(conn, "CLOSE " + name);
            pg::exec(conn, "SELECT set_config('talvo.cursor_carga', $1, true), set_config('talvo.cursor_chave', '', true)",
                     {{pg::kUnknownOid, previous}});
            scope.finish();
            m_serverRows += got;
            if (rows == kAllRows || got < rows) {
                m_allFetched = true;
                m_parked = false;
            }
            return got;
        }
        pg::exec(conn, "DECLARE " + name + " NO SCROLL CURSOR FOR " + m_statement, m_binds);
        if (m_serverRows > 1)
            pg::exec(conn, "MOVE FORWARD " + std::to_string(m_serverRows - 1) + " FROM " + name);
        const pg::Result last = pg::exec(conn, "FETCH FORWARD 1 FROM " + name);
        if (PQntuples(last.get()) != 1 || rowText(last.get(), 0) != m_lastRow)
            throw DatabaseError("The query's rows changed in the database since it was opened. Open it again.");
        got = streamRows(conn, fetchSql(rows, name), false, rows != kAllRows, progress);
        pg::exec(conn, "CLOSE " + name);
        scope.finish();
    } catch (...) {
        // the rows of a failed fetch are not part of the data set (the views never heard of them)
        m_transferred -= m_store.rowCount() - before;
        while (m_store.rowCount() > before)
            m_store.removeRow(m_store.rowCount() - 1);
        m_lastRow = std::move(lastHeld);
        m_lastKey = std::move(lastKeyHeld);
        m_lastSort = std::move(lastSortHeld);
        throw;
    }
    m_serverRows += got;
    if (rows == kAllRows || got < rows) {
        m_allFetched = true;
        m_parked = false;
        m_lastRow.clear();
    }
    return got;
}

std::string QueryFetcher::fetchSql(int rows, const std::string& cursorName)
{
    return (rows == kAllRows ? std::string("FETCH ALL FROM ") : "FETCH FORWARD " + std::to_string(rows) + " FROM ")
        + cursorName;
}

int QueryFetcher::fetch(Database* db, int rows, const Progress* progress)
{
    if (m_allFetched || !db || (m_cursor.empty() && !m_parked))
        return 0;
    PGconn* conn = db->connection();
    int got = 0;
    if (m_parked) {
        got = fetchAgain(conn, rows, progress);
    } else {
        // A cursor still executing inside a transaction can fail on the server; that must
        // not spoil the transaction.
        std::optional<pg::AtomicScope> guard;
        if (m_cursorLazy && PQtransactionStatus(conn) == PQTRANS_INTRANS)
            guard.emplace(conn);
        got = streamRows(conn, fetchSql(rows, m_cursor), false);
        if (rows == kAllRows || got < rows) {
            m_allFetched = true;
            if (guard) {
                pg::exec(conn, "CLOSE " + m_cursor);
                m_cursor.clear();
            }
        }
        if (guard)
            guard->finish();
    }
    if (m_allFetched)
        closeCursor(db);
    return got;
}

}  // namespace db
