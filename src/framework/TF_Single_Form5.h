#pragma once

#include "framework/TF_Global_Form5.h"

class QAction;
class QMenu;
class QKeyEvent;

namespace ui {
class TranslationTable;
}

namespace framework {
class KeyPreview;
class SpeedButton;
}

// Single-record screen: sizeable, black text, "&Sair" at the left of the toolbar, Esc closes
// through B_Sair, Enter moves to the next control (key preview).
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Single_Form5)
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    framework::SpeedButton* B_Sair;
    QMenu* PopupMenu3;
    QAction* Sair1;
    // Captions per language; derived screens bind their own controls to it too.
    ui::TranslationTable* siLang_F_Single_Form5;

protected:
    // Closes the screen; derived screens may put their own exit behind it.
    virtual void B_SairClick();
    // Performs a click of B_Sair.
    virtual void Sair1Click();
    // Enter rule; returns true when the key is consumed.
    virtual bool FormKeyPress(QKeyEvent* event);

    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    framework::KeyPreview* m_keyPreview;
};
