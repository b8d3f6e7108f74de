/*
 * Turns the fixed base dialog into a resizable window with one exit path. Esc and the popup menu
 * both trigger Sair1, which clicks B_Sair, which runs B_SairClick and closes the window. A derived
 * screen that overrides B_SairClick therefore covers the button, the menu and the key together.
 * Enter is handled apart from this, through the key preview.
 */
#include "framework/TF_Single_Form5.h"

#include "framework/KeyPreview.h"
#include "framework/ToolBand.h"
#include "framework/WindowSupport.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent), B_Sair(ToolBar1->addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), 65,
                                                        framework::ToolPicture::Exit)),
      PopupMenu3(new QMenu(this)), Sair1(new QAction(QStringLiteral("&Sair"), this)),
      siLang_F_Single_Form5(new ui::TranslationTable(this))
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    // Replaces the base's flags completely, which drops the fixed-size hint and adds a minimise
    // button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The base's setFixedSize made minimum and maximum equal, so both limits must be lifted or the
    // window could not be resized.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(398, 210);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    siLang_F_Single_Form5->setObjectName(QStringLiteral("siLang_F_Single_Form5"));
    siLang_F_Single_Form5->bind(B_Sair, "text", QStringLiteral("&Sair"), QStringLiteral("&Salir"),
                                QStringLiteral("E&xit"));
    siLang_F_Single_Form5->bind(B_Sair, "hint", QStringLiteral("Fechar a tela"), QStringLiteral("Cerrar la pantalla"),
                                QStringLiteral("Close the screen"));
    siLang_F_Single_Form5->bind(Sair1, "text", QStringLiteral("&Sair"), QStringLiteral("&Salir"),
                                QStringLiteral("E&xit"));
    ui::connect(B_Sair, &QAbstractButton::clicked, this, [this] { B_SairClick(); });

    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    PopupMenu3->addAction(Sair1);
    // The menu is not attached to the window, so the action is added to the window as well;
    // otherwise Esc would work only while the menu is open.
    addAction(Sair1);
    ui::connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(); });

    // FormKeyPress is called when a key arrives, not now, so a derived override takes effect.
    m_keyPreview = new framework::KeyPreview(this, [this](QKeyEvent* event) { return FormKeyPress(event); });

    // FormCreate: let pending window messages through before the derived screen goes on.
    ui::processEvents();
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    B_Sair->performClick();
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent* event)
{
    if (!framework::isEnterKey(event))
        return false;
    return framework::applyEnterRule(this, framework::EnterRule::SingleForm, [this] { focusNextChild(); });
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once instead of waiting for a choice; the choice arrives later through
    // Sair1's triggered signal.
    ui::guard(this, [&] { PopupMenu3->popup(event->globalPos()); });
}
