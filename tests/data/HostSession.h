#pragma once

// What the host does to its own session before it hands it to the module.

#include "support/PgCluster.h"
#include "QtPrinters.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostsession {

// Role TALVO_USER, NLS parameters and the current company, as the ERP prepares its session.
inline void prepare(PGconn* conn, int company = 1)
{
    using testsupport::exec;
    exec(conn, "CALL talvo.set_role_identified('TALVO_USER', $1)", {testsupport::PgCluster::instance().rolePassword()});
    exec(conn, "CALL talvo.set_nls_parameters()");
    exec(conn, "CALL talvo.pkg_talvo__set_empresa($1::numeric)", {std::to_string(company)});
}

struct Row {
    std::string name;                  // with the marker, as stored
    std::optional<std::string> value;  // c_value
    int order;                         // n_value
};

// The host's parameter rows (they belong to the session that writes them).
inline void writeRows(PGconn* conn, const std::vector<Row>& rows)
{
    for (const Row& r : rows)
        testsupport::exec(conn, "INSERT INTO talvo.talvo_session (name, c_value, n_value) VALUES ($1, $2, $3::numeric)",
                          {r.name, r.value, std::to_string(r.order)});
}

inline int markerRows(PGconn* conn)
{
    return std::stoi(testsupport::scalar(conn, "SELECT count(*) FROM talvo.talvo_session WHERE name LIKE '*BDE*%'"));
}

// Current company of the session; "" when none.
inline std::string company(PGconn* conn)
{
    return testsupport::scalarOpt(conn, "SELECT talvo.pkg_talvo__get_empresa()").value_or("");
}

} // namespace hostsession
