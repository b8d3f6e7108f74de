/*
 * Checks the conversions between numbers or dates and their text, and between dates and day
 * counts. Most expected texts depend on Qt's default locale and on the short date format, both
 * shared by the whole process, so tests set the locale they need first and put back what they
 * change midway. The last test works on day counts alone and needs neither.
 */
#include "db/Format.h"
#include "db/Value.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The constructor sets the default locale for the whole process and nothing undoes it, so each
// test that relies on it creates its own and does not depend on the order of the tests.
struct Brazil {
    Brazil() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
};

} // namespace

TEST(Format, NumberPatterns)
{
    Brazil locale;
    struct Case {
        const char* pattern;
        double value;
        const char* expected;
    };
    // A comma anywhere in the pattern turns on grouping while other text is copied, so "Total:,0"
    // with 12345 gives "Total:12.345". Sections split by ';' serve positive, negative and zero
    // values; an empty negative section falls back to the first one with a minus sign, so
    // "0.00;;zero" with -2 gives "-2,00".
    const Case cases[] = {
        {"##,###,##0.00", 1234567.891, "1.234.567,89"},
        {"##,###,##0.00", 0, "0,00"},
        {"##,###,##0.000000", 12.3456789, "12,345679"},
        {"###,##0.00000", -1234.5, "-1.234,50000"},
        {"#,##0.000", -0.0004, "0,000"},        // rounds to zero: no minus sign
        {"#,##0", 999.5, "1.000"},             // half away from zero
        {"#,##0", 0.125e3, "125"},
        {"0.00", 0.125, "0,13"},
        {"0.00", 1.005, "1,00"},               // 1.005 is stored just below
        {"0", 7, "7"},
        {"0", 6.5, "7"},
        {"Total:,0", 12345, "Total:12.345"},
        {"Total:,0", 0, "Total:0"},
        {"#.##", 0.5, ",5"},
        {"#.##", 2, "2"},
        {"000", 5, "005"},
        {"0.00 'kg'", 1.5, "1,50 kg"},
        {"0.00;(0.00)", -3, "(3,00)"},
        {"0.00;(0.00);zero", 0, "zero"},
        {"0.00;;zero", -2, "-2,00"},
        {"", 1234.5, "1234,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::formatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.expected))
            << c.pattern << " " << c.value;
    // The largest double under a pattern with 200 decimals: every digit, no overrun.
    const QString text = db::formatFloat(QStringLiteral("0.") + QString(200, u'0'), 1.7976931348623157e308);
    // The largest double has 309 digits before the decimal separator; with no comma in the pattern
    // there are no group separators to count.
    EXPECT_EQ(text.size(), 309 + 1 + 200);
    EXPECT_TRUE(text.startsWith(QStringLiteral("17976931348623157"))) << text.left(20).toStdString();
}

// Fifteen significant digits hide the binary noise: 0.1 + 0.2 is stored as 0.30000000000000004 and
// shows as "0,3". Small values switch to an exponent between 0.0001 and 0.00001.
TEST(Format, DefaultNumberText)
{
    Brazil locale;
    EXPECT_EQ(db::floatToText(1234.5), "1234,5");
    EXPECT_EQ(db::floatToText(0.1 + 0.2), "0,3");
    EXPECT_EQ(db::floatToText(-2), "-2");
    EXPECT_EQ(db::floatToText(1e20), "1E20");
    EXPECT_EQ(db::floatToText(0.00001), "1E-5");
    EXPECT_EQ(db::floatToText(0.0001), "0,0001");
    EXPECT_EQ(db::floatToText(123456789012345.0), "123456789012345");
    EXPECT_EQ(db::floatToText(std::numeric_limits<double>::quiet_NaN()), "NAN");
    // Fifteen digits would round the extremes past the largest double: they still read back.
    for (double extreme : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
        bool ok = false;
        // Rounded to fifteen digits the maximum would read 1.79769313486232E308, which lies above
        // 1.7976931348623157E308 and could not be read back.
        EXPECT_EQ(db::textToFloat(db::floatToText(extreme), &ok), extreme);
        EXPECT_TRUE(ok);
    }
}

TEST(Format, DatesInTheShortFormat)
{
    Brazil locale;
    EXPECT_EQ(db::shortDateFormat(), "dd/MM/yyyy");
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 1));
    EXPECT_EQ(db::dateTimeToText(noon), "05/03/2024 12:00:01");
    // A time of exactly midnight is left out of the text.
    EXPECT_EQ(db::dateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024");
    EXPECT_EQ(db::dateTimeToText(QDateTime()), "");
    EXPECT_EQ(db::textToDate("05/03/2024"), QDate(2024, 3, 5));
    EXPECT_EQ(db::textToDate("05-03-2024"), QDate(2024, 3, 5));
    EXPECT_FALSE(db::textToDate("31/02/2024").isValid());
    // Typed the short way, in the short format's field order.
    const QDate march5(2025, 3, 5);
    for (const char* typed : {"5/3/2025", "05/3/2025", "5/03/2025", " 5/3/2025 ", "5-3-2025", "5.3.25"})
        EXPECT_EQ(db::textToDate(typed), march5) << typed;
    // Both separators must be the same, the year needs two or four digits, and nothing may follow
    // it. A day of 0 or a month of 13 is refused, not carried over.
    for (const char* bad : {"5/13/2025", "0/3/2025", "5/3/202", "5/3", "5-3/2025", "5/3/2025/1", "123/3/2025",
                            "5/3/2025' or '1'='1", "a/3/2025", "", "//"})
        EXPECT_FALSE(db::textToDate(bad).isValid()) << bad;
    // The format is shared state, so it is set back right after use; the checks that follow expect
    // dd/MM/yyyy.
    db::setShortDateFormat("yyyy/MM/dd");
    EXPECT_EQ(db::textToDate("2025/3/5"), march5);
    db::setShortDateFormat("dd/MM/yyyy");

    db::setShortDateFormat("yyyy/MM/dd");
    EXPECT_EQ(db::dateToText(QDate(2024, 3, 5)), "2024/03/05");
    db::setShortDateFormat("dd/MM/yyyy");

    // Separators follow the system's short date; one without a numeric separator keeps '/'.
    const QLocale saved;
    // The '/' in the format stands for the locale's own separator, so the unchanged dd/MM/yyyy
    // gives dots under the German locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(db::dateToText(QDate(2024, 3, 5)), "05.03.2024");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(db::dateToText(QDate(2024, 3, 5)), "05/03/2024");
    QLocale::setDefault(saved);
}

// Day 0 is 30 December 1899. Before it, the whole part counts days back but the fraction still
// counts forward from midnight: -1.25 is 29 December at 06:00, not 28 December at 18:00.
TEST(Format, DayCountsOfDates)
{
    const struct {
        QDateTime when;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {QDateTime(QDate(1900, 1, 1), QTime(3, 0)), 2.125},
        {QDateTime(QDate(2024, 3, 5), QTime(18, 0)), 45356.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(db::toDays(c.when), c.days) << c.when.toString().toStdString();
        EXPECT_EQ(db::fromDays(c.days), c.when);
    }
    // 86399999.6 ms rounds to 86400000 ms, a full day, so the result must move from 5 March to
    // midnight of 6 March.
    EXPECT_EQ(db::fromDays(45356.0 + 86399999.6 / 86400000.0), QDateTime(QDate(2024, 3, 6), QTime(0, 0)))
        << "rounding to the millisecond may reach the next day";
    EXPECT_FALSE(db::fromDays(std::numeric_limits<double>::infinity()).isValid());
    // Beyond any calendar: no date, never an overflowing day number.
    for (double far : {1e300, -1e300, 1e19, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(db::fromDays(far).isValid()) << far;
}
