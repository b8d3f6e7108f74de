#include "ledger/CodeEdit.h"

#include <QFocusEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace {

constexpr int kMaxDigits = 10;  // the ERP's codes are NUMBER(10) at most

}  // namespace

CodeEdit::CodeEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxDigits)), this));
    setMaxLength(kMaxDigits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

CodeEdit::~CodeEdit() = default;

double CodeEdit::value() const
{
    return text().isEmpty() ? 0.0 : text().toDouble();
}

void CodeEdit::setValue(double code)
{
    if (!std::isfinite(code) || code < 0 || code != std::floor(code) || code >= 1e10)
        code = 0;
    setText(QString::number(static_cast<qint64>(code)));
}

void CodeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Display format "0": leading zeros go once the code is left.
    if (!text().isEmpty())
        setValue(value());
    // Leaving for another window (a lookup dialog, a message) is not leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    emit exited();
}
