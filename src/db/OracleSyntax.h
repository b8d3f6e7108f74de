#pragma once

#include "db/OracleTokenizer.h"

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Small reads and writes over the tokens of an Oracle statement, shared by the dialect bridge's
// rewriter and its block translation.
namespace db::oracle::detail {

using Tokens = std::vector<Token>;
constexpr size_t npos = size_t(-1);

inline size_t nextSig(const Tokens& t, size_t i, size_t end)
{
    while (i < end && !t[i].significant())
        ++i;
    return i;
}

// Last significant token before i and at or after begin; npos when none.
inline size_t prevSig(const Tokens& t, size_t i, size_t begin)
{
    while (i > begin) {
        --i;
        if (t[i].significant())
            return i;
    }
    return npos;
}

inline bool isWord(const Tokens& t, size_t i, size_t end, std::string_view upperWord)
{
    return i < end && t[i].is(upperWord);
}

inline bool isPunct(const Tokens& t, size_t i, size_t end, char c)
{
    return i < end && t[i].isPunct(c);
}

inline bool isNamePart(const Token& t) { return t.kind == TokenKind::Name || t.kind == TokenKind::QuotedName; }

// Index of the ')' that closes the '(' at open; npos when it is not closed before end.
inline size_t matchingParen(const Tokens& t, size_t open, size_t end)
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

inline Token word(std::string text) { return {TokenKind::Name, std::move(text)}; }
inline Token space() { return {TokenKind::Space, " "}; }

inline std::string unquote(const Token& t)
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
inline Token foldQuoted(const Token& t)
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
    return {TokenKind::QuotedName, asciiLower(t.text)};
}

inline std::string partLower(const Token& t)
{
    return asciiLower(t.kind == TokenKind::QuotedName ? unquote(t) : t.text);
}

inline std::string quoteName(const std::string& name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"')
            r += c;
        r += c;
    }
    return r + '"';
}

inline bool isOneOf(const Token& t, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return t.is(w); });
}

struct Names {
    size_t first = 0;
    size_t last = 0;                // index of the last part
    std::vector<size_t> parts;
};

// Dotted name a.b.c starting at i, written without blanks between the parts.
inline Names dottedName(const Tokens& t, size_t i, size_t end)
{
    Names n{i, i, {i}};
    while (n.last + 2 < end && t[n.last + 1].isPunct('.') && isNamePart(t[n.last + 2])) {
        n.last += 2;
        n.parts.push_back(n.last);
    }
    return n;
}

} // namespace db::oracle::detail
