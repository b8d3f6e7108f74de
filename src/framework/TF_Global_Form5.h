#pragma once

#include <QDialog>

class QFrame;

namespace framework {
class ToolBand;
class ToolBar;
}

// Base of the module's single-window screens: face-coloured fixed window with the white
// toolbar band across the top. Derived screens place their controls in clientArea().
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Global_Form5)
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    // The toolbar band and its parts.
    framework::ToolBand* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    framework::ToolBar* ToolBar1;
    QFrame* Bevel_Panel;
    QWidget* Panel_Separator_1;

    // The area below the toolbar band.
    QWidget* clientArea() const { return m_client; }

protected:
    void showEvent(QShowEvent* event) override;
    // Esc does not close these screens by itself (QDialog's default).
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_client;
    bool m_placed = false;
};
