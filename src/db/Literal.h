#pragma once

#include <QString>

#include <string>
#include <string_view>

// Literals made from values (filter values, search texts). The host's session may run with
// standard_conforming_strings on or off; a literal made here reads the same under both.
namespace db {

// text as one SQL string literal: single quotes doubled, and, when the text holds a backslash,
// the E'' form with backslashes doubled. Throws DatabaseError for a NUL character, which no
// database text can hold (libpq would cut the statement there).
std::string textLiteral(std::string_view utf8);
QString textLiteral(const QString& text);

} // namespace db
