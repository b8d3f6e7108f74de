/*
 * Assembles a search dialog from a button bar, a search panel and a grid, and sends clicks, menu
 * commands and keys to a shared set of handlers. The constructor leaves the dialog empty, so
 * construct() has to run before showSearchPanel() or any key handling, which rely on the buttons,
 * menus and key mode it stores. That key mode decides whether command keys work across the window
 * or just in the grid, where eventFilter() picks them up before the grid does.
 */
#include "lookup/LookupDialog.h"

#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace lookup {

LookupDialog::LookupDialog(QWidget* parent)
    : QDialog(parent)
{
}

LookupDialog::~LookupDialog() = default;

void LookupDialog::construct(const Design& design)
{
    setObjectName(design.objectName);
    m_keys = design.keys;
    auto* layout = makeDialogLayout(this, design.width, design.height);
    m_buttons = makeToolButtons(this, design.withFind);
    layout->addWidget(m_buttons.bar);
    const SearchPart search = buildSearchPanel();
    m_searchPanel = search.panel;
    layout->addWidget(search.panel);
    m_query = makeQuery(this);
    m_grid = buildGrid(m_query);
    // The grid may sit in a frame of its own: the frame takes the grid's place.
    QWidget* placed = m_grid;
    // Climbs to the ancestor that is a direct child of the dialog: for a grid inside a frame
    // inside the dialog, the frame goes into the layout and the grid stays within it.
    while (placed->parentWidget() != nullptr && placed->parentWidget() != this)
        placed = placed->parentWidget();
    layout->addWidget(placed, 1);
    if (QWidget* below = buildBelowGrid())
        layout->addWidget(below);

    m_menus = makeLookupMenus(this, design.searchCaption, design.findName, design.findCaption);
    if (design.windowMenu)
        attachMenu(this, m_menus.grid);
    if (design.gridMenu)
        attachMenu(m_grid, m_menus.grid);
    attachMenu(search.menuTarget, m_menus.panel);

    ui::connect(m_buttons.ok, &QToolButton::clicked, this, [this] { okClicked(); });
    ui::connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { gridDoubleClicked(); });
    // The find button can be null, so each use is checked. Its enabled state follows the text only
    // from the first change on; nothing here sets it for the initial text.
    if (m_buttons.find != nullptr) {
        ui::connect(m_buttons.find, &QToolButton::clicked, this, [this] { runSearch(); });
        if (search.text != nullptr)
            ui::connect(search.text, &QLineEdit::textChanged, this,
                        [this](const QString& text) { m_buttons.find->setEnabled(!text.isEmpty()); });
    }
    connectCommands(
        this, m_buttons, m_menus,
        [this] {
            // showSearchPanel(false) disables this action, so the command does nothing while the
            // panel is hidden.
            if (m_menus.search->isEnabled())
                runSearch();
        },
        [this] { findAndFocusGrid(); });

    m_searchKeyWidgets = search.enterKeys;
    for (QWidget* w : m_searchKeyWidgets)
        w->installEventFilter(this);
    if (m_keys == CommandKeys::GridOnly)
        m_grid->installEventFilter(this);
}

void LookupDialog::showSearchPanel(bool on)
{
    if (m_buttons.find != nullptr)
        m_buttons.find->setVisible(on);
    m_searchPanel->setVisible(on);
    m_menus.search->setEnabled(on);
}

void LookupDialog::gridDoubleClicked()
{
    // Going through the button keeps both routes alike: a disabled OK button ignores click(), so a
    // double-click then does nothing either.
    m_buttons.ok->click();
}

void LookupDialog::findAndFocusGrid()
{
    runSearch();
    m_grid->setFocus();
}

void LookupDialog::showEvent(QShowEvent* event)
{
    // Show events can come repeatedly, so FormShow() may run more than once per dialog.
    QDialog::showEvent(event);
    ui::guard(this, [this] { FormShow(); });
}

void LookupDialog::keyPressEvent(QKeyEvent* event)
{
    if (m_keys == CommandKeys::GridOnly) {
        // Esc and F3 are the grid's keys here: elsewhere Esc must not close the dialog.
        if (event->key() == Qt::Key_Escape) {
            // Accepting the key also stops it from travelling on to a parent widget.
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
        return;
    }
    // Commands get the key first; QDialog, which closes on Esc, sees only what they leave.
    ui::guard(this, [&] {
        if (!runCommandKey(m_menus, event))
            QDialog::keyPressEvent(event);
    });
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (m_keys == CommandKeys::GridOnly && watched == m_grid) {
            // A grid key without a command falls through to the base class and reaches the grid as
            // usual.
            if (QAction* command = commandForKey(m_menus, static_cast<QKeyEvent*>(event)->key())) {
                ui::guard(this, [command] { command->trigger(); });
                return true;
            }
        } else if (isEnterPress(event) && m_searchKeyWidgets.contains(qobject_cast<QWidget*>(watched))) {
            // The search panel's own Enter runs its command; the window's Enter would accept.
            ui::guard(this, [this] { m_menus.find->trigger(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lookup
