#include "db/PgSupport.h"

#include <cstring>

namespace db::pg {

namespace {

std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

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

} // namespace

DatabaseError errorOf(const PGresult* result, PGconn* conn)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!primary) {
        std::string text = result ? trimmed(PQresultErrorMessage(result)) : std::string();
        if (text.empty())
            text = trimmed(PQerrorMessage(conn));
        if (text.empty())
            text = "The database connection failed";
        return DatabaseError(text);
    }
    std::string text = primary;
    const struct {
        int field;
        const char* label;
    } lines[] = {{PG_DIAG_MESSAGE_DETAIL, "DETAIL:  "}, {PG_DIAG_MESSAGE_HINT, "HINT:  "}, {PG_DIAG_CONTEXT, "CONTEXT:  "}};
    for (const auto& line : lines) {
        if (const char* value = PQresultErrorField(result, line.field)) {
            text += '\n';
            text += line.label;
            text += value;
        }
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return DatabaseError(text, state ? state : "");
}

Result exec(PGconn* conn, const std::string& sql, const std::vector<BindValue>& values)
{
    if (!conn)
        throw DatabaseError("The database is not connected");
    Result r;
    if (values.empty()) {
        r.reset(PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    } else {
        std::vector<Oid> types;
        std::vector<const char*> texts;
        types.reserve(values.size());
        texts.reserve(values.size());
        for (const BindValue& v : values) {
            types.push_back(v.type);
            texts.push_back(v.text ? v.text->c_str() : nullptr);
        }
        r.reset(PQexecParams(conn, sql.c_str(), int(values.size()), types.data(), texts.data(), nullptr, nullptr, 0));
    }
    if (!r || !succeeded(r.get()))
        throw errorOf(r.get(), conn);
    return r;
}

bool tryExec(PGconn* conn, const std::string& sql) noexcept
{
    if (!conn)
        return false;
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
    std::unique_ptr<PGcancel, CancelDeleter> cancel(PQgetCancel(conn));
    char message[256];
    if (cancel)
        PQcancel(cancel.get(), message, sizeof message);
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
    if (!PQsendQuery(conn, sql.c_str()))
        throw errorOf(nullptr, conn);
    PQsetSingleRowMode(conn);
    std::optional<DatabaseError> failure;
    try {
        while (PGresult* raw = PQgetResult(conn)) {
            const Result r(raw);
            switch (PQresultStatus(r.get())) {
            case PGRES_SINGLE_TUPLE:
                onRow(r.get());
                break;
            case PGRES_TUPLES_OK:
                // the end of the rows; all of them when single-row mode could not be set
                onRow(r.get());
                break;
            default:
                if (!failure)
                    failure = errorOf(r.get(), conn);
                break;
            }
        }
    } catch (...) {
        abandon(conn);
        throw;
    }
    if (failure)
        throw *failure;
}

std::string uniqueName(const char* prefix)
{
    static unsigned long long counter = 0;
    return prefix + std::to_string(++counter);
}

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
        if (tryExec(conn, "SAVEPOINT " + savepoint)) {
            if (!tryExec(conn, "CLOSE " + name))
                tryExec(conn, "ROLLBACK TO SAVEPOINT " + savepoint);
            tryExec(conn, "RELEASE SAVEPOINT " + savepoint);
        }
        return true;
    }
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
        if (tryExec(m_conn, "ROLLBACK TO SAVEPOINT " + m_savepoint))
            tryExec(m_conn, "RELEASE SAVEPOINT " + m_savepoint);
        break;
    case Mode::None:
        break;
    }
}

void AtomicScope::commitAll(bool restart)
{
    m_mode = Mode::None;
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        commit(m_conn);
    if (restart) {
        exec(m_conn, "BEGIN");
        m_mode = Mode::Transaction;
    }
}

void AtomicScope::finish()
{
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode == Mode::Transaction)
        commit(m_conn);
    else if (mode == Mode::Savepoint)
        exec(m_conn, "RELEASE SAVEPOINT " + m_savepoint);
}

} // namespace db::pg
