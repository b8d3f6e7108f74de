#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

// Single-line edit for one decimal number. Focused, it shows the number plainly (fixed form)
// and lets only a well-formed number be typed; unfocused, it paints the number itself, grouped
// or fixed, in its alignment. Leaving can be refused until the value lies within a range.
// The text is the only store of the number; separators are those of QLocale().
class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY(TNumEdit)
public:
    explicit TNumEdit(QWidget* parent = nullptr);
    ~TNumEdit() override;

    // The number read from the text (see TextToValue).
    long double Value() const;
    // Text becomes x in the fixed form; selects all when focused.
    void setValue(long double x);

    // Digits after the decimal separator (initially 2). Setting it rewrites the text.
    quint8 Decimals() const;
    void setDecimals(quint8 n);

    // Left, right (initial) or centre; used while editing and when painted.
    Qt::Alignment Alignment() const;
    void setAlignment(Qt::Alignment a);

    // Thousands separators in the unfocused painting (initially on).
    bool ShowSeparator() const;
    void setShowSeparator(bool b);

    // Inclusive range checked on leaving; both 0 switch the check off.
    long double MinValue() const;
    void setMinValue(long double v);
    long double MaxValue() const;
    void setMaxValue(long double v);

    // Called with this control when leaving with a value out of range; a beep when unset.
    std::function<void(QObject* sender)> OnOutOfRange;
    // Sees every typed character first; may change it or cancel it (set it to null).
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;

    // Text the control paints while unfocused (grouped or fixed form of Value()).
    QString paintedText() const;

    // Digits, the first decimal separator and a leading minus of text, as a number.
    static long double TextToValue(const QString& text);
    // x with exactly decimals digits after the separator, optionally grouped by thousands.
    static QString FormatValue(long double x, int decimals, bool grouped);

protected:
    // The default system beep for rejected keys and values out of range.
    virtual void Beep();

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool wholeTextSelected() const;
    void FilterKey(QChar& key);
    void ToggleSign(QChar& key);
    void JumpToDecimals(QChar& key);
    void LimitDecimals(QChar& key);
    bool CheckRange();
    bool fitsVisibleWidth(const QString& text) const;
    // Whether inserting text over the selection or at the caret keeps it within the box.
    bool fitsAfterInserting(const QString& inserted) const;
    bool paintingOnScreen();

    quint8 FDecimals = 2;
    long double FMinValue = 0;
    long double FMaxValue = 0;
    bool FShowSeparator = true;
    bool m_selectOnClick = false;
};
