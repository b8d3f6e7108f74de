/*
 * Runs statements through libpq and lets callers work in UTF-8 whatever the connection's client
 * encoding. A normal call refuses NUL bytes, converts the statement, sends it, and either converts
 * the rows back or throws a DatabaseError built from the server's report. Cleanup code uses a
 * quieter path that only tells success from failure, because it runs where an exception must not
 * escape. The atomic scope joins the two: it opens a transaction or savepoint, finish keeps the
 * work, and destruction without finish undoes it.
 */
#include "db/PgSupport.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace db::pg {

namespace {

std::string trimmed(const char* text)
{
    // libpq ends its messages with a line break, which would otherwise show up inside the
    // exception text.
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A null result counts as a failure too, since PQresultStatus reports PGRES_FATAL_ERROR for it.
bool succeeded(const PGresult* r)
{
    switch (PQresultStatus(r)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
    case PGRES_SINGLE_TUPLE:
        return true;
    default:
        return false;
    }
}

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined stand for the C1 controls.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const char* encodingName(ClientEncoding e)
{
    switch (e) {
    case ClientEncoding::Utf8: return "UTF8";
    case ClientEncoding::Latin1: return "LATIN1";
    case ClientEncoding::Win1252: return "WIN1252";
    case ClientEncoding::SqlAscii: return "SQL_ASCII";
    }
    return "";
}

std::optional<ClientEncoding> knownEncoding(PGconn* conn)
{
    // This reads the value libpq last heard from the server and sends no query. With no connection
    // or no reported value, UTF8 is assumed; an empty optional means an encoding this module
    // cannot convert.
    const char* name = conn ? PQparameterStatus(conn, "client_encoding") : nullptr;
    if (!name || std::strcmp(name, "UTF8") == 0)
        return ClientEncoding::Utf8;
    if (std::strcmp(name, "LATIN1") == 0)
        return ClientEncoding::Latin1;
    if (std::strcmp(name, "WIN1252") == 0)
        return ClientEncoding::Win1252;
    if (std::strcmp(name, "SQL_ASCII") == 0)
        return ClientEncoding::SqlAscii;
    return std::nullopt;
}

// The other two need no mapping of bytes on the way in: their text passes through unchanged.
bool converts(ClientEncoding e) { return e == ClientEncoding::Latin1 || e == ClientEncoding::Win1252; }

// Server texts in messages: converted when the encoding is known, as they are otherwise.
std::string messageText(PGconn* conn, const std::string& s)
{
    // An unknown encoding is tolerated here, because throwing while a message is being built would
    // hide the server's error.
    const auto e = knownEncoding(conn);
    return e && converts(*e) ? fromClient(s, *e) : s;
}

// A copy of a result that returns rows with its texts (names and values) in UTF-8.
Result convertRows(Result r, ClientEncoding e)
{
    const int fields = PQnfields(r.get());
    // Results without columns go back untouched, which also preserves their command tag; commit
    // depends on reading it. The copy built below carries columns and rows but no tag.
    if (!converts(e) || fields == 0)
        return r;
    // attrs keeps raw pointers into these strings, so the vector gets its full size at once and
    // must outlive the PQsetResultAttrs call, which makes its own copies.
    std::vector<std::string> names(static_cast<std::size_t>(fields));
    std::vector<PGresAttDesc> attrs(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i) {
        names[std::size_t(i)] = fromClient(PQfname(r.get(), i), e);
        attrs[std::size_t(i)] = {names[std::size_t(i)].data(), PQftable(r.get(), i), PQftablecol(r.get(), i),
                                 PQfformat(r.get(), i), PQftype(r.get(), i), PQfsize(r.get(), i), PQfmod(r.get(), i)};
    }
    // The status is carried over so that stream's callback can still tell a single row from the
    // end of the rows.
    Result out(PQmakeEmptyPGresult(nullptr, PQresultStatus(r.get())));
    if (!out || !PQsetResultAttrs(out.get(), fields, attrs.data()))
        throw DatabaseError("Out of memory while reading the result");
    const int rows = PQntuples(r.get());
    // PQsetvalue adds a row only when the index equals the current row count, so rows have to be
    // filled in ascending order.
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < fields; ++col) {
            bool ok;
            if (PQgetisnull(r.get(), row, col)) {
                // The length -1 marks an SQL null, which keeps it apart from an empty text of
                // length 0.
                ok = PQsetvalue(out.get(), row, col, nullptr, -1);
            } else {
                std::string v = fromClient(std::string_view(PQgetvalue(r.get(), row, col),
                                                             std::size_t(PQgetlength(r.get(), row, col))), e);
                ok = PQsetvalue(out.get(), row, col, v.data(), int(v.size()));
            }
            if (!ok)
                throw DatabaseError("Out of memory while reading the result");
        }
    }
    return out;
}

} // namespace

ClientEncoding clientEncoding(PGconn* conn)
{
    if (const auto e = knownEncoding(conn))
        return *e;
    // The name cannot be null at this point, because a missing one was already taken as UTF8.
    throw DatabaseError(std::string("The connection's client encoding ") + PQparameterStatus(conn, "client_encoding")
                        + " is not supported: the module works with UTF8, LATIN1, WIN1252 or SQL_ASCII");
}

std::string toClient(std::string_view utf8, ClientEncoding e)
{
    if (e == ClientEncoding::Utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    if (e == ClientEncoding::SqlAscii) {
        for (char c : utf8)
            if (static_cast<unsigned char>(c) >= 0x80)
                throw DatabaseError("The text holds characters other than ASCII, which the connection's client "
                                    "encoding SQL_ASCII cannot carry");
        return std::string(utf8);
    }
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Latin-1 bytes equal their code points. Windows-1252 agrees except from 0x80 to 0x9F, so
        // code points in that range go to the table instead.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (e == ClientEncoding::Latin1 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        if (e == ClientEncoding::Win1252) {
            const char16_t* hit = std::find(std::begin(kWin1252High), std::end(kWin1252High), c);
            if (hit != std::end(kWin1252High)) {
                // The position in the table gives the byte: the right single quote U+2019 is at
                // index 18, so it becomes 0x92.
                out += char(0x80 + (hit - kWin1252High));
                continue;
            }
        }
        // A character beyond U+FFFF takes two QChars; both are shown, since half a pair is not a
        // printable character.
        const QString shown = text.at(i).isSurrogate() && i + 1 < text.size() ? text.mid(i, 2) : text.mid(i, 1);
        throw DatabaseError("The text holds the character '" + shown.toStdString() + "', which the connection's client encoding "
                            + encodingName(e) + " cannot carry");
    }
    return out;
}

std::string fromClient(std::string_view text, ClientEncoding e)
{
    if (!converts(e))
        return std::string(text);
    QString s;
    s.reserve(qsizetype(text.size()));
    for (char ch : text) {
        // The unsigned copy matters: with a signed char, bytes from 0x80 up would be negative and
        // miss the table.
        const auto c = static_cast<unsigned char>(ch);
        s += QChar(e == ClientEncoding::Win1252 && c >= 0x80 && c < 0xA0 ? kWin1252High[c - 0x80] : char16_t(c));
    }
    return s.toStdString();
}

DatabaseError errorOf(const PGresult* result, PGconn* conn)
{
    // Only errors reported in fields have a primary message. Without one, the text falls back to
    // the result's message, then the connection's, then a fixed sentence.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!primary) {
        std::string text = result ? messageText(conn, trimmed(PQresultErrorMessage(result))) : std::string();
        if (text.empty())
            text = messageText(conn, trimmed(PQerrorMessage(conn)));
        if (text.empty())
            text = "The database connection failed";
        return DatabaseError(text);
    }
    std::string text = messageText(conn, primary);
    const struct {
        int field;
        const char* label;
    } lines[] = {{PG_DIAG_MESSAGE_DETAIL, "DETAIL:  "}, {PG_DIAG_MESSAGE_HINT, "HINT:  "}, {PG_DIAG_CONTEXT, "CONTEXT:  "}};
    for (const auto& line : lines) {
        if (const char* value = PQresultErrorField(result, line.field)) {
            text += '\n';
            text += line.label;
            text += messageText(conn, value);
        }
    }
    // These field texts belong to the result, so the exception has to be built before the result
    // is cleared.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return DatabaseError(text, state ? state : "");
}

namespace {

// libpq takes texts up to their first NUL: a statement or value holding one would go out cut
// short, so it is refused instead.
void refuseNul(const std::string& sql, const std::vector<BindValue>& values)
{
    if (sql.find('\0') != std::string::npos)
        throw DatabaseError("The statement holds the character NUL, which the database does not accept");
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].text && values[i].text->find('\0') != std::string::npos)
            throw DatabaseError("The value of parameter " + std::to_string(i + 1)
                                + " holds the character NUL, which the database does not accept");
}

} // namespace

Result exec(PGconn* conn, const std::string& sql, const std::vector<BindValue>& values)
{
    if (!conn)
        throw DatabaseError("The database is not connected");
    refuseNul(sql, values);
    // The encoding is looked up on each call because a SET client_encoding in between can change
    // it.
    const ClientEncoding encoding = clientEncoding(conn);
    const std::string statement = toClient(sql, encoding);
    Result r;
    if (values.empty()) {
        // Even without values this uses the extended protocol, which accepts a single command per
        // call; the last 0 asks for results as text.
        r.reset(PQexecParams(conn, statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    } else {
        std::vector<Oid> types;
        std::vector<std::optional<std::string>> converted;
        std::vector<const char*> texts;
        types.reserve(values.size());
        // The reserve is needed for correctness: texts points into these strings, and a
        // reallocation would move the short ones and leave those pointers dangling.
        converted.reserve(values.size());
        texts.reserve(values.size());
        for (const BindValue& v : values) {
            // A type of 0 leaves the server to infer the parameter's type.
            types.push_back(v.type);
            converted.push_back(v.text ? std::optional<std::string>(toClient(*v.text, encoding)) : std::nullopt);
            // A null pointer sends SQL null, while an empty string still has a valid pointer and
            // is sent as empty text.
            texts.push_back(converted.back() ? converted.back()->c_str() : nullptr);
        }
        r.reset(PQexecParams(conn, statement.c_str(), int(values.size()), types.data(), texts.data(), nullptr,
                             nullptr, 0));
    }
    if (!r || !succeeded(r.get()))
        throw errorOf(r.get(), conn);
    return convertRows(std::move(r), encoding);
}

bool tryExec(PGconn* conn, const std::string& sql) noexcept
{
    if (!conn)
        return false;
    // The text goes out without encoding conversion, and the error is dropped with the result.
    Result r(PQexec(conn, sql.c_str()));
    return r && succeeded(r.get());
}

namespace {

struct CancelDeleter {
    void operator()(PGcancel* c) const noexcept { PQfreeCancel(c); }
};

// Reads what is left of a streamed statement, first asking the server to stop sending it.
void abandon(PGconn* conn) noexcept
{
    // If no cancel object can be had, the rest is simply read to its end, which takes longer but
    // leaves the connection in the same state.
    std::unique_ptr<PGcancel, CancelDeleter> cancel(PQgetCancel(conn));
    char message[256];
    if (cancel)
        PQcancel(cancel.get(), message, sizeof message);
    // libpq accepts no new command until PQgetResult has returned null. The error that a
    // successful cancel produces is discarded here as well.
    for (;;) {
        const Result r(PQgetResult(conn));
        if (!r)
            break;
    }
}

} // namespace

void stream(PGconn* conn, const std::string& sql, const std::function<void(const PGresult*)>& onRow)
{
    if (!conn)
        throw DatabaseError("The database is not connected");
    refuseNul(sql, {});
    const ClientEncoding encoding = clientEncoding(conn);
    if (!PQsendQuery(conn, toClient(sql, encoding).c_str()))
        throw errorOf(nullptr, conn);
    // This only works between sending the query and fetching its first result.
    PQsetSingleRowMode(conn);
    std::optional<DatabaseError> failure;
    try {
        while (PGresult* raw = PQgetResult(conn)) {
            Result r(raw);
            switch (PQresultStatus(r.get())) {
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK:
                // a row, or the end of the rows (all of them when single-row mode could not be set)
                r = convertRows(std::move(r), encoding);
                // The callback also gets the closing result, which has no rows in single-row mode,
                // so it must go by PQntuples. The pointer is valid only during the call.
                onRow(r.get());
                break;
            default:
                // The first error is kept and thrown after the loop, so that the remaining results
                // are read and the connection is free again.
                if (!failure)
                    failure = errorOf(r.get(), conn);
                break;
            }
        }
    } catch (...) {
        // An exception from the callback or the conversion leaves results unread; they have to be
        // cleared before the connection can take another statement.
        abandon(conn);
        throw;
    }
    if (failure)
        throw *failure;
}

std::string uniqueName(const char* prefix)
{
    // The counter is not atomic, so names are distinct only as long as calls from different
    // threads do not overlap.
    static unsigned long long counter = 0;
    return prefix + std::to_string(++counter);
}

// True means there is nothing more to do for this cursor, not that CLOSE succeeded; false means it
// may still be open.
bool closeCursor(PGconn* conn, const std::string& name) noexcept
{
    switch (PQtransactionStatus(conn)) {
    case PQTRANS_IDLE:
        tryExec(conn, "CLOSE " + name);
        return true;
    case PQTRANS_INTRANS: {
        std::string savepoint;
        try {
            savepoint = uniqueName("ccp_savepoint_");
        } catch (...) {
            return false;
        }
        // A failed CLOSE would put the caller's whole transaction into the error state. Rolling
        // back to the savepoint undoes that, and since the rollback leaves the savepoint defined,
        // it is released in both cases.
        if (tryExec(conn, "SAVEPOINT " + savepoint)) {
            if (!tryExec(conn, "CLOSE " + name))
                tryExec(conn, "ROLLBACK TO SAVEPOINT " + savepoint);
            tryExec(conn, "RELEASE SAVEPOINT " + savepoint);
        }
        return true;
    }
    // In a failed transaction the server refuses CLOSE, so it is not attempted.
    case PQTRANS_INERROR:
        return false;
    default:
        // connection lost or busy: the cursor goes with the session
        return true;
    }
}

void commit(PGconn* conn)
{
    Result r = exec(conn, "COMMIT");
    // COMMIT in a failed transaction raises no error: the server rolls back and answers with the
    // tag ROLLBACK, so the tag is the only sign that the work was lost.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        throw DatabaseError("The transaction was rolled back: one of its statements had failed");
}

AtomicScope::AtomicScope(PGconn* conn)
    : m_conn(conn)
{
    switch (PQtransactionStatus(conn)) {
    case PQTRANS_IDLE:
        exec(conn, "BEGIN");
        m_mode = Mode::Transaction;
        break;
    case PQTRANS_INTRANS:
        // A fresh name for each scope lets scopes nest without one savepoint hiding another.
        m_savepoint = uniqueName("ccp_savepoint_");
        exec(conn, "SAVEPOINT " + m_savepoint);
        m_mode = Mode::Savepoint;
        break;
    default:
        // a failed transaction: the statements themselves report it
        break;
    }
}

AtomicScope::~AtomicScope()
{
    switch (m_mode) {
    case Mode::Transaction:
        tryExec(m_conn, "ROLLBACK");
        break;
    case Mode::Savepoint:
        // ROLLBACK TO undoes the work but keeps the savepoint, hence the release. tryExec is used
        // because a destructor must not throw.
        if (tryExec(m_conn, "ROLLBACK TO SAVEPOINT " + m_savepoint))
            tryExec(m_conn, "RELEASE SAVEPOINT " + m_savepoint);
        break;
    case Mode::None:
        break;
    }
}

void AtomicScope::commitAll(bool restart)
{
    // Committing ends any savepoint of this scope, so the mode is cleared first; if the commit
    // throws, the destructor has nothing to undo.
    m_mode = Mode::None;
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        commit(m_conn);
    if (restart) {
        exec(m_conn, "BEGIN");
        // After a restart the scope owns a whole transaction, even if it began as a savepoint, so
        // finish will commit it and the destructor roll it back.
        m_mode = Mode::Transaction;
    }
}

void AtomicScope::finish()
{
    const Mode mode = m_mode;
    // Cleared before the statement runs, so an exception from it does not lead the destructor to
    // roll back as well.
    m_mode = Mode::None;
    if (mode == Mode::Transaction)
        commit(m_conn);
    else if (mode == Mode::Savepoint)
        exec(m_conn, "RELEASE SAVEPOINT " + m_savepoint);
}

} // namespace db::pg
