#pragma once

// Private PostgreSQL cluster for one test program, and fresh copies of the reference ERP database.
//
// The cluster starts on first use (scripts/pg-cluster in a temporary folder, Unix socket only),
// loads erp/ once into a template database (demo data plus erp/fixtures/small.sql), and is stopped
// and its folder removed when the program ends (also when it crashes: a watchdog process cleans up).
// Each test copies the template (CREATE DATABASE ... TEMPLATE ...), which takes a fraction of a second.
//
// Logins: the cluster owner (a superuser, no password, registered in the ERP with every right and
// company) and three ERP login roles with random passwords, all members of TALVO_USER without
// inheriting it (they must enable it: CALL talvo.set_role_identified('TALVO_USER', rolePassword())).
// The role password is exported as TALVO_ROLE_PASSWORD, as the module's connect hook and erp/load read it.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct PgConnDeleter {
    void operator()(PGconn* c) const noexcept { if (c) PQfinish(c); }
};
struct PgResultDeleter {
    void operator()(PGresult* r) const noexcept { if (r) PQclear(r); }
};
// Owning libpq handles.
using PgConn = std::unique_ptr<PGconn, PgConnDeleter>;
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// A failed connection or statement. what() is the server's full text (primary line, DETAIL, CONTEXT...).
class PgError : public std::runtime_error {
public:
    explicit PgError(const std::string& text, std::string sqlState = {});
    // Five-character SQLSTATE ("P0001" for the ERP packages' ORA-20xxx errors); empty for connection failures.
    const std::string& sqlState() const { return sqlState_; }
private:
    std::string sqlState_;
};

// A login role of the cluster with its password.
struct Login {
    std::string user;
    std::string password;
};

// Text parameter of a statement; std::nullopt is SQL NULL.
using Param = std::optional<std::string>;

class PgCluster {
    struct Token {};

public:
    // Only instance() makes one.
    explicit PgCluster(Token);
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The program's cluster, started and its template loaded on the first call; throws PgError when
    // that fails (then and on every later call, without trying again).
    static PgCluster& instance();

    // Folder of the server's Unix socket (libpq "host").
    const std::string& socketDir() const { return socketDir_; }
    // The server's log file (readable by the test program, which starts the server).
    std::string serverLog() const { return folder_ + "/server.log"; }
    // The cluster's own folder (data, socket, logs).
    const std::string& folder() const { return folder_; }
    // Port number of the socket file.
    int port() const { return port_; }
    // Cluster owner: superuser, reaches every database without a password.
    const std::string& superuser() const { return superuser_; }
    // libpq conninfo of database dbname as the cluster owner.
    std::string conninfo(const std::string& dbname) const;
    // libpq conninfo of database dbname as the given login.
    std::string conninfo(const std::string& dbname, const Login& login) const;

    // Password of role TALVO_USER in this cluster (random; also in the environment as TALVO_ROLE_PASSWORD).
    const std::string& rolePassword() const { return rolePassword_; }
    // Template database: reference ERP database with demo data and the small fixture.
    const std::string& templateName() const { return templateName_; }
    // ERP_GERENTE: every right (get_NO_* null), every company.
    const Login& gerente() const { return gerente_; }
    // ERP_CONSULTA: insert and delete denied (get_NO_INSERT/DELETE = 1, update allowed), companies 1 and 9 only.
    const Login& consulta() const { return consulta_; }
    // ERP_ANONIMO: login role of TALVO_USER not registered in the ERP (every right denied, no company).
    const Login& semCadastro() const { return semCadastro_; }

    // Runs erp/load (and, when withFixture, erp/fixtures/small.sql) into the existing empty database dbname.
    void loadErp(const std::string& dbname, bool withDemo, bool withFixture) const;

    ~PgCluster();

private:
    void start();
    void stop() noexcept;
    void createLogins();

    std::string folder_;
    std::string socketDir_;
    int port_ = 5432;
    std::string superuser_;
    std::string rolePassword_;
    std::string templateName_ = "ccp_template";
    Login gerente_;
    Login consulta_;
    Login semCadastro_;
    int watchdogFd_ = -1;
    bool running_ = false;
    PgConn admin_;
    friend class FreshDatabase;
};

// A database of its own for one test, dropped (sessions ended) on destruction.
class FreshDatabase {
public:
    enum class Content {
        Erp,   // copy of the template: reference ERP database, demo data and small fixture
        Empty  // an empty database (for tests of erp/load itself)
    };
    explicit FreshDatabase(Content content = Content::Erp);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    // Name of the database.
    const std::string& name() const { return name_; }
    // conninfo as the cluster owner.
    std::string conninfo() const;
    // conninfo as the given login.
    std::string conninfo(const Login& login) const;
    // A new connection as the cluster owner; throws PgError.
    PgConn connect() const;
    // A new connection as the given login; throws PgError.
    PgConn connect(const Login& login) const;

private:
    std::string name_;
};

// Opens a connection; throws PgError with libpq's message when it fails.
PgConn connect(const std::string& conninfo);
// Runs one statement (text parameters $1.. when given); throws PgError on failure.
PgResult exec(PGconn* conn, const std::string& sql, const std::vector<Param>& params = {});
// First column of the first row as text; std::nullopt when NULL or no row. Throws PgError on failure.
std::optional<std::string> scalarOpt(PGconn* conn, const std::string& sql, const std::vector<Param>& params = {});
// First column of the first row as text; throws PgError on failure, NULL or no row.
std::string scalar(PGconn* conn, const std::string& sql, const std::vector<Param>& params = {});
// Runs a statement that is expected to fail and returns its full error text; "" when it succeeded.
std::string errorText(PGconn* conn, const std::string& sql, const std::vector<Param>& params = {});
// Root of the source tree (erp/, scripts/ ...).
std::string sourceDir();

// GoogleTest fixture: each test gets a fresh copy of the template. Derived fixtures that override
// SetUp/TearDown call ErpTest::SetUp()/TearDown().
class ErpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's fresh database.
    FreshDatabase& db() { return *db_; }
    // Connection to it as the cluster owner (opened on first use, closed at TearDown).
    PGconn* conn();
    // conninfo of it as the cluster owner.
    std::string conninfo() const { return db_->conninfo(); }
    // The program's cluster.
    static PgCluster& cluster() { return PgCluster::instance(); }

private:
    std::optional<FreshDatabase> db_;
    PgConn conn_;
};

} // namespace testsupport
