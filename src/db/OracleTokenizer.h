#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lexical view of an Oracle statement, for the dialect bridge. Concatenating the texts of the
// tokens gives back the statement byte for byte.
namespace db::oracle::detail {

enum class TokenKind {
    Space,       // blanks and line breaks
    Comment,     // -- to end of line, or /* ... */
    String,      // '...' with '' inside
    QuotedName,  // "..." with "" inside
    Bind,        // :name or :1 (text includes the colon)
    Number,
    Name,        // unquoted identifier or keyword
    Punct        // one character, or "::", "||", "<=", ">=", "<>", "!=", ":="
};

struct Token {
    TokenKind kind;
    std::string text;

    bool significant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
    // An unquoted name equal to upperWord without regard to ASCII case.
    bool is(std::string_view upperWord) const;
    bool isPunct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
};

// Splits the statement into tokens; never fails (an unterminated literal or comment runs to the end).
std::vector<Token> tokenize(std::string_view sql);

// Bind name of a Bind token: upper-cased, without the colon.
std::string bindName(const Token& bind);

std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);

} // namespace db::oracle::detail
