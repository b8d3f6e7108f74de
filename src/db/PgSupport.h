#pragma once

// libpq helpers of the access layer (not for use outside src/db).

#include "db/DatabaseError.h"

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::pg {

struct ResultDeleter {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
// Owns a PGresult: freed when it goes out of scope.
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnectionDeleter {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
// Owns a connection of the access layer's own login (never an adopted one).
using OwnedConnection = std::unique_ptr<PGconn, ConnectionDeleter>;

// Type OIDs the access layer binds with.
constexpr Oid kUnknownOid = 0;
constexpr Oid kByteaOid = 17;
constexpr Oid kNumericOid = 1700;
constexpr Oid kTimestampOid = 1114;

// A bind value in the server's text form; no text is NULL.
struct BindValue {
    Oid type = kUnknownOid;
    std::optional<std::string> text;
};

// Client encodings whose text the access layer converts to and from UTF-8. SQL_ASCII carries
// ASCII text only (the server does not convert it).
enum class ClientEncoding { Utf8, Latin1, Win1252, SqlAscii };

// The connection's client_encoding as the server last reported it; throws DatabaseError naming
// it when the layer cannot convert it. Sends nothing.
ClientEncoding clientEncoding(PGconn* conn);
// UTF-8 text in the given encoding; throws DatabaseError for a character it cannot carry.
std::string toClient(std::string_view utf8, ClientEncoding encoding);
// Text in the given encoding as UTF-8.
std::string fromClient(std::string_view text, ClientEncoding encoding);

// The server's full text of a failed result: the primary message, then the DETAIL, HINT and
// CONTEXT lines; the connection's message when there is no result.
DatabaseError errorOf(const PGresult* result, PGconn* conn);

// Runs one statement; throws DatabaseError with the server's text. The statement and values are
// UTF-8, and so are the texts of the result: they travel in the connection's encoding.
Result exec(PGconn* conn, const std::string& sql, const std::vector<BindValue>& values = {});
// Runs one statement for a clean-up: never throws, false when it failed.
bool tryExec(PGconn* conn, const std::string& sql) noexcept;

// Runs a statement that returns rows and hands each row to onRow as it arrives (single-row
// mode), so that the server's work and the caller's overlap. onRow gets a result holding one
// row (or, when the statement returned none, one holding only the columns). Throws DatabaseError;
// the connection is left ready for the next statement also when onRow throws.
void stream(PGconn* conn, const std::string& sql, const std::function<void(const PGresult*)>& onRow);

// A name of its own in this process, for cursors and savepoints.
std::string uniqueName(const char* prefix);

// Makes what runs while it lives atomic: BEGIN ... COMMIT outside a transaction,
// SAVEPOINT ... RELEASE inside one. Destroyed before finish(), it undoes that work only.
class AtomicScope {
public:
    explicit AtomicScope(PGconn* conn);
    ~AtomicScope();
    AtomicScope(const AtomicScope&) = delete;
    AtomicScope& operator=(const AtomicScope&) = delete;

    // A COMMIT among the statements: ends the whole transaction in progress (the caller's too);
    // what follows runs in a new transaction of the scope's own when restart is set.
    void commitAll(bool restart);
    // Keeps the work.
    void finish();

private:
    enum class Mode { None, Transaction, Savepoint };
    PGconn* m_conn;
    Mode m_mode = Mode::None;
    std::string m_savepoint;
};

// Closes a server cursor without ever spoiling the transaction in progress (a cursor that a
// rollback took with it is simply gone). False when it could not be sent now: the transaction
// in progress has failed.
bool closeCursor(PGconn* conn, const std::string& name) noexcept;

// COMMIT that reports a transaction the server rolled back (an earlier statement had failed).
void commit(PGconn* conn);

} // namespace db::pg
