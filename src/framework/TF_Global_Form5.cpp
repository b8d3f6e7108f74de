/*
 * Stacks a toolbar band and a client area in a fixed-size dialog, the client area taking the
 * height that the band leaves. The band owns the toolbar parts, and the public pointers here are
 * copies of its own, so derived screens can reach them directly. Show and key events pass through
 * shared framework helpers for placement and Esc.
 */
#include "framework/TF_Global_Form5.h"

#include "framework/ToolBand.h"
#include "framework/WindowSupport.h"
#include "ui/Guard.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

// Members are initialised in declaration order, so Panel_ToolBar must stay declared ahead of the
// four pointers read from it.
TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent), Panel_ToolBar(new framework::ToolBand(26, true, this)),
      Panel_TopToolBar(Panel_ToolBar->Panel_TopToolBar), ToolBar1(Panel_ToolBar->ToolBar1),
      Bevel_Panel(Panel_ToolBar->Bevel_Panel), Panel_Separator_1(Panel_ToolBar->Panel_Separator_1),
      m_client(new QWidget(this))
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    framework::applyScreenLook(this, Qt::white, 398, 210);
    setFixedSize(398, 210);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(m_client, 1);
}

TF_Global_Form5::~TF_Global_Form5() = default;

void TF_Global_Form5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui::guard(this, [&] { framework::centreOnFirstShow(this, event, m_placed); });
}

void TF_Global_Form5::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Esc, so it gets the key only when the helper returns
    // false.
    if (!framework::passOnPlainEscape(event))
        QDialog::keyPressEvent(event);
}
