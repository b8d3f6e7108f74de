/*
 * Turns UTF-8 text into a byte key that ignores case and accents. appendKey() walks the text and
 * takes ASCII from a constant table, two-byte characters from a table filled on first use, and
 * longer ones from appendCodePointKey() directly. For example "Ção 1" gives "cao", 0x01, "1", the
 * same key as "cao 1". Keys are appended to the caller's string, which is not cleared.
 */
#include "ui/grid/Collation.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstdint>

namespace ui::collation {

namespace {

// Example: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xc0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xe0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    }
}

// The key of one code point beyond ASCII, from Qt's character data.
void appendCodePointKey(char32_t cp, std::string& out)
{
    // Reached through the recursion below, when a decomposition yields a plain letter, digit or
    // sign.
    if (cp < 0x80) {
        out.push_back(kAsciiKeys[cp]);
        return;
    }
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return;  // accents (also when written apart from their letter), soft hyphens
    default:
        break;
    }
    // Canonical and compatibility decompositions: Á -> A + acute, ª -> a, ﬁ -> fi, NBSP -> space.
    const QString decomposition = QChar::decomposition(cp);
    if (!decomposition.isEmpty()) {
        // Each part goes through the whole routine again, so marks vanish and letters are folded.
        // toUcs4() joins surrogate pairs, so a part beyond U+FFFF arrives whole.
        for (char32_t part : decomposition.toUcs4())
            appendCodePointKey(part, out);
        return;
    }
    switch (QChar::category(cp)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        out.push_back(kSpace);
        return;
    case QChar::Number_DecimalDigit:
        // Digits of other scripts sort with the ASCII ones: the Arabic-Indic three, U+0663,
        // becomes '3'.
        out.push_back(char('0' + QChar::digitValue(cp)));
        return;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        // The lead byte keeps these after ASCII punctuation and before '0' (0x30); the UTF-8
        // behind it tells them apart. The euro sign, U+20AC, gives 0x22 0xE2 0x82 0xAC.
        out.push_back(kOtherSymbol);
        appendUtf8(cp, out);
        return;
    default:
        // Folded before encoding, so Д and д both give 0xD0 0xB4. Such lead bytes are above 'z',
        // which puts these letters after the Latin ones when keys compare as unsigned bytes.
        appendUtf8(QChar::toCaseFolded(cp), out);
        return;
    }
}

// Keys of the two-byte code points (U+0080-U+07FF: Latin, Greek, Cyrillic, ...), worked out
// once, so the common accented letters cost a table look-up.
class TwoByteKeys {
public:
    TwoByteKeys()
    {
        std::string key;
        for (char32_t cp = 0x80; cp < 0x800; ++cp) {
            key.clear();
            appendCodePointKey(cp, key);
            // The offset is taken before the key is added to the pool. It has 16 bits, which
            // leaves the 1920 keys an average of 34 bytes each. A mark has length 0 and adds
            // nothing.
            m_begin[cp - 0x80] = std::uint16_t(m_pool.size());
            m_length[cp - 0x80] = std::uint8_t(key.size());
            m_pool += key;
        }
    }
    void append(char32_t cp, std::string& out) const
    {
        out.append(m_pool, m_begin[cp - 0x80], m_length[cp - 0x80]);
    }

private:
    std::string m_pool;
    std::array<std::uint16_t, 0x780> m_begin{};
    std::array<std::uint8_t, 0x780> m_length{};
};

const TwoByteKeys& twoByteKeys()
{
    static const TwoByteKeys keys;
    return keys;
}

bool continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}


}  // namespace

void appendKey(std::string_view text, std::string& out)
{
    const TwoByteKeys& table = twoByteKeys();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out.push_back(kAsciiKeys[c]);
            ++p;
        } else if (c >= 0xc2 && c <= 0xdf && end - p >= 2 && continuation(p[1])) {
            // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only encode ASCII in overlong
            // form. Example: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
            table.append(char32_t(c & 0x1f) << 6 | (p[1] & 0x3f), out);
            p += 2;
        } else if (c >= 0xe0 && c <= 0xef && end - p >= 3 && continuation(p[1]) && continuation(p[2])
                   && (c != 0xe0 || p[1] >= 0xa0) && (c != 0xed || p[1] < 0xa0)) {
            // The tests on the second byte keep out overlong forms (after 0xE0) and surrogates
            // (after 0xED).
            appendCodePointKey(char32_t(c & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f), out);
            p += 3;
        } else if (c >= 0xf0 && c <= 0xf4 && end - p >= 4 && continuation(p[1]) && continuation(p[2])
                   && continuation(p[3]) && (c != 0xf0 || p[1] >= 0x90) && (c != 0xf4 || p[1] < 0x90)) {
            // Here they keep out overlong forms (after 0xF0) and values above U+10FFFF (after
            // 0xF4).
            appendCodePointKey(char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 | char32_t(p[2] & 0x3f) << 6
                                   | (p[3] & 0x3f),
                               out);
            p += 4;
        } else {
            out.push_back(char(c));  // not UTF-8: the byte stands for itself
            // Moves on by one byte only, so a valid character right after a broken one is still
            // recognised.
            ++p;
        }
    }
}

}  // namespace ui::collation
