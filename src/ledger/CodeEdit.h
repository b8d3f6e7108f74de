#pragma once

#include <QLineEdit>

// Entry of a whole-number code (product, warehouse): digits only, at most ten of them, so a
// code can never carry anything but a number into a statement. Empty means no code (value 0).
class CodeEdit : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY(CodeEdit)
public:
    explicit CodeEdit(QWidget* parent = nullptr);
    ~CodeEdit() override;

    // The code; 0 when the text is empty.
    double value() const;
    // Shows code as plain digits (negative or fractional values are not codes: 0 is shown).
    void setValue(double code);

signals:
    // The focus moved to another control of the same window (not to another window).
    void exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
