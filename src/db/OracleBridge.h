#pragma once

#include <string>
#include <string_view>
#include <vector>

// Translation of the module's Oracle statements into what PostgreSQL runs.
// A pure function: no connection, no state. The rules are listed in erp/ORACLE_MAPPING.md.
namespace db::oracle {

struct PgStatement {
    std::string text;                // PostgreSQL text with $1..$n
    std::vector<std::string> binds;  // bind name (upper case, without ':') for $1..$n of this statement
    bool isCommit = false;           // a COMMIT inside a block: text is empty, the runner commits
    std::vector<std::string> values; // texts bound after the named ones ($n+1..), kept out of the text
    // For $1..$n: the bind occurs once, as one side of an = whose other side ends in a column
    // name (col = :x, :x = col, SET col = :x). Such a value may be sent untyped, to take the
    // column's own type.
    std::vector<bool> equalsColumn;
};

struct Translation {
    std::vector<PgStatement> statements;  // one for a plain statement, several for a block
    bool isBlock = false;                 // an anonymous BEGIN ... END; block: run atomically
    bool isSelect = false;                // a single query that returns rows (SELECT / WITH)
};

// Bind names in order of first appearance, upper-cased ("EMPRESA", "1"); text in literals and
// comments is ignored. The access layer uses it to build a query's parameter list.
std::vector<std::string> bindNames(std::string_view oracleSql);

// Translates one Oracle statement. Anything it does not recognise passes unchanged.
Translation translate(std::string_view oracleSql);

// Oracle reports unquoted names in upper case: a name PostgreSQL folded to lower case is
// returned upper-cased; any name holding an upper-case letter is returned as it is.
std::string oracleColumnName(std::string_view pgName);

} // namespace db::oracle
