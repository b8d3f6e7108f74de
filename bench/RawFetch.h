#pragma once

// What the benchmarks share: clocks and the floor they compare with, a result streamed by
// libpq in single-row mode with every value looked at.

#include <libpq-fe.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline volatile int g_sink = 0;

// Seconds to stream the result of sql; rows and text bytes received go to rows and bytes.
// With firstRows, the seconds until that many rows had arrived go to firstSeconds.
inline double rawFetch(PGconn* conn, const std::string& sql, long long& rows, long long& bytes,
                       long long firstRows = 0, double* firstSeconds = nullptr)
{
    struct Clear {
        void operator()(PGresult* r) const noexcept { PQclear(r); }
    };
    const double t0 = now();
    rows = bytes = 0;
    if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn))
        throw std::runtime_error(PQerrorMessage(conn));
    std::string failure;
    while (PGresult* raw = PQgetResult(conn)) {
        const std::unique_ptr<PGresult, Clear> r(raw);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_SINGLE_TUPLE) {
            const int fields = PQnfields(r.get());
            for (int c = 0; c < fields; ++c) {
                if (!PQgetisnull(r.get(), 0, c)) {
                    bytes += PQgetlength(r.get(), 0, c);
                    g_sink = g_sink + PQgetvalue(r.get(), 0, c)[0];
                }
            }
            if (++rows == firstRows && firstSeconds)
                *firstSeconds = now() - t0;
        } else if (status != PGRES_TUPLES_OK && failure.empty()) {
            failure = PQresultErrorMessage(r.get());
        }
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    return now() - t0;
}

} // namespace bench
