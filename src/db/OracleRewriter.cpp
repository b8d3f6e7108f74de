#include "db/OracleRewriter.h"

#include <optional>

namespace db::oracle::detail {

class Rewriter::Impl {
public:
    explicit Impl(const Tokens& in) : m_in(in) {}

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

Rewriter::Rewriter(const Tokens& in)
    : d(std::make_unique<Impl>(in))
{
}

Rewriter::~Rewriter() = default;

Tokens Rewriter::statement(std::size_t begin, std::size_t end, bool callStatement)
{
    return d->statement(begin, end, callStatement);
}

} // namespace db::oracle::detail
