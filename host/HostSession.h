#pragma once

#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <utility>
#include <vector>

// The host's own database session, prepared as the ERP prepares it before loading a module.
class HostSession {
public:
    // Connects with libpq's standard settings (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD,
    // PGSERVICE, ~/.pgpass) plus conninfo when given; throws std::runtime_error with libpq's
    // message (which never holds the password).
    explicit HostSession(const QString& conninfo = {});

    PGconn* handle() const { return m_conn.get(); }
    // "user@database on host:port" (never the password).
    QString description() const;
    bool isUsable() const;  // answers SELECT 1

    // Application role (with the role password), NLS parameters, current company.
    void prepare(const QString& rolePassword, double company);
    // Writes the parameter rows for the module into talvo.talvo_session: "*BDE*" + name, value,
    // and their order in n_value.
    void writeParameterRows(const std::vector<std::pair<QString, QString>>& parameters);
    // The session's current company (0 when none).
    double currentCompany();

    // Runs a statement with text parameters; throws std::runtime_error with the server's text.
    void exec(const char* sql, const std::vector<QString>& params = {});
    // First column of the first row (empty when NULL or no row).
    QString scalar(const char* sql, const std::vector<QString>& params = {});

private:
    struct ConnDeleter {
        void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
    };
    struct ResultDeleter {
        void operator()(PGresult* result) const noexcept { PQclear(result); }
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;
    Result run(const char* sql, const std::vector<QString>& params);

    std::unique_ptr<PGconn, ConnDeleter> m_conn;
};
