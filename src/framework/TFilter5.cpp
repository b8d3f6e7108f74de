/*
 * Provides a dialog frame for filters, with OK and Cancel in a toolbar band above an area for the
 * derived dialog's controls. Both buttons first call releaseFocus and close the dialog only if it
 * returns true, passing Accepted or Rejected to whoever ran it. Enter goes through the key preview
 * and the filter variant of the Enter rule, while a plain Esc is tested before QDialog can act on
 * it.
 */
#include "framework/TFilter5.h"

#include "framework/KeyPreview.h"
#include "framework/ToolBand.h"
#include "framework/WindowSupport.h"
#include "ui/Guard.h"
#include "ui/Language.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

// SpeedButton2 is OK and SpeedButton1 is Cancel, so the numbers do not follow the order of
// creation. Panel_ToolBar must be declared ahead of the members that read from it.
TFilter5::TFilter5(QWidget* parent)
    : QDialog(parent), Panel_ToolBar(new framework::ToolBand(25, true, this)),
      Panel_TopToolBar(Panel_ToolBar->Panel_TopToolBar), ToolBar1(Panel_ToolBar->ToolBar1),
      Bevel_Panel(Panel_ToolBar->Bevel_Panel), Panel_Separator_1(Panel_ToolBar->Panel_Separator_1),
      SpeedButton2(ToolBar1->addButton(QStringLiteral("SpeedButton2"), QStringLiteral("&OK"), 76,
                                       framework::ToolPicture::Ok)),
      SpeedButton1(ToolBar1->addButton(QStringLiteral("SpeedButton1"), QStringLiteral("&Cancela"), 76,
                                       framework::ToolPicture::Cancel)),
      siLang_F_Filter5(new ui::TranslationTable(this)), m_client(new QWidget(this))
{
    setObjectName(QStringLiteral("Filter5"));
    setWindowTitle(QStringLiteral("Filter5"));
    framework::applyScreenLook(this, Qt::black, 405, 187);
    // Hints are switched off for both buttons, which is why only their "text" is bound to
    // translations below.
    SpeedButton2->setShowHint(false);
    SpeedButton1->setShowHint(false);
    siLang_F_Filter5->setObjectName(QStringLiteral("siLang_F_Filter5"));
    siLang_F_Filter5->bind(SpeedButton2, "text", QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK"));
    siLang_F_Filter5->bind(SpeedButton1, "text", QStringLiteral("&Cancela"), QStringLiteral("&Cancela"),
                           QStringLiteral("&Cancel"));
    m_client->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(m_client, 1);

    ui::connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
    ui::connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    m_keyPreview = new framework::KeyPreview(this, [this](QKeyEvent* event) { return FormKeyPress(event); });
}

TFilter5::~TFilter5() = default;

// When releaseFocus returns false the dialog stays open and no result is set.
void TFilter5::SpeedButton2Click()
{
    if (framework::releaseFocus(this))
        done(QDialog::Accepted);
}

// Cancel passes the same test as OK, so it too can leave the dialog open.
void TFilter5::SpeedButton1Click()
{
    if (framework::releaseFocus(this))
        done(QDialog::Rejected);
}

// Keys other than Enter return false at once and are left to normal handling.
bool TFilter5::FormKeyPress(QKeyEvent* event)
{
    if (!framework::isEnterKey(event))
        return false;
    return framework::applyEnterRule(this, framework::EnterRule::Filter, [this] { focusNextChild(); });
}

void TFilter5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_placed belongs to the dialog, so hiding and showing the same instance does not centre it
    // again.
    ui::guard(this, [&] { framework::centreOnFirstShow(this, event, m_placed); });
}

void TFilter5::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler would reject the dialog on Esc without going through SpeedButton1Click
    // and its focus test.
    if (!framework::passOnPlainEscape(event))
        QDialog::keyPressEvent(event);
}
