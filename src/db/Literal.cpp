#include "db/Literal.h"

#include "db/DatabaseError.h"

namespace db {

std::string textLiteral(std::string_view s)
{
    if (s.find('\0') != std::string_view::npos)
        throw DatabaseError("A text value cannot hold the character NUL");
    // A plain '' literal takes a backslash as an escape when standard_conforming_strings is
    // off; E'' always does, so with the backslashes doubled it means the same either way.
    const bool escaped = s.find('\\') != std::string_view::npos;
    std::string r;
    r.reserve(s.size() + 4);
    r += escaped ? "E'" : "'";
    for (char c : s) {
        if (c == '\'' || (escaped && c == '\\'))
            r += c;
        r += c;
    }
    r += '\'';
    return r;
}

QString textLiteral(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(textLiteral(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

} // namespace db
