/*
 * Holds one libpq connection and runs the host's statements on it. Statements go through run(),
 * which binds every parameter as text and throws on a failed result; only the liveness probe calls
 * libpq directly. Connection and results are owned by smart pointers, so an exception frees them.
 */
#include "HostSession.h"

#include <QByteArray>

#include <stdexcept>
#include <string>

HostSession::HostSession(const QString& conninfo)
    : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
{
    // libpq returns null only when memory runs out. A refused connection still yields an object
    // carrying the message, which m_conn frees when the constructor throws.
    if (!m_conn)
        throw std::runtime_error("out of memory while connecting");
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to the database: ") + PQerrorMessage(m_conn.get()));
}

QString HostSession::description() const
{
    PGconn* c = m_conn.get();
    return QStringLiteral("%1@%2 on %3:%4")
        .arg(QString::fromUtf8(PQuser(c)), QString::fromUtf8(PQdb(c)), QString::fromUtf8(PQhost(c)),
             QString::fromUtf8(PQport(c)));
}

bool HostSession::isUsable() const
{
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        return false;
    // The status is only the last one libpq noticed; a round trip shows whether the server still
    // answers.
    const Result result(PQexec(m_conn.get(), "SELECT 1"));
    return PQresultStatus(result.get()) == PGRES_TUPLES_OK;
}

void HostSession::prepare(const QString& rolePassword, double company)
{
    // The password travels as a bind value: it is in no statement text and no log line.
    exec("CALL talvo.set_role_identified('TALVO_USER', $1)", {rolePassword});
    exec("CALL talvo.set_nls_parameters()");
    // Fifteen digits keep a long code whole: the default six would turn 1234567 into 1.23457e+06.
    exec("CALL talvo.pkg_talvo__set_empresa($1::numeric)", {QString::number(company, 'g', 15)});
}

void HostSession::writeParameterRows(const std::vector<std::pair<QString, QString>>& parameters)
{
    // Incremented before use, so the first row gets 1.
    int order = 0;
    for (const auto& [name, value] : parameters)
        exec("INSERT INTO talvo.talvo_session (name, c_value, n_value) VALUES ($1, $2, $3::numeric)",
             {QStringLiteral("*BDE*") + name, value, QString::number(++order)});
}

double HostSession::currentCompany()
{
    return scalar("SELECT coalesce(talvo.pkg_talvo__get_empresa(), 0)").toDouble();
}

void HostSession::exec(const char* sql, const std::vector<QString>& params)
{
    run(sql, params);
}

QString HostSession::scalar(const char* sql, const std::vector<QString>& params)
{
    const Result result = run(sql, params);
    if (PQntuples(result.get()) == 0 || PQgetisnull(result.get(), 0, 0))
        return {};
    return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
}

HostSession::Result HostSession::run(const char* sql, const std::vector<QString>& params)
{
    std::vector<QByteArray> values;
    values.reserve(params.size());
    for (const QString& p : params)
        values.push_back(p.toUtf8());
    // The pointers refer into the byte arrays, which must stay alive and unchanged until the call
    // returns.
    std::vector<const char*> pointers;
    for (const QByteArray& v : values)
        pointers.push_back(v.constData());
    Result result(PQexecParams(m_conn.get(), sql, static_cast<int>(pointers.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(result.get()));
    return result;
}
