/*
 * Manages one libpq connection, either lent by the host or opened from parameter lines, together
 * with the queries that run on it. Both kinds end up in the same handle, which statements reach
 * through connection(); that call logs in on demand. Letting go of a connection closes the
 * attached queries first, while the handle is still valid. Objects enter a process-wide list on
 * construction and leave it on destruction, which is what the lookup by alias searches.
 */
#include "db/Database.h"

#include "db/DatabaseError.h"
#include "db/PgSupport.h"
#include "db/Query.h"

#include <QPointer>

#include <libpq-fe.h>

#include <algorithm>

namespace db {

namespace {

// Holds plain pointers in construction order. They stay valid because the destructor removes its
// own entry; when two databases share an alias, the older one is found.
std::vector<Database*>& registry()
{
    static std::vector<Database*> databases;
    return databases;
}

// A "SERVER NAME" that is a libpq connection string or URI rather than a service name.
bool isConnectionString(const QString& server)
{
    return server.contains(u'=') || server.startsWith(u"postgres://") || server.startsWith(u"postgresql://");
}

} // namespace

// When adopted is true, handle belongs to the host and own is empty. After an own login, handle is
// just a view of what own holds. With no connection, handle is null.
struct Database::Impl {
    QString alias;
    QStringList params;
    PGconn* handle = nullptr;    // the live connection: adopted or own
    bool adopted = false;
    pg::OwnedConnection own;     // set only for the own login
    // Guarded pointers turn null when a query is destroyed without detaching, so the loops here
    // skip such entries.
    std::vector<QPointer<Query>> queries;
    std::vector<std::string> cursorsToClose;
};

Database::Database(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    registry().push_back(this);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // closing only lets go of the connection; nothing left to report to
    }
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

QString Database::aliasName() const
{
    return d->alias;
}

void Database::setAliasName(const QString& alias)
{
    d->alias = alias;
}

Database* Database::findByAlias(const QString& alias)
{
    for (Database* db : registry())
        if (db->d->alias.compare(alias, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

QStringList Database::params() const
{
    return d->params;
}

void Database::setParams(const QStringList& lines)
{
    if (isConnected())
        throw DatabaseError("Cannot change the parameters of an open database");
    d->params = lines;
}

// The first matching line wins, and only the first '=' separates name from value, so "SERVER
// NAME=host=db dbname=app" yields "host=db dbname=app". A line without '=' counts as a name with
// an empty value; a missing name gives the same empty result.
QString Database::paramValue(const QString& name) const
{
    for (const QString& line : d->params) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return {};
}

void Database::adoptHandle(PGconn* handle)
{
    if (!handle)
        throw DatabaseError("Invalid connection handle: none was given");
    if (PQstatus(handle) != CONNECTION_OK)
        throw DatabaseError("Invalid connection handle: it is not an open connection");
    // Text travels in the host session's encoding; one the layer cannot convert is refused
    // before anything is sent.
    pg::clientEncoding(handle);
    if (d->handle == handle && d->adopted)
        return;
    // All checks come before this point, so a refused handle leaves the current connection and its
    // queries untouched. An own login is finished here before the host's handle takes over.
    close();
    d->handle = handle;
    d->adopted = true;
}

void Database::releaseHandle()
{
    if (!d->adopted)
        return;
    closeDataSets();
    d->handle = nullptr;
    d->adopted = false;
    d->cursorsToClose.clear();
}

bool Database::isAdopted() const
{
    return d->adopted;
}

void Database::open()
{
    if (d->handle)
        return;
    // Keywords after the expanded connection string override what it says; empty values are
    // skipped by libpq. The password goes to libpq only, never into a message.
    const QByteArray server = paramValue(QStringLiteral("SERVER NAME")).trimmed().toUtf8();
    const QByteArray user = paramValue(QStringLiteral("USER NAME")).toUtf8();
    const QByteArray password = paramValue(QStringLiteral("PASSWORD")).toUtf8();
    // These vectors hold bare pointers into the byte arrays above, so those arrays must live until
    // the connect call returns. Both vectors need the same length and a null at the end.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    if (!server.isEmpty()) {
        const bool full = isConnectionString(QString::fromUtf8(server));
        // With the expand flag set to 1 below, libpq unpacks a full connection string given as
        // dbname. A plain name such as "PROD" is looked up as a service instead.
        keys.push_back(full ? "dbname" : "service");
        values.push_back(server.constData());
    }
    keys.push_back("user");
    values.push_back(user.constData());
    keys.push_back("password");
    values.push_back(password.constData());
    keys.push_back("client_encoding");  // the module's own session speaks UTF-8
    values.push_back("UTF8");
    keys.push_back("fallback_application_name");
    values.push_back("conta_corrente_produto");
    keys.push_back(nullptr);
    values.push_back(nullptr);

    pg::OwnedConnection conn(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!conn)
        throw DatabaseError("Out of memory while connecting to the database");
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        // libpq ends its messages with a newline, which is trimmed so the dialog gets no blank
        // last line. The text is copied before conn goes out of scope and frees it.
        std::string text = PQerrorMessage(conn.get());
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        throw DatabaseError(text.empty() ? std::string("Could not connect to the database") : text);
    }
    // The state is complete before the hook runs, so a hook that calls connection() gets this
    // session and does not start a second login.
    d->own = std::move(conn);
    d->handle = d->own.get();
    d->adopted = false;
    // A failure here fails the operation that needed the login; the connection stays open.
    if (afterConnect)
        afterConnect(*this);
}

void Database::close()
{
    closeDataSets();
    if (d->adopted) {
        releaseHandle();
        return;
    }
    // The view is cleared before its owner finishes the connection, so handle never points at a
    // freed one.
    d->handle = nullptr;
    d->own.reset();
    d->cursorsToClose.clear();
}

void Database::closeDataSets()
{
    // Works on a copy, because closing a query may call attach or detach and change the list
    // during the loop.
    const std::vector<QPointer<Query>> queries = d->queries;
    for (const QPointer<Query>& q : queries)
        if (q)
            q->close();
    d->queries.clear();
}

bool Database::isConnected() const
{
    // Tells only that a handle is held; a session the server has dropped still counts until
    // close() or releaseHandle().
    return d->handle != nullptr;
}

PGconn* Database::connection()
{
    if (!d->handle)
        open();
    return d->handle;
}

// A failed transaction counts as active, since the server still waits for it to be ended. Without
// that, rollback() would return early and leave the session stuck in the error state.
bool Database::inTransaction() const
{
    if (!d->handle)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(d->handle);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void Database::startTransaction()
{
    PGconn* conn = connection();
    if (inTransaction())
        throw DatabaseError("A transaction is already active");
    pg::exec(conn, "BEGIN");
}

void Database::commit()
{
    if (!inTransaction())
        return;
    pg::commit(d->handle);
}

void Database::rollback()
{
    if (!inTransaction())
        return;
    pg::exec(d->handle, "ROLLBACK");
}

void Database::attach(Query* query)
{
    for (const QPointer<Query>& q : d->queries)
        if (q == query)
            return;
    d->queries.erase(std::remove(d->queries.begin(), d->queries.end(), nullptr), d->queries.end());
    d->queries.emplace_back(query);
}

void Database::detach(Query* query)
{
    d->queries.erase(std::remove_if(d->queries.begin(), d->queries.end(),
                                    [query](const QPointer<Query>& q) { return q.isNull() || q == query; }),
                     d->queries.end());
}

void Database::closeCursorLater(const std::string& cursorName)
{
    d->cursorsToClose.push_back(cursorName);
}

// Names that still cannot be closed are kept for the next attempt. With no connection it returns
// without triggering a login.
void Database::closePendingCursors()
{
    if (!d->handle || d->cursorsToClose.empty())
        return;
    std::vector<std::string> still;
    for (const std::string& name : d->cursorsToClose)
        if (!pg::closeCursor(d->handle, name))
            still.push_back(name);
    d->cursorsToClose = std::move(still);
}

} // namespace db
