#pragma once

#include "db/OracleBridge.h"
#include "db/PgSupport.h"
#include "db/QueryBinding.h"
#include "db/RowStore.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {

class Database;

// The fetching part of Query: moves a SELECT's rows from the server into a row store, by one of
// two strategies. A held cursor (WITH HOLD) sends the first batch at open and the rest on
// demand. A statement read again sends its first batch from a cursor in a short transaction and
// closes it; every later fetch runs the statement again, after the last key held when there is
// one, so nothing stays open on the server between fetches. For the access layer's own use.
class QueryFetcher {
public:
    using Progress = std::function<bool(qint64 rowsHeld)>;
    using ColumnsReady = std::function<void(std::vector<RowStore::ColumnInfo>)>;
    // A fetch stopped by its progress callback.
    struct Cancelled {};
    static constexpr int kAllRows = -1;

    // Rows go into store; columnsReady hears the columns of each new result before its rows.
    QueryFetcher(RowStore& store, ColumnsReady columnsReady);
    QueryFetcher(const QueryFetcher&) = delete;
    QueryFetcher& operator=(const QueryFetcher&) = delete;

    // Settings, read at open (see Query).
    int batchSize = 200;
    bool readAgain = false;
    QString readKey;
    QString orderColumn;
    bool orderDescending = false;
    std::string pinnedContext;

    // Opens the single SELECT s on db by the strategy the settings ask for and fetches its
    // first batch. Throws DatabaseError; a failed open leaves nothing open on the server.
    void open(Database& db, const oracle::PgStatement& s, const binding::Binder& bind);
    // Takes a whole result (columns and rows) that was not fetched through a cursor.
    void takeResult(const PGresult* r, PGconn* conn);
    // Fetches up to rows more rows (kAllRows: the rest) from db; returns how many came.
    // progress as Query::fetchAll describes it (Cancelled when it says stop).
    int fetch(Database* db, int rows, const Progress* progress = nullptr);
    // Closes a cursor still open on db (later, when the connection is busy). Never throws.
    void closeCursor(Database* db) noexcept;
    // Forgets the result: nothing fetched, everything fetched, no cursor.
    void reset();

    bool allFetched() const { return m_allFetched; }
    // A statement read again that has rows left to fetch.
    bool parked() const { return m_parked; }
    qint64 transferred() const { return m_transferred; }
    // The prepared result the data set opened on (read-again with a key).
    const std::string& context() const { return m_context; }

private:
    void setColumnsFrom(const PGresult* r, PGconn* conn);
    int appendRows(const PGresult* r);
    int streamRows(PGconn* conn, const std::string& sql, bool columns, bool keepLast = false,
                   const Progress* progress = nullptr);
    static std::string rowText(const PGresult* r, int row);
    int columnNamed(const QString& name) const;
    void findKey(const PGresult* r);
    std::string continuation(std::vector<pg::BindValue>& values) const;
    static std::string quotedName(const std::string& name);
    void openCursor(Database& db, PGconn* conn, const oracle::PgStatement& s, const binding::Binder& bind);
    void openReadAgain(PGconn* conn, const oracle::PgStatement& s, const binding::Binder& bind);
    int fetchAgain(PGconn* conn, int rows, const Progress* progress);
    static std::string fetchSql(int rows, const std::string& cursorName);

    RowStore& m_store;
    ColumnsReady m_columnsReady;

    std::string m_cursor;       // open server cursor; empty when none
    bool m_cursorLazy = false;  // declared inside a transaction: still executing on the server
    bool m_allFetched = true;
    qint64 m_transferred = 0;

    // Read again: the statement and its bind values as opened, the rows read from it so far
    // and the last of them as the server sent it.
    bool m_parked = false;  // rows remain, and no cursor holds them
    std::string m_statement;
    std::vector<pg::BindValue> m_binds;
    qint64 m_serverRows = 0;
    std::string m_lastRow;
    // ... read after a key: the key's place and name in the result, its value in the last row
    // held (as the server sent it), and the prepared result opened on.
    int m_keyColumn = -1;
    std::string m_keyName;
    std::string m_lastKey;
    std::string m_context;
    // ... and in another order: the column first (its place, name and last value held).
    int m_sortColumn = -1;
    std::string m_sortName;
    std::optional<std::string> m_lastSort;  // no value: NULL
};

}  // namespace db
