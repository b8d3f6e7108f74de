#pragma once

// The database side the benchmarks share: owned libpq handles, statements that throw, and the
// generated movements of a warehouse.

#include "db/PgSupport.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace bench {

using Result = db::pg::Result;
using Conn = db::pg::OwnedConnection;

inline Conn connect(const std::string& conninfo)
{
    Conn conn(PQconnectdb(conninfo.c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(conn.get()));
    return conn;
}

inline Result exec(PGconn* conn, const std::string& sql)
{
    Result r(PQexec(conn, sql.c_str()));
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
    return r;
}

inline long scalarLong(PGconn* conn, const std::string& sql)
{
    const Result r = exec(conn, sql);
    return PQntuples(r.get()) > 0 ? std::atol(PQgetvalue(r.get(), 0, 0)) : 0;
}

// The connection's server, user and database (without its password).
inline std::string conninfoOf(PGconn* conn, const std::string& dbname = {})
{
    return std::string("host=") + PQhost(conn) + " port=" + PQport(conn) + " user=" + PQuser(conn)
        + " dbname=" + (dbname.empty() ? PQdb(conn) : dbname.c_str());
}

// Gives the warehouse exactly count movements, all in 2026, through erp/generate.
inline void ensureMovements(PGconn* conn, int warehouse, long count)
{
    const std::string where =
        " FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = " + std::to_string(warehouse);
    if (scalarLong(conn, "SELECT count(*)" + where) == count
        && scalarLong(conn, "SELECT count(*)" + where + " AND data_saldo >= '2026-01-01' AND data_saldo < '2027-01-01'")
               == count)
        return;
    const std::string cmd = std::string(CCP_SOURCE_DIR) + "/erp/generate '" + conninfoOf(conn) + "' "
        + std::to_string(warehouse) + " " + std::to_string(count);
    std::printf("generating: %s\n", cmd.c_str());
    std::fflush(stdout);
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("erp/generate failed");
    // Settled as a working database is: otherwise the autovacuum of the new rows runs under
    // the measures that follow (on two cores, a third of the machine).
    exec(conn, "VACUUM (ANALYZE)");
}

} // namespace bench
