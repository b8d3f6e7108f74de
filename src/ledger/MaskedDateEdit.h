#pragma once

#include <QDate>
#include <QLineEdit>

// Masked date entry "dd/mm/yyyy". What is typed becomes the date when the field is left (or
// commit() is called); a text that is no date puts the last date back, an empty mask clears it.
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
    // Takes the typed text in now.
    void commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QDate m_date;
};
