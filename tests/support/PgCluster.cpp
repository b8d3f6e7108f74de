/*
 * Starts a throwaway PostgreSQL server on first use, fills one template database in it and gives
 * each test its own copy. ErpTest::SetUp creates a FreshDatabase, which reaches the server through
 * PgCluster::instance(); copies are created and dropped over the cluster's single admin
 * connection. Scripts and psql run as child processes through runProcess, while SQL goes through
 * exec, and failures of either surface as PgError. A forked watchdog holding one end of a pipe
 * does the final cleanup once the other end closes, so the order of steps in start() and stop()
 * matters.
 */
#include "PgCluster.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

struct ProcessResult {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string output; // stdout and stderr together
};

// Runs a program (looked up on PATH) and collects what it prints.
ProcessResult runProcess(const std::vector<std::string>& args)
{
    // Close-on-exec keeps both pipe ends out of the spawned program, except for the copies that
    // dup2 makes as its stdout and stderr, since dup2 clears the flag.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw PgError("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // A program that reads stdin gets end of file at once instead of waiting on the terminal of
    // the test run.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(fds[1]);
    // posix_spawnp returns the error number itself rather than setting errno, hence strerror(rc).
    if (rc != 0) {
        close(fds[0]);
        throw PgError("cannot run " + args[0] + ": " + std::strerror(rc));
    }
    ProcessResult result;
    char buf[4096];
    // Output is drained before waitpid, because a child that fills the pipe would block and never
    // exit. A read interrupted by a signal is retried; end of file or another error ends the loop.
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            result.output.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit code of 3 gives 3; death by a signal gives -1, so callers that test for nonzero
    // catch both.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void runChecked(const std::vector<std::string>& args)
{
    const ProcessResult r = runProcess(args);
    if (r.status != 0) {
        std::string cmd;
        for (const auto& a : args)
            cmd += (cmd.empty() ? "" : " ") + a;
        throw PgError("command failed (" + std::to_string(r.status) + "): " + cmd + "\n" + r.output);
    }
}

std::string randomPassword(size_t length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    // The bounds are inclusive and sizeof counts the terminating NUL: 36 characters give sizeof
    // 37, so the last index is 35.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += alphabet[pick(rd)];
    return s;
}

// Value of a conninfo keyword, quoted as libpq wants it.
std::string quoteConnValue(const std::string& v)
{
    // Quotes and backslashes get a backslash in front, so a'b becomes 'a\'b'. An empty value
    // becomes '', which still parses as a value.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

std::string quoteIdent(PGconn* conn, const std::string& name)
{
    // libpq allocates the quoted text, so it is copied into a string and released with PQfreemem.
    // The result already includes the surrounding double quotes.
    char* q = PQescapeIdentifier(conn, name.c_str(), name.size());
    if (!q)
        throw PgError(PQerrorMessage(conn));
    std::string s(q);
    PQfreemem(q);
    return s;
}

std::string quoteLiteral(PGconn* conn, const std::string& value)
{
    char* q = PQescapeLiteral(conn, value.c_str(), value.size());
    if (!q)
        throw PgError(PQerrorMessage(conn));
    std::string s(q);
    PQfreemem(q);
    return s;
}

// The cluster lives as long as the program; a function-local static would be destroyed after
// main() returns, which is what stops the server.
std::unique_ptr<PgCluster>& clusterSlot()
{
    static std::unique_ptr<PgCluster> slot;
    return slot;
}

} // namespace

PgError::PgError(const std::string& text, std::string sqlState)
    : std::runtime_error(text), sqlState_(std::move(sqlState))
{
}

std::string sourceDir()
{
    return CCP_SOURCE_DIR;
}

PgConn connect(const std::string& conninfo)
{
    PgConn conn(PQconnectdb(conninfo.c_str()));
    // PQconnectdb returns a handle even when connecting fails, and null only when out of memory.
    // The message is copied into the exception before conn closes the failed handle.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw PgError(conn ? PQerrorMessage(conn.get()) : "out of memory");
    // Tests read server messages in their own words; notices would only clutter the output.
    PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

PgResult exec(PGconn* conn, const std::string& sql, const std::vector<Param>& params)
{
    // These pointers borrow from params, which outlives the call. A null pointer is how libpq
    // takes SQL NULL.
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    PgResult res(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.empty() ? nullptr : values.data(), nullptr, nullptr, 0));
    if (!res)
        throw PgError(PQerrorMessage(conn));
    const ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        // The field is null when the error carries no SQLSTATE, for example when the connection is
        // lost, and the code is then left empty.
        const char* state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
        throw PgError(PQresultErrorMessage(res.get()), state ? state : "");
    }
    return res;
}

std::optional<std::string> scalarOpt(PGconn* conn, const std::string& sql, const std::vector<Param>& params)
{
    PgResult res = exec(conn, sql, params);
    // The row and column counts are tested first, because PQgetisnull needs a cell that exists.
    if (PQntuples(res.get()) == 0 || PQnfields(res.get()) == 0 || PQgetisnull(res.get(), 0, 0))
        return std::nullopt;
    return std::string(PQgetvalue(res.get(), 0, 0));
}

std::string scalar(PGconn* conn, const std::string& sql, const std::vector<Param>& params)
{
    auto v = scalarOpt(conn, sql, params);
    if (!v)
        throw PgError("no value (NULL or no row): " + sql);
    return *v;
}

std::string errorText(PGconn* conn, const std::string& sql, const std::vector<Param>& params)
{
    try {
        exec(conn, sql, params);
    } catch (const PgError& e) {
        return e.what();
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

PgCluster& PgCluster::instance()
{
    // Keeps the first failure's text, so later tests fail at once with the same message instead of
    // repeating a slow start.
    static std::string failure;
    auto& slot = clusterSlot();
    if (!slot) {
        if (!failure.empty())
            throw PgError(failure);
        // The object is fully constructed before start() runs, so if start() throws, the
        // destructor still calls stop() on whatever was set up. The slot is filled only after
        // success.
        auto c = std::make_unique<PgCluster>(Token{});
        try {
            c->start();
        } catch (const std::exception& e) {
            failure = std::string("private PostgreSQL cluster unavailable: ") + e.what();
            throw PgError(failure);
        }
        slot = std::move(c);
    }
    return *slot;
}

PgCluster::PgCluster(Token) {}

PgCluster::~PgCluster()
{
    stop();
}

void PgCluster::start()
{
    char tmpl[] = "/tmp/ccp-pg-XXXXXX";
    if (!mkdtemp(tmpl))
        throw PgError("mkdtemp: " + std::string(std::strerror(errno)));
    folder_ = tmpl;

    // Watchdog: when this program ends in any way, the pipe closes and the child stops the server
    // and removes the folder. Everything it needs is prepared before fork().
    const std::string script = sourceDir() + "/scripts/pg-cluster";
    // With bash -c, the arguments after the command text become $0 and $1, here the script and the
    // folder. Passing them this way avoids quoting the paths inside the command.
    const std::string cleanup = "\"$0\" stop \"$1\" >/dev/null 2>&1; rm -rf \"$1\"";
    std::vector<std::string> wargs = {"/bin/bash", "-c", cleanup, script, folder_};
    std::vector<char*> wargv;
    for (auto& a : wargs)
        wargv.push_back(a.data());
    wargv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw PgError("pipe: " + std::string(std::strerror(errno)));
    const pid_t pid = fork();
    if (pid < 0)
        throw PgError("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // The child must give up its copy of the write end, or its own read would never report end
        // of file.
        close(fds[1]);
        // Ctrl-C or a hangup that ends the test program must not end the watchdog first. Ignored
        // signals stay ignored across execv, so the cleanup commands start with them ignored too.
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        setpgid(0, 0);
        char c;
        for (;;) {
            // Nothing is ever written to this pipe; read returns 0 once the test program's write
            // end is gone, whether it was closed by stop() or by the kernel at exit. Close-on-exec
            // keeps programs run by the tests from holding it open.
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        execv(wargv[0], wargv.data());
        // Reached only if execv fails. _exit skips the static destructors and exit handlers copied
        // from the parent, which belong to the test program.
        _exit(1);
    }
    close(fds[0]);
    watchdogFd_ = fds[1];

    const ProcessResult r = runProcess({script, "start", folder_});
    if (r.status != 0)
        throw PgError("scripts/pg-cluster start failed:\n" + r.output);
    // Set only after a successful start. On an earlier failure stop() skips the script and just
    // closes the pipe, leaving the cleanup to the watchdog.
    running_ = true;
    std::istringstream in(r.output);
    std::string word;
    // Picks KEY=value words out of the output, so PGPORT=5433 sets port_ to 5433. Other words are
    // skipped, and port_ keeps its default when no PGPORT appears.
    while (in >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "PGHOST")
            socketDir_ = value;
        else if (key == "PGPORT")
            port_ = std::stoi(value);
        else if (key == "PGUSER")
            superuser_ = value;
    }
    if (socketDir_.empty() || superuser_.empty())
        throw PgError("unexpected output of scripts/pg-cluster:\n" + r.output);

    rolePassword_ = randomPassword(29);
    // Must come before loadErp, whose child processes inherit this environment.
    setenv("TALVO_ROLE_PASSWORD", rolePassword_.c_str(), 1);

    admin_ = connect(conninfo("postgres"));
    exec(admin_.get(), "CREATE DATABASE " + quoteIdent(admin_.get(), templateName_));
    // Loading happens in child processes whose sessions end with them. PostgreSQL refuses to copy
    // a template that has other sessions connected, so keep no connection open to it.
    loadErp(templateName_, true, true);
    createLogins();
}

void PgCluster::createLogins()
{
    gerente_ = {"erp_gerente", randomPassword(20)};
    consulta_ = {"erp_consulta", randomPassword(20)};
    semCadastro_ = {"erp_anonimo", randomPassword(20)};
    // Roles belong to the whole cluster, so creating them once serves every database copied later.
    // IN ROLE fails unless talvo_user already exists, so this runs after the ERP is loaded.
    for (const Login* l : {&gerente_, &consulta_, &semCadastro_}) {
        exec(admin_.get(), "CREATE ROLE " + quoteIdent(admin_.get(), l->user) + " LOGIN NOINHERIT PASSWORD "
                               + quoteLiteral(admin_.get(), l->password) + " IN ROLE talvo_user");
    }
}

void PgCluster::loadErp(const std::string& dbname, bool withDemo, bool withFixture) const
{
    std::vector<std::string> args = {"bash", sourceDir() + "/erp/load", conninfo(dbname)};
    if (withDemo)
        args.push_back("--demo");
    runChecked(args);
    // ON_ERROR_STOP makes psql exit with an error at the first failing statement, which runChecked
    // turns into a PgError; without it psql would carry on and report success. -X ignores the
    // user's psqlrc.
    if (withFixture)
        runChecked({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", conninfo(dbname), "-f",
                    sourceDir() + "/erp/fixtures/small.sql"});
}

void PgCluster::stop() noexcept
{
    // The admin session is closed before the server is asked to stop. Clearing running_ and
    // watchdogFd_ below makes a second call do nothing.
    admin_.reset();
    if (running_) {
        try {
            runProcess({sourceDir() + "/scripts/pg-cluster", "stop", folder_});
        } catch (...) {
        }
        running_ = false;
    }
    // Closing the pipe lets the watchdog remove the folder.
    if (watchdogFd_ >= 0) {
        close(watchdogFd_);
        watchdogFd_ = -1;
    }
}

std::string PgCluster::conninfo(const std::string& dbname) const
{
    return "host=" + quoteConnValue(socketDir_) + " port=" + std::to_string(port_) + " user="
           + quoteConnValue(superuser_) + " dbname=" + quoteConnValue(dbname);
}

std::string PgCluster::conninfo(const std::string& dbname, const Login& login) const
{
    return "host=" + quoteConnValue(socketDir_) + " port=" + std::to_string(port_) + " user="
           + quoteConnValue(login.user) + " password=" + quoteConnValue(login.password)
           + " dbname=" + quoteConnValue(dbname);
}

// ---------------------------------------------------------------------------------------------

FreshDatabase::FreshDatabase(Content content)
{
    static std::atomic<int> counter{0};
    PgCluster& c = PgCluster::instance();
    // In process 4711 the second database is named ccp_t4711_2; the counter keeps names distinct
    // within the program.
    name_ = "ccp_t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    PGconn* admin = c.admin_.get();
    std::string sql = "CREATE DATABASE " + quoteIdent(admin, name_);
    if (content == Content::Erp)
        sql += " TEMPLATE " + quoteIdent(admin, c.templateName());
    exec(admin, sql);
}

FreshDatabase::~FreshDatabase()
{
    try {
        PGconn* admin = PgCluster::instance().admin_.get();
        // FORCE ends sessions a test left open, which would otherwise make the drop fail. Errors
        // are swallowed because an exception leaving a destructor would terminate the program.
        exec(admin, "DROP DATABASE IF EXISTS " + quoteIdent(admin, name_) + " WITH (FORCE)");
    } catch (...) {
    }
}

std::string FreshDatabase::conninfo() const
{
    return PgCluster::instance().conninfo(name_);
}

std::string FreshDatabase::conninfo(const Login& login) const
{
    return PgCluster::instance().conninfo(name_, login);
}

PgConn FreshDatabase::connect() const
{
    return testsupport::connect(conninfo());
}

PgConn FreshDatabase::connect(const Login& login) const
{
    return testsupport::connect(conninfo(login));
}

// ---------------------------------------------------------------------------------------------

void ErpTest::SetUp()
{
    db_.emplace();
}

void ErpTest::TearDown()
{
    // The connection is closed before its database is dropped, so the forced drop does not cut it
    // off while the handle is still open.
    conn_.reset();
    db_.reset();
}

PGconn* ErpTest::conn()
{
    if (!conn_)
        conn_ = db_->connect();
    return conn_.get();
}

} // namespace testsupport
