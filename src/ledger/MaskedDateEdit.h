#pragma once

#include <QDate>
#include <QLineEdit>

// Masked date entry "dd/mm/yyyy". What is typed becomes the date when the field is left (or
// commit() is called); an empty mask clears it. A text that is no date (31/02/2026, a date half
// typed) is refused: a warning names it, the field keeps the text and the focus, and the date
// stays the last one taken in.
class MaskedDateEdit : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY(MaskedDateEdit)
public:
    explicit MaskedDateEdit(QWidget* parent = nullptr);
    ~MaskedDateEdit() override;

    // The date taken in; invalid when the field is empty.
    QDate date() const { return m_date; }
    // Takes date in and shows it (an invalid date empties the field).
    void setDate(const QDate& date);
    // Takes the typed text in now; false when it was refused (the user was told).
    bool commit();
    // The warning for a text that is no date.
    static QString avisoDataInvalida(const QString& shown);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refuse();

    QDate m_date;
    bool m_refusing = false;
};
