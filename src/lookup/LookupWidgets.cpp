#include "lookup/LookupWidgets.h"

#include "ui/Guard.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

namespace lookup {

QFrame* makeToolBar(QWidget* dialog)
{
    auto* toolBar = new QFrame(dialog);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(toolBar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addStretch(1);
    return toolBar;
}

QToolButton* addToolButton(QFrame* toolBar, const QString& name, const QString& caption)
{
    auto* button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(64);
    auto* layout = static_cast<QHBoxLayout*>(toolBar->layout());
    layout->insertWidget(layout->count() - 1, button);
    return button;
}

SearchPanel makeSearchPanel(QWidget* dialog, const QStringList& operators, bool radiosBeside)
{
    SearchPanel p;
    p.frame = new QFrame(dialog);
    p.frame->setObjectName(QStringLiteral("Panel1"));
    p.frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(p.frame);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    p.column = new QComboBox(p.frame);
    p.column->setObjectName(QStringLiteral("ComboBox1"));
    p.column->setMinimumContentsLength(12);
    p.column->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    p.operators = new QComboBox(p.frame);
    p.operators->setObjectName(QStringLiteral("ComboBox2"));
    p.operators->addItems(operators);
    p.operators->setCurrentIndex(-1);
    p.text = new QLineEdit(p.frame);
    p.text->setObjectName(QStringLiteral("Word_Search"));

    p.upper = new QRadioButton(QStringLiteral("&Maiúsculas"), p.frame);
    p.upper->setObjectName(QStringLiteral("RadioMaiuscula"));
    p.upper->setChecked(true);
    p.lower = new QRadioButton(QStringLiteral("Mi&núsculas"), p.frame);
    p.lower->setObjectName(QStringLiteral("RadioMinuscula"));
    p.identical = new QRadioButton(QStringLiteral("&Idêntico"), p.frame);
    p.identical->setObjectName(QStringLiteral("RadioIdentico"));

    grid->addWidget(p.column, 0, 0);
    grid->addWidget(p.operators, 0, 1);
    grid->addWidget(p.text, 0, 2);
    grid->setColumnStretch(2, 1);
    if (radiosBeside) {
        auto* radios = new QVBoxLayout;
        radios->setSpacing(0);
        radios->addWidget(p.upper);
        radios->addWidget(p.lower);
        radios->addWidget(p.identical);
        grid->addLayout(radios, 0, 3, 2, 1);
    } else {
        auto* radios = new QHBoxLayout;
        radios->addWidget(p.upper);
        radios->addWidget(p.lower);
        radios->addWidget(p.identical);
        radios->addStretch(1);
        // The cell at the right of the radio row stays free for a search button.
        grid->addLayout(radios, 1, 0, 1, 2);
    }
    return p;
}

QAction* addMenuCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QKeySequence& key)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(key);
    // Shown in the menu only: the dialog dispatches the keys itself, so the search box's Enter
    // and the window's Enter never compete as shortcuts.
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

void attachMenu(QWidget* widget, QMenu* menu)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    ui::connect(widget, &QWidget::customContextMenuRequested, menu, [widget, menu](const QPoint& pos) {
        menu->popup(widget->mapToGlobal(pos));
    });
}

void selectEntry(QComboBox* combo, int position)
{
    combo->setCurrentIndex(position >= 1 && position <= combo->count() ? position - 1 : -1);
}

}  // namespace lookup
