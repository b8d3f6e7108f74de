#include "db/OracleBridge.h"

#include "db/Literal.h"
#include "db/OracleTokenizer.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace db::oracle {

using detail::Token;
using detail::TokenKind;

namespace {

using Tokens = std::vector<Token>;
constexpr size_t npos = size_t(-1);

// ---- token helpers ---------------------------------------------------------------------------

size_t nextSig(const Tokens& t, size_t i, size_t end)
{
    while (i < end && !t[i].significant())
        ++i;
    return i;
}

// Last significant token before i and at or after begin; npos when none.
size_t prevSig(const Tokens& t, size_t i, size_t begin)
{
    while (i > begin) {
        --i;
        if (t[i].significant())
            return i;
    }
    return npos;
}

bool isWord(const Tokens& t, size_t i, size_t end, std::string_view upperWord)
{
    return i < end && t[i].is(upperWord);
}

bool isPunct(const Tokens& t, size_t i, size_t end, char c)
{
    return i < end && t[i].isPunct(c);
}

bool isNamePart(const Token& t) { return t.kind == TokenKind::Name || t.kind == TokenKind::QuotedName; }

// Index of the ')' that closes the '(' at open; npos when it is not closed before end.
size_t matchingParen(const Tokens& t, size_t open, size_t end)
{
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (t[i].isPunct('('))
            ++depth;
        else if (t[i].isPunct(')') && --depth == 0)
            return i;
    }
    return npos;
}

Token word(std::string text) { return {TokenKind::Name, std::move(text)}; }
Token space() { return {TokenKind::Space, " "}; }

std::string unquote(const Token& t)
{
    std::string s;
    const std::string& q = t.text;
    const size_t end = q.size() >= 2 && q.back() == '"' ? q.size() - 1 : q.size();
    for (size_t i = 1; i < end; ++i) {
        s += q[i];
        if (q[i] == '"' && i + 1 < end && q[i + 1] == '"')
            ++i;
    }
    return s;
}

// A quoted name written all in upper case is the name Oracle would fold an unquoted one to;
// PostgreSQL folds unquoted names to lower case, so the quoted name follows suit.
// Folding touches ASCII letters only, as PostgreSQL's own folding does in UTF-8.
Token foldQuoted(const Token& t)
{
    const QString content = QString::fromStdString(unquote(t));
    bool hasUpper = false;
    for (QChar c : content) {
        if (c.isLower())
            return t;
        hasUpper = hasUpper || c.isUpper();
    }
    if (!hasUpper)
        return t;
    return {TokenKind::QuotedName, detail::asciiLower(t.text)};
}

std::string partLower(const Token& t)
{
    return detail::asciiLower(t.kind == TokenKind::QuotedName ? unquote(t) : t.text);
}

std::string quoteName(const std::string& name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"')
            r += c;
        r += c;
    }
    return r + '"';
}

bool isOneOf(const Token& t, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return t.is(w); });
}

// ---- statement rewriting ---------------------------------------------------------------------

struct Names {
    size_t first = 0;
    size_t last = 0;                // index of the last part
    std::vector<size_t> parts;
};

// Dotted name a.b.c starting at i, written without blanks between the parts.
Names dottedName(const Tokens& t, size_t i, size_t end)
{
    Names n{i, i, {i}};
    while (n.last + 2 < end && t[n.last + 1].isPunct('.') && isNamePart(t[n.last + 2])) {
        n.last += 2;
        n.parts.push_back(n.last);
    }
    return n;
}

class Rewriter {
public:
    explicit Rewriter(const Tokens& in) : m_in(in) {}

    // Rewrites tokens [begin, end) of one statement. callStatement: the statement is a procedure
    // call, so its leading name is a routine.
    Tokens statement(size_t begin, size_t end, bool callStatement = false)
    {
        Tokens out;
        const size_t first = nextSig(m_in, begin, end);
        if (isWord(m_in, first, end, "DELETE")) {
            // Oracle allows DELETE t WHERE ...; PostgreSQL needs FROM.
            const size_t next = nextSig(m_in, first + 1, end);
            out.insert(out.end(), m_in.begin() + begin, m_in.begin() + first + 1);
            if (next < end && !m_in[next].is("FROM")) {
                out.insert(out.end(), m_in.begin() + first + 1, m_in.begin() + next);
                out.push_back(word("FROM"));
                out.push_back(space());
                range(next, end, out);
            } else {
                range(first + 1, end, out);
            }
            return out;
        }
        m_callAt = callStatement ? first : npos;
        range(begin, end, out);
        return out;
    }

private:
    void range(size_t begin, size_t end, Tokens& out)
    {
        size_t i = begin;
        while (i < end) {
            const Token& t = m_in[i];
            if (t.is("LIKE")) {
                i = like(i, end, out);
            } else if (isNamePart(t)) {
                i = name(i, begin, end, out);
            } else if (t.isPunct('(')) {
                i = paren(i, begin, end, out);
            } else {
                out.push_back(t);
                ++i;
            }
        }
    }

    // LIKE at i. Oracle has no default escape character; PostgreSQL takes the backslash as one,
    // so a search text ending in a backslash would fail and a backslash before % would escape it.
    // A pattern without ESCAPE gets ESCAPE '' after the whole pattern expression.
    size_t like(size_t i, size_t end, Tokens& out)
    {
        out.push_back(m_in[i]);
        const size_t last = patternEnd(i + 1, end);
        if (last == npos || isWord(m_in, nextSig(m_in, last + 1, end), end, "ESCAPE"))
            return i + 1;
        range(i + 1, last + 1, out);
        out.push_back(space());
        out.push_back(word("ESCAPE"));
        out.push_back(space());
        out.push_back({TokenKind::String, "''"});
        return last + 1;
    }

    // Last token of the operand that starts after LIKE at begin: operands joined by operators
    // that bind tighter than LIKE (||, arithmetic, casts), parenthesised groups, CASE ... END,
    // and string constants continued on a new line. npos when there is none.
    size_t patternEnd(size_t begin, size_t end) const
    {
        size_t last = npos;
        bool wantOperand = true;
        for (size_t k = nextSig(m_in, begin, end); k < end; k = nextSig(m_in, k + 1, end)) {
            const Token& t = m_in[k];
            if (t.isPunct('(')) {
                const size_t close = matchingParen(m_in, k, end);
                if (close == npos)
                    return npos;
                k = last = close;
                wantOperand = false;
                continue;
            }
            if (t.kind == TokenKind::Punct) {
                static constexpr std::string_view binding[] = {"||", "+", "-", "*", "/", "%", "^", "::", "."};
                if (std::find(std::begin(binding), std::end(binding), t.text) == std::end(binding))
                    break;
                wantOperand = true;
                continue;
            }
            if (t.kind == TokenKind::Name && isOneOf(t, {"AND", "OR", "NOT", "ESCAPE", "IS", "ISNULL", "NOTNULL",
                                                          "LIKE", "ILIKE", "SIMILAR", "BETWEEN", "IN", "THEN",
                                                          "WHEN", "ELSE", "END", "AS", "FROM", "WHERE", "GROUP",
                                                          "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT",
                                                          "MINUS", "INTO", "USING", "ON", "FOR", "CONNECT",
                                                          "START", "LIMIT", "OFFSET", "FETCH", "RETURNING"}))
                break;
            if (!wantOperand) {
                // Two operands in a row: a string constant continued after a line break is
                // one literal; anything else ends the pattern (an alias, say).
                const bool continued = t.kind == TokenKind::String && m_in[last].kind == TokenKind::String
                    && t.text[0] == '\'' && m_in[last].text[0] != '$' && lineBreakBetween(last, k);
                if (!continued)
                    break;
            }
            if (t.is("CASE")) {
                const size_t close = caseEnd(k, end);
                if (close == npos)
                    return npos;
                k = close;
            }
            last = k;
            wantOperand = false;
        }
        return last;
    }

    bool lineBreakBetween(size_t a, size_t b) const
    {
        bool lineBreak = false;
        for (size_t k = a + 1; k < b; ++k) {
            const Token& t = m_in[k];
            if (t.kind == TokenKind::Comment && t.text.compare(0, 2, "--") == 0)
                continue;  // runs to a line break
            if (t.kind != TokenKind::Space)
                return false;
            lineBreak = lineBreak || t.text.find_first_of("\r\n") != std::string::npos;
        }
        return lineBreak;
    }

    // The END that closes the CASE at k; npos when there is none.
    size_t caseEnd(size_t k, size_t end) const
    {
        int depth = 0;
        for (; k < end; ++k) {
            if (m_in[k].is("CASE"))
                ++depth;
            else if (m_in[k].is("END") && --depth == 0)
                return k;
        }
        return npos;
    }

    // '(' at i: an inline view gets an alias when it has none; anything else is copied.
    size_t paren(size_t i, size_t begin, size_t end, Tokens& out)
    {
        const size_t before = prevSig(m_in, i, begin);
        const size_t inner = nextSig(m_in, i + 1, end);
        const size_t close = matchingParen(m_in, i, end);
        const bool inlineView = before != npos && isOneOf(m_in[before], {"FROM", "JOIN"})
            && inner < end && isOneOf(m_in[inner], {"SELECT", "WITH"}) && close != npos;
        if (!inlineView) {
            out.push_back(m_in[i]);
            return i + 1;
        }
        const int alias = needsAlias(close, end) ? ++m_aliases : 0;
        out.push_back(m_in[i]);
        range(i + 1, close, out);
        out.push_back(m_in[close]);
        if (alias) {
            out.push_back(space());
            out.push_back(word("inline_view_" + std::to_string(alias)));
        }
        return close + 1;
    }

    bool needsAlias(size_t close, size_t end) const
    {
        const size_t k = nextSig(m_in, close + 1, end);
        if (k >= end)
            return true;
        const Token& t = m_in[k];
        if (t.isPunct(')') || t.isPunct(';') || t.isPunct(','))
            return true;
        return isOneOf(t, {"WHERE", "ORDER", "GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                           "CONNECT", "START", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS",
                           "NATURAL", "FOR", "FETCH", "OFFSET", "LIMIT", "WINDOW"});
    }

    // A name or dotted name at i.
    size_t name(size_t i, size_t begin, size_t end, Tokens& out)
    {
        const size_t before = prevSig(m_in, i, begin);
        if (before != npos && m_in[before].isPunct('.') && before + 1 == i) {
            // Part of something like (expr).name: not a name of its own.
            out.push_back(m_in[i].kind == TokenKind::QuotedName ? foldQuoted(m_in[i]) : m_in[i]);
            return i + 1;
        }
        const Names n = dottedName(m_in, i, end);
        const size_t after = nextSig(m_in, n.last + 1, end);
        const bool calledWithParens = isPunct(m_in, after, end, '(');

        if (n.parts.size() == 1 && m_in[i].kind == TokenKind::Name && i != m_callAt) {
            if (auto next = word1(i, before, after, end, out))
                return *next;
        }

        const bool routine = n.parts.size() == 3 || i == m_callAt;
        if (n.parts.size() == 3) {
            // schema.package.member -> schema.package__member; a quoted part stays quoted, so
            // nothing inside it can turn into statement text.
            const bool quoted = std::any_of(n.parts.begin(), n.parts.end(),
                                            [&](size_t k) { return m_in[k].kind == TokenKind::QuotedName; });
            const std::string schema = partLower(m_in[n.parts[0]]);
            const std::string member = partLower(m_in[n.parts[1]]) + "__" + partLower(m_in[n.parts[2]]);
            out.push_back(word(quoted ? quoteName(schema) + '.' + quoteName(member) : schema + '.' + member));
        } else {
            for (size_t k = n.first; k <= n.last; ++k)
                out.push_back(m_in[k].kind == TokenKind::QuotedName ? foldQuoted(m_in[k]) : m_in[k]);
        }
        if (routine && !calledWithParens)
            out.push_back({TokenKind::Punct, "()"});
        else if (m_in[n.last].kind == TokenKind::QuotedName && comparedAsText(n, begin, end))
            out.push_back({TokenKind::Punct, "::text"});
        return n.last + 1;
    }

    // Oracle converts a number or date to text for UPPER, LOWER and LIKE; PostgreSQL has no such
    // implicit cast. The lookups and the filter compare quoted column names this way, whatever
    // the column's type.
    bool comparedAsText(const Names& n, size_t begin, size_t end) const
    {
        const size_t after = nextSig(m_in, n.last + 1, end);
        if (isWord(m_in, after, end, "LIKE"))
            return true;
        if (isWord(m_in, after, end, "NOT") && isWord(m_in, nextSig(m_in, after + 1, end), end, "LIKE"))
            return true;
        const size_t open = prevSig(m_in, n.first, begin);
        if (open == npos || !m_in[open].isPunct('(') || !isPunct(m_in, after, end, ')'))
            return false;
        const size_t fn = prevSig(m_in, open, begin);
        return fn != npos && isOneOf(m_in[fn], {"UPPER", "LOWER"});
    }

    // Oracle words of one part; returns the next index when the word was rewritten.
    std::optional<size_t> word1(size_t i, size_t before, size_t after, size_t end, Tokens& out)
    {
        const Token& t = m_in[i];
        const bool parens = isPunct(m_in, after, end, '(');
        if (t.is("SYSDATE") && !parens) {
            // Oracle reads the clock for each statement; LOCALTIMESTAMP is the start of the
            // transaction, which a host may hold open for hours. Oracle's DATE drops the fraction
            // of a second (a precision of 0 would round it).
            out.push_back(word("date_trunc('second', statement_timestamp()::timestamp)"));
            return i + 1;
        }
        if (t.is("USER") && !parens) {
            // Oracle's USER is the login, in upper case; SET ROLE changes current_user, not it.
            out.push_back(word("upper(session_user::text)"));
            return i + 1;
        }
        if (t.is("NVL") && parens) {
            out.push_back(word("COALESCE"));
            return i + 1;
        }
        if (t.is("TABLE") && parens && before != npos && (isOneOf(m_in[before], {"FROM", "JOIN"})
                                                          || m_in[before].isPunct(','))) {
            return tableFunction(after, end, out);
        }
        return std::nullopt;
    }

    // TABLE(f) in FROM: the set-returning function itself, called.
    std::optional<size_t> tableFunction(size_t open, size_t end, Tokens& out)
    {
        const size_t close = matchingParen(m_in, open, end);
        if (close == npos)
            return std::nullopt;
        const size_t first = nextSig(m_in, open + 1, close);
        if (first >= close)
            return std::nullopt;
        size_t last = close;
        while (last > first && !m_in[last - 1].significant())
            --last;
        const Names n = isNamePart(m_in[first]) ? dottedName(m_in, first, close) : Names{};
        const bool bareName = isNamePart(m_in[first]) && nextSig(m_in, n.last + 1, close) >= close;
        if (bareName) {
            const size_t saved = m_callAt;
            m_callAt = first;
            range(first, last, out);
            m_callAt = saved;
        } else {
            range(first, last, out);
        }
        return close + 1;
    }

    const Tokens& m_in;
    size_t m_callAt = npos;
    int m_aliases = 0;
};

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
