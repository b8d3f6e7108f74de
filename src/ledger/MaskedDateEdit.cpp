#include "ledger/MaskedDateEdit.h"

#include "db/Format.h"
#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QFocusEvent>
#include <QScopeGuard>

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

bool MaskedDateEdit::commit()
{
    QString digits;
    for (const QChar c : text())
        if (c.isDigit())
            digits += c;
    if (digits.isEmpty()) {
        m_date = QDate();
        return true;
    }
    const QDate typed = QDate::fromString(digits, QStringLiteral("ddMMyyyy"));
    if (digits.size() == 8 && typed.isValid()) {
        m_date = typed;
        return true;
    }
    refuse();
    return false;
}

QString MaskedDateEdit::avisoDataInvalida(const QString& shown)
{
    return QStringLiteral("A data \"%1\" não existe. Informe uma data válida, no formato dd/mm/aaaa.").arg(shown);
}

void MaskedDateEdit::refuse()
{
    // Putting the last date back would load or recalculate a period the user never asked for.
    if (m_refusing)
        return;
    m_refusing = true;
    const auto done = qScopeGuard([this] { m_refusing = false; });
    ui::messageDlg(avisoDataInvalida(displayText()), ui::DialogKind::Warning, ui::Button::Ok);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void MaskedDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu taking the focus is no leaving of the field: a text still being
    // typed is judged when the user leaves it or a command takes it in.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Nor is a window closing under it.
    if (!isVisible() || !window()->isVisible())
        return;
    ui::guard(this, [this] { commit(); });
}
