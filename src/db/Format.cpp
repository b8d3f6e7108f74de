/*
 * Turns numbers and dates into text and back, and translates display patterns into spreadsheet
 * format codes. A number pattern is split at semicolons into sections, each parsed into a Section
 * that both the on-screen formatter and the spreadsheet translator use, so the two read a pattern
 * alike. Decimal and grouping signs come from the default QLocale. Dates use one process-wide
 * pattern, whose slashes stand for the locale's separator; writing and reading share it, so
 * changing it affects both.
 */
#include "db/Format.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace db {

namespace {

QString& dateFormatStorage()
{
    static QString format = QStringLiteral("dd/MM/yyyy");
    return format;
}

// For "##,###,##0.00" this holds grouping, one required integer digit, and 2 for both minDecimals
// and maxDecimals.
struct Section {
    QString prefix;       // literal text before the first digit placeholder
    QString suffix;       // literal text after the last one
    bool hasDigits = false;
    bool grouping = false;
    int minInteger = 0;   // required integer digits
    int minDecimals = 0;  // required decimals
    int maxDecimals = 0;
};

// A semicolon inside quotes does not split. The result has at least one element, possibly empty,
// so callers may read index 0 unchecked.
std::vector<QString> splitSections(const QString& pattern)
{
    std::vector<QString> sections(1);
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.emplace_back();
            continue;
        }
        // Quote marks stay in the section text, because parseSection needs them to tell literals
        // from placeholders.
        sections.back().append(c);
    }
    return sections;
}

Section parseSection(const QString& text)
{
    Section s;
    QString literal;         // literal text since the last placeholder
    bool afterPoint = false;
    bool seenZero = false;
    int decimals = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            // An unclosed quote takes the rest of the text as literal; the loop then ends because
            // i lands on the text's size.
            literal += text.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (!s.hasDigits) {
                s.prefix = literal;
                s.hasDigits = true;
            }
            // literals between placeholders are not shown
            literal.clear();
            if (afterPoint) {
                ++decimals;
                // The position of the last 0 decides, not the number of zeros: "0.0#" requires one
                // decimal and "0.#0" requires two.
                if (c == u'0')
                    s.minDecimals = decimals;
            } else if (c == u'0' || seenZero) {
                // Once a 0 has appeared, later # signs before the point are required digits too,
                // so "0##" asks for three.
                seenZero = true;
                ++s.minInteger;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            s.grouping = true;
        } else {
            literal += c;
        }
    }
    s.maxDecimals = decimals;
    // A section without placeholders is pure text and lives in prefix alone; applySection and
    // sectionCode both rely on that.
    if (s.hasDigits)
        s.suffix = literal;
    else
        s.prefix = literal;
    return s;
}

// |value| with exactly `decimals` decimals, C notation ("1234.50"), a half rounded away from
// zero as the platform's formatting does (0.125 -> "0.13"; 1.005, stored just below, -> "1.00").
std::string fixed(double value, int decimals)
{
    // The exact expansion reaches well past the digit that decides the rounding; room for the
    // 309 integer digits of the largest double and every decimal a long pattern asks for.
    std::string digits(std::size_t(decimals) + 350, '\0');
    // Thirty extra decimals are produced, so there is a point to find and a deciding digit after
    // the kept ones, even when decimals is 0.
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                                 std::chars_format::fixed, decimals + 30);
    digits.resize(std::size_t(r.ptr - digits.data()));
    const std::size_t point = digits.find('.');
    const std::size_t keep = point + (decimals > 0 ? std::size_t(decimals) + 1 : 0);
    const bool up = digits[point + std::size_t(decimals) + 1] >= '5';
    digits.resize(keep);
    if (up) {
        // Carries leftwards through nines, stepping over the point. 99.96 with one decimal is cut
        // to "99.9", turns into "00.0", and gets a leading 1 to become "100.0".
        std::size_t i = digits.size();
        for (;;) {
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
            --i;
            if (digits[i] == '.')
                continue;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
    }
    return digits;
}

// Formats the magnitude of value; a minus appears only when withMinus asks for it. That lets a
// negative section such as "(0.00)" show its own marks instead.
QString applySection(const Section& s, double value, bool withMinus)
{
    const QLocale locale;
    if (!s.hasDigits)
        return s.prefix;
    const std::string digits = fixed(value, s.maxDecimals);
    const auto point = digits.find('.');
    std::string integer = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    // Drops optional zeros only: under "0.0#", 1.5 starts as "50" and ends as "5", while 1 keeps
    // one zero. If nothing remains, the decimal point is left out as well.
    while (int(fraction.size()) > s.minDecimals && fraction.back() == '0')
        fraction.pop_back();
    // With no required integer digit, 0.5 under "#.##" shows just the point and 5, and zero shows
    // no digits.
    if (integer == "0" && s.minInteger == 0)
        integer.clear();
    if (int(integer.size()) < s.minInteger)
        integer.insert(0, std::size_t(s.minInteger - int(integer.size())), '0');

    QString out;
    if (withMinus)
        out += locale.negativeSign();
    out += s.prefix;
    if (s.grouping && integer.size() > 3) {
        const QString group = locale.groupSeparator();
        // The first group takes the digits left over from groups of three: seven digits give 1,
        // then 3 and 3. A multiple of three starts with a full group, not an empty one.
        const std::size_t first = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
        out += QLatin1String(integer.data(), qsizetype(first));
        for (std::size_t i = first; i < integer.size(); i += 3) {
            out += group;
            out += QLatin1String(integer.data() + i, 3);
        }
    } else {
        out += QLatin1String(integer.data(), qsizetype(integer.size()));
    }
    if (!fraction.empty()) {
        out += locale.decimalPoint();
        out += QLatin1String(fraction.data(), qsizetype(fraction.size()));
    }
    out += s.suffix;
    return out;
}

// Text shown as it is in a spreadsheet format code: quoted, a quote itself escaped.
QString quotedLiteral(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"')
            out += QStringLiteral("\"\\\"\"");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// One section as the spreadsheet writes it: one grouping comma between placeholders (a comma
// at the end would divide by a thousand there), required digits as 0, optional ones as #.
QString sectionCode(const Section& s)
{
    if (!s.hasDigits)
        return quotedLiteral(s.prefix);
    QString integer;
    if (s.grouping) {
        // At least four places are needed for the comma to stand between placeholders. One
        // required digit gives "###0" and then "#,##0"; five give "00,000".
        const int places = std::max(s.minInteger, 4);
        integer = QString(places - s.minInteger, u'#') + QString(s.minInteger, u'0');
        integer.insert(places - 3, u',');
    } else {
        integer = s.minInteger > 0 ? QString(s.minInteger, u'0') : QStringLiteral("#");
    }
    QString code = quotedLiteral(s.prefix) + integer;
    if (s.maxDecimals > 0)
        code += QLatin1Char('.') + QString(s.minDecimals, u'0') + QString(s.maxDecimals - s.minDecimals, u'#');
    return code + quotedLiteral(s.suffix);
}

// A longer code is dropped whole and an empty string returned, since a shortened one could end
// inside a quoted literal.
constexpr qsizetype kMaxFormatCode = 255;

// Judges the value as it will be shown, so 0.004 is zero at two decimals but not at three.
bool roundsToZero(double value, int decimals)
{
    return fixed(value, decimals).find_first_not_of("0.") == std::string::npos;
}

QChar dateSeparator()
{
    // A locale whose short date has no numeric separator (C: "d MMM yyyy") keeps the slash.
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter() && c != u'\'')
            return c.isSpace() ? QChar(u'/') : c;
    return u'/';
}


// A date as a person types it in the order of the short format: day and month with one or
// two digits, the year with four or two ("5/3/25" is 05/03/2025); one separator throughout.
QDate typedDate(const QString& text, const QString& pattern)
{
    const qsizetype dayAt = pattern.indexOf(u'd');
    const qsizetype monthAt = pattern.indexOf(u'M');
    const qsizetype yearAt = pattern.indexOf(u'y');
    if (dayAt < 0 || monthAt < 0 || yearAt < 0)
        return {};
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,4})([/.-])(\\d{1,4})\\2(\\d{1,4})$"));
    QString sepAsSlash = text;
    // The expression knows only slash, dot and dash, so a locale separator outside that set is
    // mapped to a slash first.
    sepAsSlash.replace(dateSeparator(), u'/');
    const QRegularExpressionMatch m = shape.match(sepAsSlash);
    if (!m.hasMatch())
        return {};
    // Fields in the order the pattern names them.
    std::array<std::pair<qsizetype, char>, 3> order{{{dayAt, 'd'}, {monthAt, 'M'}, {yearAt, 'y'}}};
    // Sorting by position in the pattern gives the typing order: "dd/MM/yyyy" yields day, month,
    // year, and "MM/dd/yyyy" puts the month first.
    std::sort(order.begin(), order.end());
    int day = 0, month = 0, year = 0;
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        // Capture 2 is the separator, so the three parts are captures 1, 3 and 4.
        const QString part = m.captured(i == 0 ? 1 : i + 2);
        const int value = part.toInt();
        switch (order[std::size_t(i)].second) {
        case 'd':
            if (part.size() > 2)
                return {};
            day = value;
            break;
        case 'M':
            if (part.size() > 2)
                return {};
            month = value;
            break;
        default:
            year = value;
            yearDigits = int(part.size());
        }
    }
    if (yearDigits == 2) {
        // Within fifty years before this one, a hundred-year window as the desktop reads it.
        const int threshold = QDate::currentDate().year() - 50;
        year += threshold / 100 * 100;
        if (year < threshold)
            year += 100;
    } else if (yearDigits != 4) {
        return {};
    }
    // An impossible day or month, such as 31/02, gives an invalid QDate, which callers must test
    // for.
    return QDate(year, month, day);
}

} // namespace

QString formatFloat(const QString& pattern, double value)
{
    if (pattern.isEmpty())
        return floatToText(value);
    // NaN and infinities are answered before any section is applied, because fixed() relies on
    // finding a decimal point in the digits.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const std::vector<QString> sections = splitSections(pattern);
    const Section first = parseSection(sections[0]);
    // The zero section is chosen after rounding to the first section's decimals. Under
    // "0.00;(0.00);nil", both 0.004 and -0.004 show "nil", which is why this test comes before the
    // negative one.
    if (sections.size() >= 3 && !sections[2].isEmpty() && roundsToZero(value, first.maxDecimals))
        return applySection(parseSection(sections[2]), 0, false);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return applySection(parseSection(sections[1]), value, false);
    // A negative that rounds to zero loses its minus: under "0.00", -0.004 shows as 0.00 and
    // -0.006 as -0.01, with the locale's signs.
    const bool minus = value < 0 && !roundsToZero(value, first.maxDecimals);
    return applySection(first, value, minus);
}

// Builds on the same parsed sections as formatFloat. For example, "0.00;;nil" becomes
// 0.00;-0.00;"nil", where the middle section has to be filled in so that the zero section stays
// third.
QString spreadsheetNumberFormat(const QString& pattern)
{
    if (pattern.isEmpty())
        return {};
    const std::vector<QString> sections = splitSections(pattern);
    const QString positive = sectionCode(parseSection(sections[0]));
    const bool negative = sections.size() >= 2 && !sections[1].isEmpty();
    const bool zero = sections.size() >= 3 && !sections[2].isEmpty();
    QString code = positive;
    // An empty negative section still shows the first one with its minus here; in a
    // spreadsheet a negative section shows no minus of its own, so it is written.
    if (negative || zero)
        code += QLatin1Char(';') + (negative ? sectionCode(parseSection(sections[1])) : QLatin1Char('-') + positive);
    if (zero)
        code += QLatin1Char(';') + sectionCode(parseSection(sections[2]));
    return code.size() > kMaxFormatCode ? QString() : code;
}

// Walks the Qt date pattern in runs of equal characters. Pattern letters become spreadsheet
// tokens, common separators are copied, and other text is collected in literal and quoted. "d 'de'
// MMMM" becomes d "de" mmmm.
QString spreadsheetDateFormat(const QString& pattern)
{
    QString code;
    QString literal;   // text waiting to be quoted
    // Must run before anything is added to code, or the pending text would land after the token it
    // precedes.
    auto flush = [&] {
        code += quotedLiteral(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == u'\'') {
            // Quoted text; two quotes stand for one.
            if (run >= 2 && run % 2 == 0) {
                literal += QString(run / 2, u'\'');
                i += run;
                continue;
            }
            // An odd run is some doubled quotes plus one that opens quoted text; the loop below
            // reads up to the closing quote or the end of the pattern.
            literal += QString(run / 2, u'\'');
            qsizetype at = i + run;
            while (at < pattern.size()) {
                if (pattern[at] == u'\'') {
                    if (at + 1 < pattern.size() && pattern[at + 1] == u'\'') {
                        literal += u'\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                literal += pattern[at++];
            }
            i = at;
            continue;
        }
        QString token;
        switch (c.unicode()) {
        case u'd': token = QString(std::min<qsizetype>(run, 4), u'd'); break;
        // Months and minutes both become m. The spreadsheet tells them apart by their neighbours,
        // reading m as minutes beside hours or seconds.
        case u'M': token = QString(std::min<qsizetype>(run, 4), u'm'); break;
        case u'y': token = run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case u'h':
        case u'H': token = QString(std::min<qsizetype>(run, 2), u'h'); break;
        case u'm': token = QString(std::min<qsizetype>(run, 2), u'm'); break;
        case u's': token = QString(std::min<qsizetype>(run, 2), u's'); break;
        case u'z': token = QStringLiteral("000"); break;
        case u'A':
        case u'a':
            // "AP" or "A": the half of the day, in the pattern's case.
            if (i + 1 < pattern.size() && (pattern[i + 1] == u'P' || pattern[i + 1] == u'p'))
                ++i;
            // The P was skipped by the extra step above, so run is set to 1 to move past a single
            // further character.
            token = c == u'A' ? QStringLiteral("AM/PM") : QStringLiteral("am/pm");
            run = 1;
            break;
        case u't': token = QString(); break;   // the time zone has no spreadsheet code
        case u' ':
        case u'/':
        case u'-':
        case u':':
        case u'.':
        case u',':
            flush();
            code += QString(run, c);
            i += run;
            continue;
        default:
            literal += QString(run, c);
            i += run;
            continue;
        }
        flush();
        code += token;
        i += run;
    }
    flush();
    return code.size() > kMaxFormatCode ? QString() : code;
}

// Writes up to fifteen significant digits, which hides binary noise: 0.1 + 0.2 gives 0.3 rather
// than 0.30000000000000004. The result uses the locale's decimal and minus signs but no grouping.
QString floatToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    // Fifteen digits round the extremes past the largest double; those keep every digit so the
    // text still reads back.
    double back = 0;
    if (std::from_chars(buf, r.ptr, back).ec == std::errc::result_out_of_range)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general);
    std::string text(buf, r.ptr);
    QString out;
    const QLocale locale;
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    for (char c : mantissa) {
        if (c == '.')
            out += locale.decimalPoint();
        else if (c == '-')
            out += locale.negativeSign();
        else
            out += QLatin1Char(c);
    }
    if (e != std::string::npos) {
        // Reading the exponent as a number removes the plus sign and leading zeros, so "1e+20"
        // becomes 1E20 and "1e-05" becomes 1E-5.
        const int exponent = std::atoi(text.c_str() + e + 1);
        out += u'E';
        out += QString::number(exponent);
    }
    return out;
}

double textToFloat(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    bool good = false;
    // The current locale goes first, and the C form is only a fallback. Where the dot groups
    // thousands, "1.234" therefore reads as 1234.
    double v = QLocale().toDouble(t, &good);
    if (!good)
        v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QString shortDateFormat()
{
    return dateFormatStorage();
}

// Replaces the pattern for the whole process. Write separators as slashes, since only those are
// exchanged for the locale's own.
void setShortDateFormat(const QString& pattern)
{
    dateFormatStorage() = pattern;
}

QString dateToText(const QDate& date)
{
    if (!date.isValid())
        return {};
    QString pattern = shortDateFormat();
    pattern.replace(u'/', dateSeparator());
    return date.toString(pattern);
}

QString dateTimeToText(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    QString text = dateToText(dateTime.date());
    const QTime t = dateTime.time();
    // Midnight is written as a date alone, so a value at exactly 00:00:00 looks the same as one
    // without a time.
    if (t.msecsSinceStartOfDay() != 0)
        text += u' ' + t.toString(QStringLiteral("hh:mm:ss"));
    return text;
}

QDate textToDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString pattern = shortDateFormat();
    // The locale's separator is tried first, then the common ones, each against the full pattern;
    // the first valid date wins.
    for (QChar sep : {dateSeparator(), QChar(u'/'), QChar(u'-'), QChar(u'.')}) {
        QString p = pattern;
        p.replace(u'/', sep);
        const QDate d = QDate::fromString(trimmed, p);
        if (d.isValid())
            return d;
    }
    // Reached only when no exact match was found; it accepts shorter days, months and years, and
    // returns an invalid date if that fails too.
    return typedDate(trimmed, pattern);
}

} // namespace db
