#pragma once

#include "db/OracleSyntax.h"

#include <cstddef>
#include <memory>

namespace db::oracle::detail {

// Rewrites the statements of one Oracle text into PostgreSQL's dialect, token by token (the
// rules are listed in erp/ORACLE_MAPPING.md). One rewriter serves every statement of a block, so
// the names it invents stay apart across them.
class Rewriter {
public:
    explicit Rewriter(const Tokens& in);
    ~Rewriter();
    Rewriter(const Rewriter&) = delete;
    Rewriter& operator=(const Rewriter&) = delete;

    // Rewrites tokens [begin, end) of one statement. callStatement: the statement is a procedure
    // call, so its leading name is a routine.
    Tokens statement(std::size_t begin, std::size_t end, bool callStatement = false);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db::oracle::detail
