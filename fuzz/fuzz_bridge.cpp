// The tokenizer and the dialect bridge on any text: the tokens rebuild the input, the binds
// found equal the $n produced, and user text placed in a literal stays one literal.

#include "FuzzInput.h"

#include "db/DatabaseError.h"
#include "db/Literal.h"
#include "db/OracleBridge.h"
#include "db/OracleTokenizer.h"

#include <algorithm>
#include <set>

using namespace db::oracle;
using detail::TokenKind;

namespace {

// Highest $n and the set of numbers in a translated statement, read with the tokenizer.
void checkNumbering(const PgStatement& st)
{
    std::set<unsigned long> numbers;
    for (const auto& t : detail::tokenize(st.text))
        if (t.kind == TokenKind::Bind && t.text[0] == '$')
            numbers.insert(std::strtoul(t.text.c_str() + 1, nullptr, 10));
    // Values the bridge binds itself (a role's password) follow the named binds.
    const std::size_t bound = st.binds.size() + st.values.size();
    fuzz::check(numbers.size() == bound, "one $n per distinct bind", st.text);
    if (!numbers.empty())
        fuzz::check(*numbers.begin() == 1 && *numbers.rbegin() == bound, "$n numbered 1..n", st.text);
    // A bind sent untyped must have one place only, or the server could type it twice.
    fuzz::check(st.equalsColumn.empty() || st.equalsColumn.size() == st.binds.size(), "a mark per bind", st.text);
    for (std::size_t n = 0; n < st.equalsColumn.size(); ++n) {
        if (!st.equalsColumn[n])
            continue;
        const std::string mine = "$" + std::to_string(n + 1);
        int uses = 0;
        for (const auto& t : detail::tokenize(st.text))
            uses += t.kind == TokenKind::Bind && t.text == mine;
        fuzz::check(uses == 1, "a marked bind is used once", st.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const bool asValue = in.byte() & 1;
    const std::string text(in.rest());

    std::string rebuilt;
    for (const auto& t : detail::tokenize(text))
        rebuilt += t.text;
    fuzz::check(rebuilt == text, "tokens rebuild the input");

    const Translation tr = translate(text);
    for (const auto& st : tr.statements)
        if (!st.isCommit)
            checkNumbering(st);
    bindNames(text);

    if (asValue) {
        std::string literal;
        try {
            literal = db::textLiteral(text);
        } catch (const db::DatabaseError&) {
            fuzz::check(text.find('\0') != std::string::npos, "only NUL is refused");
            return 0;
        }
        const std::string statement = "SELECT * FROM T WHERE A LIKE " + literal + " AND B = :x";
        const Translation v = translate(statement);
        fuzz::check(v.statements.size() == 1, "one statement", statement);
        const PgStatement& st = v.statements[0];
        fuzz::check(st.binds == std::vector<std::string>{"X"}, "the value hides no bind", st.text);
        int strings = 0;
        for (const auto& t : detail::tokenize(st.text)) {
            if (t.kind == TokenKind::Comment || (t.kind == TokenKind::Bind && t.text != "$1"))
                fuzz::fail("the value leaked out of its literal", st.text);
            if (t.kind != TokenKind::String)
                continue;
            ++strings;
            if (strings == 1)
                fuzz::check(detail::stringValue(t) == text, "the literal reads back as the value", st.text);
        }
        fuzz::check(strings == 2, "the value and the ESCAPE literal", st.text);
    }
    return 0;
}
