#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;

namespace ui {
class TranslationTable;
}

namespace framework {
class KeyPreview;
class SpeedButton;
class ToolBand;
class ToolBar;
}

// Base of small modal parameter dialogs: "&OK" and "&Cancela" in the toolbar band, Enter
// moves to the next control. Shown with exec(); Accepted is OK.
class TFilter5 : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TFilter5)
public:
    explicit TFilter5(QWidget* parent = nullptr);
    ~TFilter5() override;

    framework::ToolBand* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    framework::ToolBar* ToolBar1;
    QFrame* Bevel_Panel;
    QWidget* Panel_Separator_1;
    framework::SpeedButton* SpeedButton2;  // "&OK"
    framework::SpeedButton* SpeedButton1;  // "&Cancela"
    // Captions per language; derived dialogs bind their own controls to it too.
    ui::TranslationTable* siLang_F_Filter5;

    // The area below the toolbar band.
    QWidget* clientArea() const { return m_client; }

protected:
    // Commits the focused control's pending edit, then closes with OK (stays open when the
    // control refuses its text).
    virtual void SpeedButton2Click();
    // The same, closing with Cancel.
    virtual void SpeedButton1Click();
    // Enter rule; returns true when the key is consumed.
    virtual bool FormKeyPress(QKeyEvent* event);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_client;
    framework::KeyPreview* m_keyPreview;
    bool m_placed = false;
};
