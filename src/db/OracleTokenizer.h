#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lexical view of an Oracle statement, for the dialect bridge. Concatenating the texts of the
// tokens gives back the statement byte for byte.
namespace db::oracle::detail {

enum class TokenKind {
    Space,       // blanks and line breaks
    Comment,     // -- to the end of the line (CR or LF), or /* ... */ with nested pairs
    String,      // '...' with '' inside; E'...' with backslash escapes; $tag$...$tag$
    QuotedName,  // "..." with "" inside
    Bind,        // :name or :1 (text includes the colon); $1 as PostgreSQL writes it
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

// Bind name of a Bind token: upper-cased, without the colon; "$1" is the bind "1".
std::string bindName(const Token& bind);

// The text a String token stands for, as PostgreSQL with standard_conforming_strings on reads
// it (for E'' literals: the simple backslash escapes); nothing for a token it cannot tell.
std::optional<std::string> stringValue(const Token& string);

std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);

} // namespace db::oracle::detail
