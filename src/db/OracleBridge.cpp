#include "db/OracleBridge.h"

#include "db/Literal.h"
#include "db/OracleRewriter.h"
#include "db/OracleSyntax.h"
#include "db/OracleTokenizer.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace db::oracle {

using namespace detail;

namespace {

// ---- rendering -------------------------------------------------------------------------------

void trim(Tokens& t)
{
    while (!t.empty() && t.back().kind == TokenKind::Space)
        t.pop_back();
    size_t lead = 0;
    while (lead < t.size() && t[lead].kind == TokenKind::Space)
        ++lead;
    t.erase(t.begin(), t.begin() + lead);
}

// Oracle has no backslash escapes, so a backslash in a plain literal is itself; written as E''
// with the backslashes doubled, it stays so whatever standard_conforming_strings says.
std::string literalText(const Token& t)
{
    const std::string& s = t.text;
    if (s.empty() || s[0] != '\'' || s.find('\\') == std::string::npos || s.size() < 2 || s.back() != '\'')
        return s;
    std::string r = "E";
    for (char c : s) {
        if (c == '\\')
            r += c;
        r += c;
    }
    return r;
}

bool endsInNameChar(const std::string& text)
{
    if (text.empty())
        return false;
    const unsigned char c = text.back();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '#' || c >= 0x80;
}

// Whether text b written right after text a lexes differently from a and b apart. Rewrites
// drop and add tokens, so two that never touched may meet: TABLE(f() :q)1 loses its ')' and
// :q, written $1, would run into the 1 as $11.
bool joins(const std::string& a, const std::string& b)
{
    const Tokens apart = detail::tokenize(a);
    const Tokens second = detail::tokenize(b);
    const Tokens together = detail::tokenize(a + b);
    if (together.size() != apart.size() + second.size())
        return true;
    for (size_t i = 0; i < together.size(); ++i) {
        const Token& t = i < apart.size() ? apart[i] : second[i - apart.size()];
        if (together[i].kind != t.kind || together[i].text != t.text)
            return true;
    }
    return false;
}

// Whether the bind at i stands alone on one side of an = whose other side ends in a name, next
// to it: col = :x followed by the end, a comma, a bracket or a keyword, or :x = col.
bool equalsColumnAt(const Tokens& t, size_t i)
{
    const size_t end = t.size();
    const size_t before = prevSig(t, i, 0);
    const size_t after = nextSig(t, i + 1, end);
    const auto isName = [&](size_t k) { return k != npos && k < end && isNamePart(t[k]); };
    const auto closes = [&](size_t k) {
        return k >= end || t[k].isPunct(')') || t[k].isPunct(';') || t[k].isPunct(',') || t[k].kind == TokenKind::Name;
    };
    const auto opens = [&](size_t k) {
        return k == npos || t[k].isPunct('(') || t[k].isPunct(',') || t[k].kind == TokenKind::Name;
    };
    if (before != npos && t[before].isPunct('=') && isName(prevSig(t, before, 0)) && closes(after))
        return true;
    if (after < end && t[after].isPunct('=') && opens(before)) {
        const size_t other = nextSig(t, after + 1, end);
        return isName(other) && !isPunct(t, nextSig(t, other + 1, end), end, '(');
    }
    return false;
}

// Text of the tokens with binds numbered $1..$n per distinct name.
PgStatement render(const Tokens& tokens)
{
    PgStatement st;
    std::vector<int> occurrences;
    std::string last;  // text of the token written last
    for (const Token& t : tokens) {
        std::string text;
        if (t.kind == TokenKind::String) {
            text = literalText(t);
        } else if (t.kind == TokenKind::Bind) {
            const std::string name = detail::bindName(t);
            auto it = std::find(st.binds.begin(), st.binds.end(), name);
            if (it == st.binds.end()) {
                st.binds.push_back(name);
                st.equalsColumn.push_back(true);
                occurrences.push_back(0);
                it = st.binds.end() - 1;
            }
            const auto n = std::size_t(it - st.binds.begin());
            ++occurrences[n];
            st.equalsColumn[n] = st.equalsColumn[n] && equalsColumnAt(tokens, std::size_t(&t - tokens.data()));
            text = '$' + std::to_string(n + 1);
        } else {
            text = t.text;
        }
        // Written against a name (a:b), $1 would become part of it; against a number (1:x),
        // servers from 16 on refuse the pair as one malformed number.
        const bool againstName = t.kind == TokenKind::Bind && endsInNameChar(st.text);
        if (!last.empty() && !text.empty() && (againstName || joins(last, text))) {
            // Only a line break ends a -- comment.
            const bool lineComment = last.size() >= 2 && last.compare(0, 2, "--") == 0
                && detail::tokenize(last).size() == 1;
            st.text += lineComment ? '\n' : ' ';
        }
        st.text += text;
        last = std::move(text);
    }
    // Sent untyped twice, a value could be given two types.
    for (std::size_t n = 0; n < occurrences.size(); ++n)
        st.equalsColumn[n] = st.equalsColumn[n] && occurrences[n] == 1;
    return st;
}

Translation passThrough(const Tokens& tokens)
{
    Translation tr;
    tr.statements.push_back(render(tokens));
    return tr;
}

// ---- SET ROLE r IDENTIFIED BY p ----------------------------------------------------------------

std::optional<Translation> setRole(const Tokens& t)
{
    const size_t n = t.size();
    const size_t set = nextSig(t, 0, n);
    const size_t role = nextSig(t, set + 1, n);
    const size_t name = nextSig(t, role + 1, n);
    const size_t identified = nextSig(t, name + 1, n);
    const size_t by = nextSig(t, identified + 1, n);
    if (!isWord(t, set, n, "SET") || !isWord(t, role, n, "ROLE") || name >= n || !isNamePart(t[name])
        || !isWord(t, identified, n, "IDENTIFIED") || !isWord(t, by, n, "BY"))
        return std::nullopt;
    const size_t first = nextSig(t, by + 1, n);
    if (first >= n)
        return std::nullopt;
    // No literal can carry a NUL: such a text goes through as it is, and the runner refuses it.
    for (size_t i = name; i < n; ++i)
        if (t[i].text.find('\0') != std::string::npos)
            return std::nullopt;
    size_t last = n;
    while (last > first && t[last - 1].kind == TokenKind::Space)
        --last;
    const std::string call =
        "CALL talvo.set_role_identified("
        + db::textLiteral(t[name].kind == TokenKind::QuotedName ? unquote(t[name]) : t[name].text) + ", $1)";
    // The password travels as a bound value, never in the statement text: the server's log and
    // the session's visible query show $1 only.
    Translation tr;
    if (last == first + 1 && t[first].kind == TokenKind::Bind) {
        tr.statements.push_back({call, {detail::bindName(t[first])}, false, {}});
        return tr;
    }
    // Otherwise the password is everything after BY, taken as text.
    std::string password;
    if (last == first + 1 && t[first].kind == TokenKind::QuotedName) {
        password = unquote(t[first]);
    } else {
        for (size_t i = first; i < last; ++i)
            password += t[i].text;
    }
    tr.statements.push_back({call, {}, false, {password}});
    return tr;
}

// ---- anonymous blocks ------------------------------------------------------------------------

struct Range {
    size_t begin;
    size_t end;
};

// Statements of BEGIN ... END; with nested pairs, or nullopt when the block holds anything else
// than statements (declarations, exception handlers, control flow).
std::optional<std::vector<Range>> blockStatements(const Tokens& t)
{
    const size_t n = t.size();
    std::vector<Range> out;
    int depth = 0;
    int caseDepth = 0;
    size_t segment = 0;     // first token after the last delimiter
    size_t stmt = npos;     // first significant token of the current statement
    bool closed = false;
    for (size_t i = nextSig(t, 0, n); i < n; i = nextSig(t, i + 1, n)) {
        const Token& tok = t[i];
        if (closed)
            return std::nullopt;  // text after the final END;
        if (stmt == npos) {
            if (tok.is("BEGIN")) {
                ++depth;
                segment = i + 1;
                continue;
            }
            if (tok.is("END")) {
                size_t k = nextSig(t, i + 1, n);
                if (k < n && t[k].kind == TokenKind::Name && !t[k].isPunct(';'))
                    k = nextSig(t, k + 1, n);  // END label;
                if (k < n && !t[k].isPunct(';'))
                    return std::nullopt;
                if (--depth == 0)
                    closed = true;
                i = k < n ? k : n - 1;
                segment = i + 1;
                continue;
            }
            if (tok.isPunct(';')) {
                segment = i + 1;
                continue;
            }
            if (depth == 0 || isOneOf(tok, {"DECLARE", "EXCEPTION", "IF", "LOOP", "FOR", "WHILE", "RAISE",
                                            "RETURN", "EXIT", "GOTO", "OPEN", "FETCH", "CLOSE", "EXECUTE"}))
                return std::nullopt;
            stmt = i;
        }
        if (tok.is("CASE")) {
            ++caseDepth;
        } else if (tok.is("END")) {
            if (caseDepth == 0)
                return std::nullopt;  // a statement without its ';'
            --caseDepth;
        } else if (tok.isPunct(';')) {
            out.push_back({segment, i});
            segment = i + 1;
            stmt = npos;
        } else if (tok.kind == TokenKind::Punct && tok.text == ":=") {
            return std::nullopt;
        }
    }
    if (!closed)
        return std::nullopt;
    return out;
}

// A statement of a block is a procedure call: a name with or without its argument list.
bool isProcedureCall(const Tokens& t, size_t begin, size_t end)
{
    const size_t first = nextSig(t, begin, end);
    if (first >= end || !isNamePart(t[first]))
        return false;
    const Names n = dottedName(t, first, end);
    if (n.parts.size() > 3)
        return false;
    size_t k = nextSig(t, n.last + 1, end);
    if (k < end && t[k].isPunct('(')) {
        const size_t close = matchingParen(t, k, end);
        if (close == npos)
            return false;
        k = nextSig(t, close + 1, end);
    }
    return k >= end;
}

std::optional<Translation> block(const Tokens& t)
{
    const auto ranges = blockStatements(t);
    if (!ranges)
        return std::nullopt;
    Translation tr;
    tr.isBlock = true;
    for (const Range& r : *ranges) {
        const size_t first = nextSig(t, r.begin, r.end);
        if (first >= r.end)
            continue;
        const Token& head = t[first];
        if (head.is("NULL") && nextSig(t, first + 1, r.end) >= r.end)
            continue;
        if (head.is("COMMIT")) {
            size_t k = nextSig(t, first + 1, r.end);
            if (isWord(t, k, r.end, "WORK"))
                k = nextSig(t, k + 1, r.end);
            if (k < r.end)
                return std::nullopt;
            tr.statements.push_back({{}, {}, true, {}});
            continue;
        }
        Rewriter rw(t);
        Tokens out;
        if (isOneOf(head, {"INSERT", "UPDATE", "DELETE", "MERGE"})) {
            out = rw.statement(first, r.end);
        } else if (isProcedureCall(t, r.begin, r.end)) {
            out.push_back(word("CALL"));
            out.push_back(space());
            Tokens call = rw.statement(first, r.end, true);
            out.insert(out.end(), call.begin(), call.end());
        } else {
            return std::nullopt;
        }
        trim(out);
        tr.statements.push_back(render(out));
    }
    return tr;
}

bool isTransactionBegin(const Tokens& t, size_t begin)
{
    const size_t k = nextSig(t, begin + 1, t.size());
    return k >= t.size() || t[k].isPunct(';') || isOneOf(t[k], {"WORK", "TRANSACTION", "ISOLATION", "READ"});
}

} // namespace

std::vector<std::string> bindNames(std::string_view oracleSql)
{
    std::vector<std::string> names;
    for (const PgStatement& st : translate(oracleSql).statements)
        for (const std::string& name : st.binds)
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    return names;
}

Translation translate(std::string_view oracleSql)
{
    const Tokens tokens = detail::tokenize(oracleSql);
    const size_t first = nextSig(tokens, 0, tokens.size());
    if (first >= tokens.size())
        return passThrough(tokens);
    const Token& head = tokens[first];

    if (head.is("BEGIN") && !isTransactionBegin(tokens, first)) {
        if (auto tr = block(tokens))
            return *tr;
        return passThrough(tokens);
    }
    if (head.is("SET")) {
        if (auto tr = setRole(tokens))
            return *tr;
        return passThrough(tokens);
    }
    if (isOneOf(head, {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "MERGE"}) || head.isPunct('(')) {
        Translation tr;
        Rewriter rw(tokens);
        tr.statements.push_back(render(rw.statement(0, tokens.size())));
        size_t k = first;
        while (k < tokens.size() && tokens[k].isPunct('('))
            k = nextSig(tokens, k + 1, tokens.size());
        tr.isSelect = k < tokens.size() && isOneOf(tokens[k], {"SELECT", "WITH"});
        return tr;
    }
    return passThrough(tokens);
}

std::string oracleColumnName(std::string_view pgName)
{
    const QString name = QString::fromUtf8(pgName.data(), qsizetype(pgName.size()));
    for (QChar c : name)
        if (c.isUpper())
            return std::string(pgName);
    return name.toUpper().toStdString();
}

} // namespace db::oracle
