#include "ledger/MaskedDateEdit.h"

#include "db/Format.h"

#include <QFocusEvent>

namespace {

// Day, month and year digits with the separators between them.
QString maskFor(const QString& separator)
{
    return QStringLiteral("99") + separator + QStringLiteral("99") + separator + QStringLiteral("9999;_");
}

// The system's date separator; a locale without a numeric short date (C) gets the slash.
QString dateSeparator()
{
    const QString shown = db::dateToText(QDate(2000, 1, 2));
    const QString separator = shown.size() > 2 ? shown.mid(2, 1) : QString();
    return separator == QLatin1String("-") || separator == QLatin1String(".") ? separator : QStringLiteral("/");
}

}  // namespace

MaskedDateEdit::MaskedDateEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setInputMask(maskFor(dateSeparator()));
}

MaskedDateEdit::~MaskedDateEdit() = default;

void MaskedDateEdit::setDate(const QDate& date)
{
    m_date = date.isValid() ? date : QDate();
    setText(m_date.isValid() ? m_date.toString(QStringLiteral("ddMMyyyy")) : QString());
}

void MaskedDateEdit::commit()
{
    QString digits;
    for (const QChar c : text())
        if (c.isDigit())
            digits += c;
    if (digits.isEmpty()) {
        m_date = QDate();
        return;
    }
    const QDate typed = QDate::fromString(digits, QStringLiteral("ddMMyyyy"));
    if (digits.size() == 8 && typed.isValid())
        m_date = typed;
    else
        setDate(m_date);  // not a date: the last one comes back
}

void MaskedDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    commit();
}
