#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QWidget>

class QHBoxLayout;

// The toolbar band shared by the framework's screens: a white band across the top with flat
// buttons that show a picture above a bold navy caption.
namespace framework {

// Pictures drawn for the toolbar buttons.
enum class ToolPicture { None, New, Edit, Delete, Find, Search, Filter, Print, Exit, Ok, Cancel, Cost, Export, Chart, Image };

// The picture of kind at size x size pixels (disabled form derived by Qt).
QIcon toolPicture(ToolPicture kind, int size = 12);

// Face colour of the windows and the navy of the button captions.
QColor faceColor();
QColor navyColor();
// "MS Sans Serif" 8 point (a sans serif stand-in where it is missing).
QFont screenFont(int pointSize = 8, bool bold = false);

// Flat speed button: never takes the focus, picture above caption, hint on hover when
// showHint is on. An '&' in the caption marks the Alt accelerator.
class SpeedButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY(SpeedButton)
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(bool showHint READ showHint WRITE setShowHint)
public:
    explicit SpeedButton(QWidget* parent = nullptr);

    QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool show);
    void setPicture(ToolPicture kind);
    ToolPicture picture() const { return m_picture; }

    // Runs the click handlers as a click would, also when the button is hidden or disabled.
    void performClick();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_hint;
    bool m_showHint = true;
    ToolPicture m_picture = ToolPicture::None;
};

// A blank spacer (separator) or an etched vertical line (divider) between toolbar buttons.
class ToolSeparator : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(ToolSeparator)
public:
    ToolSeparator(int width, bool divider, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_divider;
};

// ToolBar1: lays its items out left to right in the order added; hidden items take no room.
class ToolBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(ToolBar)
public:
    explicit ToolBar(QWidget* parent = nullptr);

    int buttonHeight() const { return m_buttonHeight; }
    void setButtonHeight(int height) { m_buttonHeight = height; }

    // Appends a button of width x buttonHeight.
    SpeedButton* addButton(const QString& name, const QString& caption, int width,
                           ToolPicture picture = ToolPicture::None);
    ToolSeparator* addSeparator(const QString& name, int width, bool divider);
    // Appends any widget (kept at its fixed size).
    void addItem(QWidget* item);
    // Puts item right after after (or first when after is null).
    void insertItem(QWidget* after, QWidget* item);

private:
    QHBoxLayout* m_layout;
    int m_buttonHeight = 26;
};

// The band: Panel_ToolBar (37 high) holding Panel_TopToolBar (5 high margin), ToolBar1 (30
// high) and Bevel_Panel (bottom line, 3 high).
class ToolBand : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(ToolBand)
public:
    // withSpacer adds Panel_Separator_1 (1 pixel) as ToolBar1's first item.
    ToolBand(int buttonHeight, bool withSpacer, QWidget* parent = nullptr);

    QWidget* Panel_TopToolBar;
    ToolBar* ToolBar1;
    QFrame* Bevel_Panel;
    QWidget* Panel_Separator_1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

}  // namespace framework
