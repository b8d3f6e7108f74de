#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The grid's dictionary order of texts as byte keys: keys compare as plain bytes in the order the
// grid sorts and filters by (case and accents ignored, punctuation before digits before
// letters). Kept apart from the row order that uses it, so the order itself can be read alone.
namespace ui::collation {

// Key bytes: 0x01 whitespace, 0x02-0x21 ASCII punctuation and symbols in ASCII order, 0x22 leads
// any other punctuation or symbol, then digits, then letters (lower case; other scripts after
// Latin by their UTF-8).
inline constexpr char kSpace = 0x01;
inline constexpr char kOtherSymbol = 0x22;

consteval std::array<char, 128> makeAsciiKeys()
{
    std::array<char, 128> keys{};
    char punctuation = 0x02;
    for (int c = 0; c < 128; ++c) {
        if (c <= 0x20 || c == 0x7f)
            keys[c] = kSpace;
        else if (c >= '0' && c <= '9')
            keys[c] = char(c);
        else if (c >= 'a' && c <= 'z')
            keys[c] = char(c);
        else if (c >= 'A' && c <= 'Z')
            keys[c] = char(c - 'A' + 'a');
        else
            keys[c] = punctuation++;
    }
    return keys;
}
inline constexpr std::array<char, 128> kAsciiKeys = makeAsciiKeys();

// Appends the key of UTF-8 text to out.
void appendKey(std::string_view text, std::string& out);

// Length of the leading part of text that is its own key (digits and lower-case letters).
inline std::size_t ownKeyLength(std::string_view text)
{
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || kAsciiKeys[c] != char(c))
            break;
    }
    return i;
}

}  // namespace ui::collation
