#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Display of numbers and dates the way the module's screens show them, with the separators of
// the default QLocale.
namespace db {

// Number pattern such as "##,###,##0.00", "#,##0.000", "0" or "Total:,0": # an optional digit,
// 0 a required digit, ',' anywhere switches thousands grouping on, the first '.' is the decimal
// point; other characters (or text in quotes) are copied before or after the number. Up to three
// sections "positive;negative;zero". An empty pattern gives floatToText.
QString formatFloat(const QString& pattern, double value);

// The same display as a spreadsheet's number format code (Excel's), so that a cell keeps its
// number and shows as the screen does: a formatFloat pattern ("##,###,##0.00" gives
// "#,##0.00"; literals quoted; the negative and zero sections kept) or a QDateTime pattern
// ("dd/MM/yyyy hh:mm" gives "dd/mm/yyyy hh:mm"). "" for an empty pattern (General) and for one
// whose code would pass the 255 characters a spreadsheet format holds.
QString spreadsheetNumberFormat(const QString& pattern);
QString spreadsheetDateFormat(const QString& pattern);

// The default display of a number: up to 15 significant digits, no grouping, "1E-5" style
// exponents for very small or large values.
QString floatToText(double value);

// Reads a number written in the locale's notation ("1.234,5" in Brazil) or in C notation
// ("1234.5"); ok is false when the text is neither.
double textToFloat(const QString& text, bool* ok);

// The module's default short date format (a QDate pattern; '/' stands for the locale's date
// separator). "dd/MM/yyyy" until set.
QString shortDateFormat();
void setShortDateFormat(const QString& pattern);

// A date in the short date format.
QString dateToText(const QDate& date);
// The short date, followed by " hh:mm:ss" when the time of day is not midnight; "" when invalid.
QString dateTimeToText(const QDateTime& dateTime);
// Reads a date in the short date format (any of '/', '-', '.' as separator), also as typed with
// one-digit days and months or a two-digit year ("5/3/25"); invalid when it is not one.
QDate textToDate(const QString& text);

} // namespace db
