#include "db/OracleTokenizer.h"

namespace db::oracle::detail {

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of UTF-8 sequences count as letters, so accented names stay one token.
bool isNameStart(unsigned char c) { return isAsciiLetter(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return isNameStart(c) || isDigit(c) || c == '$' || c == '#'; }

// End of a literal quoted by q starting at i (the opening quote); a doubled quote stays inside.
size_t quotedEnd(std::string_view s, size_t i, char q)
{
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == q) {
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

} // namespace

bool Token::is(std::string_view upperWord) const
{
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
    auto push = [&](TokenKind kind, size_t end) {
        out.push_back({kind, std::string(s.substr(i, end - i))});
        i = end;
    };
    while (i < s.size()) {
        const unsigned char c = s[i];
        const unsigned char next = i + 1 < s.size() ? s[i + 1] : 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            size_t j = i + 1;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r'
                                    || s[j] == '\f' || s[j] == '\v'))
                ++j;
            push(TokenKind::Space, j);
        } else if (c == '-' && next == '-') {
            size_t j = s.find('\n', i);
            push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j);
        } else if (c == '/' && next == '*') {
            size_t j = s.find("*/", i + 2);
            push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j + 2);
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
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && isDigit(s[j]))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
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
    return asciiUpper(std::string_view(bind.text).substr(1));
}

} // namespace db::oracle::detail
