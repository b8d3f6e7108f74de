// Number and date formatting and parsing: any pattern, text or value; what is written in the
// module's own notation reads back as the same value.

#include "FuzzInput.h"

#include "db/Format.h"

#include <QLocale>

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        return true;
    }();
    (void)once;
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    double value = 0;
    for (int i = 0; i < 8; ++i)
        reinterpret_cast<unsigned char*>(&value)[i] = in.byte();
    const QString pattern = in.text();
    const QString text = in.text();

    db::formatFloat(pattern, value);
    // A pattern as a spreadsheet format code: within the 255 characters a format holds, its
    // quoted text closed (outside quotes a backslash takes the next character as it is).
    for (const QString& code : {db::spreadsheetNumberFormat(pattern), db::spreadsheetDateFormat(pattern)}) {
        fuzz::check(code.size() <= 255, "a format code within 255 characters", code.toStdString());
        bool quoted = false;
        for (qsizetype i = 0; i < code.size(); ++i) {
            if (code[i] == u'"')
                quoted = !quoted;
            else if (!quoted && code[i] == u'\\')
                ++i;
        }
        fuzz::check(!quoted, "quoted text closed", code.toStdString());
    }
    const QString shown = db::floatToText(value);
    if (std::isfinite(value)) {
        bool ok = false;
        const double back = db::textToFloat(shown, &ok);
        fuzz::check(ok, "floatToText reads back", shown.toStdString());
        // 15 significant digits: equal within that precision.
        fuzz::check(back == value || std::fabs(back - value) <= std::fabs(value) * 1e-14, "same number",
                    shown.toStdString());
    }
    bool ok = false;
    db::textToFloat(text, &ok);

    if (choice & 1)
        db::setShortDateFormat(choice & 2 ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("yyyy-MM-dd"));
    const QDate date = db::textToDate(text);
    if (date.isValid())
        fuzz::check(db::textToDate(db::dateToText(date)) == date, "a date reads back", text.toStdString());
    const QDate day = QDate(1900, 1, 1).addDays(qint64(std::fmod(std::fabs(std::isfinite(value) ? value : 0), 200000.0)));
    fuzz::check(db::textToDate(db::dateToText(day)) == day, "a written date reads back",
                db::dateToText(day).toStdString());
    db::dateTimeToText(QDateTime(day, QTime(choice % 24, 0)));
    return 0;
}
