/*
 * Cuts a statement into tokens in one pass from left to right and reads values back out of single
 * tokens. The pass looks at the current byte and the one after it to choose a kind, finds where
 * that token ends, and stores the bytes unchanged. Helpers that look for a closing mark return the
 * position just past it, or the end of the text when it is missing. Reading a bind's name or a
 * literal's value needs only the finished token, not the statement around it.
 */
#include "db/OracleTokenizer.h"

namespace db::oracle::detail {

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of UTF-8 sequences count as letters, so accented names stay one token.
bool isNameStart(unsigned char c) { return isAsciiLetter(c) || c == '_' || c >= 0x80; }
// Digits, $ and # may continue a name but not start one, so V$SESSION stays whole while a leading
// $ is left to the bind and dollar-quote cases.
bool isNameChar(unsigned char c) { return isNameStart(c) || isDigit(c) || c == '$' || c == '#'; }

// End of a literal quoted by q starting at i (the opening quote); a doubled quote stays inside.
size_t quotedEnd(std::string_view s, size_t i, char q)
{
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == q) {
            // In 'a''b' the quote at offset 2 has another behind it, so j jumps to 4; the quote at
            // offset 5 stands alone and the result is 6.
            if (j + 1 < s.size() && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// End of an E'...' literal whose opening quote is at i: a backslash escapes the next byte.
size_t escapedEnd(std::string_view s, size_t i)
{
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == '\\') {
            // Skipping both bytes keeps \' from closing the literal. A backslash as the last byte
            // takes j past the end, which is why the fallback returns s.size() and not j.
            j += 2;
            continue;
        }
        if (s[j] == '\'') {
            if (j + 1 < s.size() && s[j + 1] == '\'') {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// Block comments nest, as PostgreSQL reads them.
size_t blockCommentEnd(std::string_view s, size_t i)
{
    int depth = 0;
    size_t j = i;
    while (j + 1 < s.size()) {
        if (s[j] == '/' && s[j + 1] == '*') {
            ++depth;
            j += 2;
        } else if (s[j] == '*' && s[j + 1] == '/') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return s.size();
}

// Length of the $tag$ opening a dollar-quoted literal at i, or 0 when there is none.
size_t dollarTag(std::string_view s, size_t i)
{
    size_t j = i + 1;
    if (j < s.size() && s[j] != '$') {
        if (!isNameStart(static_cast<unsigned char>(s[j])))
            return 0;
        while (j < s.size() && s[j] != '$') {
            const unsigned char c = s[j];
            if (!isNameStart(c) && !isDigit(c))
                return 0;
            ++j;
        }
    }
    // $$ skips the block above and gives 2, and $fn$ gives 4. A tag that meets the end of the text
    // before its second $ gives 0.
    return j < s.size() && s[j] == '$' ? j + 1 - i : 0;
}

} // namespace

bool Token::is(std::string_view upperWord) const
{
    // Equal lengths make it valid to index upperWord by positions of text below. Only the token's
    // letters are folded, so a lower-case letter in upperWord can never match.
    if (kind != TokenKind::Name || text.size() != upperWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upperWord[i])
            return false;
    }
    return true;
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    // Each branch must pass an end greater than i: that keeps the tokens contiguous and the loop
    // moving.
    auto push = [&](TokenKind kind, size_t end) {
        out.push_back({kind, std::string(s.substr(i, end - i))});
        i = end;
    };
    while (i < s.size()) {
        const unsigned char c = s[i];
        // At the last byte next is 0, which matches none of the two-byte tests below, so they need
        // no bounds check of their own.
        const unsigned char next = i + 1 < s.size() ? s[i + 1] : 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            size_t j = i + 1;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r'
                                    || s[j] == '\f' || s[j] == '\v'))
                ++j;
            push(TokenKind::Space, j);
        } else if (c == '-' && next == '-') {
            // A carriage return alone ends the comment too.
            size_t j = s.find_first_of("\r\n", i);
            // The line break is not part of the comment; it begins the Space token that follows,
            // so dropping the comment does not join two lines.
            push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j);
        } else if (c == '/' && next == '*') {
            push(TokenKind::Comment, blockCommentEnd(s, i));
        } else if ((c == 'E' || c == 'e') && next == '\'') {
            // This has to come before the name case, which would otherwise take the E as a name
            // and leave the backslashes to a plain literal. A longer name ending in E is consumed
            // whole and does not get here.
            push(TokenKind::String, escapedEnd(s, i + 1));
        } else if (c == '$' && isDigit(next)) {
            // A PostgreSQL parameter already in the text: a bind like :1.
            size_t j = i + 1;
            while (j < s.size() && isDigit(s[j]))
                ++j;
            push(TokenKind::Bind, j);
        } else if (c == '$' && dollarTag(s, i) != 0) {
            const size_t tag = dollarTag(s, i);
            // The closing tag must repeat the opening one exactly: $a$ x $$ y $a$ ends at the
            // second $a$, and nothing between the tags is split.
            const size_t close = s.find(s.substr(i, tag), i + tag);
            push(TokenKind::String, close == std::string_view::npos ? s.size() : close + tag);
        } else if (c == '\'') {
            push(TokenKind::String, quotedEnd(s, i, '\''));
        } else if (c == '"') {
            push(TokenKind::QuotedName, quotedEnd(s, i, '"'));
        } else if (c == ':' && next == ':') {
            push(TokenKind::Punct, i + 2);  // PostgreSQL cast, never a bind
        } else if (c == ':' && next == '=') {
            push(TokenKind::Punct, i + 2);
        } else if (c == ':' && (isNameChar(next))) {
            size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j]))
                ++j;
            push(TokenKind::Bind, j);
        } else if (isDigit(c) || (c == '.' && isDigit(next))) {
            size_t j = i;
            while (j < s.size() && isDigit(s[j]))
                ++j;
            // A point with another point behind it is not a decimal point, so the number in 1..10
            // ends after the 1.
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && isDigit(s[j]))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                // k runs ahead on trial, and j follows only if a digit is found: 1e5 is one
                // number, while 1em gives the number 1 and the name em.
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && isDigit(s[k])) {
                    while (k < s.size() && isDigit(s[k]))
                        ++k;
                    j = k;
                }
            }
            push(TokenKind::Number, j);
        } else if (isNameStart(c)) {
            size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j]))
                ++j;
            push(TokenKind::Name, j);
        } else {
            // Any byte no other case claims ends up here as a Punct, alone unless it starts one of
            // these pairs.
            static constexpr std::string_view pairs[] = {"||", "<=", ">=", "<>", "!="};
            size_t len = 1;
            for (auto p : pairs)
                if (s.substr(i, 2) == p)
                    len = 2;
            push(TokenKind::Punct, i + len);
        }
    }
    return out;
}

std::string asciiUpper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

std::string asciiLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

std::string bindName(const Token& bind)
{
    // The first character is dropped unseen, so the token must be a Bind as tokenize makes it,
    // with a colon or $ in front.
    return asciiUpper(std::string_view(bind.text).substr(1));
}

} // namespace db::oracle::detail

namespace db::oracle::detail {

std::optional<std::string> stringValue(const Token& t)
{
    const std::string& s = t.text;
    if (t.kind != TokenKind::String || s.size() < 2)
        return std::nullopt;
    std::string v;
    if (s[0] == '$') {
        // For $fn$x$fn$ the tag is 4 long and the value is the 1 character between. Requiring room
        // for two tags keeps an opening tag, as in a bare $$, from counting as its own closing
        // one.
        const size_t tag = s.find('$', 1) + 1;
        if (s.size() < 2 * tag || s.compare(s.size() - tag, tag, s, 0, tag) != 0)
            return std::nullopt;
        return s.substr(tag, s.size() - 2 * tag);
    }
    const bool escaped = s[0] == 'E' || s[0] == 'e';
    const size_t open = escaped ? 1 : 0;
    if (s.size() < open + 2 || s[open] != '\'' || s.back() != '\'')
        return std::nullopt;
    const size_t end = s.size() - 1;
    for (size_t i = open + 1; i < end; ++i) {
        const char c = s[i];
        if (c == '\'') {
            // In the unterminated 'a'' the quote at 2 finds i + 1 equal to end, 3: the last quote
            // is half of a pair, not a closing one, so there is no value.
            if (i + 1 >= end || s[i + 1] != '\'')
                return std::nullopt;
            v += '\'';
            ++i;
        } else if (escaped && c == '\\') {
            // The backslash in E'a\' escapes the final quote, so that literal was never closed
            // either.
            if (i + 1 >= end)
                return std::nullopt;
            const char e = s[++i];
            switch (e) {
            case 'b': v += '\b'; break;
            case 'f': v += '\f'; break;
            case 'n': v += '\n'; break;
            case 'r': v += '\r'; break;
            case 't': v += '\t'; break;
            case 'x': case 'u': case 'U': case '0': case '1': case '2': case '3': case '4': case '5': case '6':
            case '7':
                return std::nullopt;  // numeric escapes: not written by this system
            default: v += e; break;
            }
        } else {
            v += c;
        }
    }
    return v;
}

} // namespace db::oracle::detail
