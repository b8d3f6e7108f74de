/*
 * Builds the toolbar, search row, result grid and menus that the lookup dialogs have in common and
 * hands the parts back as pointers, several of them grouped in plain structs. Captions pass
 * through bindText(), which finds the translations by the Portuguese text. Key handling is split:
 * the menu actions only display their keys, while commandForKey() and runCommandKey() turn a key
 * press into the matching action, and connectCommands() must have wired those actions before they
 * have an effect. conditionOf() reads the search row at the moment it is called.
 */
#include "lookup/LookupWidgets.h"

#include "db/Query.h"
#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"
#include "ui/Language.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lookup {

namespace {

// One caption in three languages. The Portuguese text doubles as the lookup key, so changing it
// here but not in the calls that pass it loses the translations.
struct LookupText {
    const char* portuguese;
    const char* spanish;
    const char* english;
};

// The lookups live from the module's load on, before the host says which language it wants.
const LookupText kLookupTexts[] = {
    {"Pesquisa ", "Búsqueda ", "Search "},
    {"&OK", "&OK", "&OK"},
    {"OK", "OK", "OK"},
    {"&Cancela", "&Cancela", "&Cancel"},
    {"Cancela", "Cancela", "Cancel"},
    {"&Localizar", "&Localizar", "&Find"},
    {"Localizar", "Localizar", "Find"},
    {"Localiza um registro", "Localiza un registro", "Finds a record"},
    {"&Tabela", "&Tabla", "&Table"},
    {"&Pesquisar", "&Buscar", "&Search"},
    {"&Maiúsculas", "&Mayúsculas", "&Uppercase"},
    {"Mi&núsculas", "Mi&núsculas", "&Lowercase"},
    {"&Idêntico", "&Idéntico", "&Identical"},
    {"Modo de Pesquisa:", "Modo de Búsqueda:", "Search Mode:"},
    {"Conteúdo", "Contenido", "Contains"},
    {"Considera o conteúdo do campo para executar a pesquisa",
     "Considera el contenido del campo para ejecutar la búsqueda", "Searches anywhere in the field"},
    {"Iniciado por", "Iniciado por", "Starts with"},
    {"Considera o início do campo para executar a pesquisa", "Considera el inicio del campo para ejecutar la búsqueda",
     "Searches at the start of the field"},
    {"Finalizado por", "Finalizado por", "Ends with"},
    {"Considera o final do campo para executar a pesquisa", "Considera el final del campo para ejecutar la búsqueda",
     "Searches at the end of the field"},
    {"Ativos", "Activos", "Active"},
    {"Inativos", "Inactivos", "Inactive"},
    {"Todos", "Todos", "All"},
    {"Nenhum", "Ninguno", "None"},
    {"Inverter", "Invertir", "Invert"},
    {"Selecionar Todos", "Seleccionar Todos", "Select All"},
    {"Desmarcar Todos", "Desmarcar Todos", "Unselect All"},
    {"Inverter Seleção", "Invertir Selección", "Invert Selection"},
};

} // namespace

// Compares the whole text, so "&OK" and "OK" need rows of their own and "Pesquisa " matches only
// with its trailing blank. The first equal row hands all three languages to ui::bindText(); a text
// with no row is written once, as it is.
void bindText(QObject* target, const char* property, const QString& portuguese)
{
    for (const LookupText& t : kLookupTexts) {
        if (portuguese == QString::fromUtf8(t.portuguese)) {
            ui::bindText(target, property, t.portuguese, t.spanish, t.english);
            return;
        }
    }
    target->setProperty(property, portuguese);
}

QFrame* makeToolBar(QWidget* dialog)
{
    auto* toolBar = new QFrame(dialog);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(toolBar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The stretch keeps the buttons at the left; addToolButton() counts on it being the last item.
    layout->addStretch(1);
    return toolBar;
}

QToolButton* addToolButton(QFrame* toolBar, const QString& name, const QString& caption)
{
    auto* button = new QToolButton(toolBar);
    button->setObjectName(name);
    bindText(button, "text", caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, in the grid or the search
    // text.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(64);
    // The button goes in before the stretch: with the stretch alone count() is 1 and the index 0,
    // for the next button 1. The cast needs a toolBar that came from makeToolBar().
    auto* layout = static_cast<QHBoxLayout*>(toolBar->layout());
    layout->insertWidget(layout->count() - 1, button);
    return button;
}

QVBoxLayout* makeDialogLayout(QDialog* dialog, int width, int height)
{
    bindText(dialog, "windowTitle", QStringLiteral("Pesquisa "));
    dialog->resize(width, height);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

ToolButtons makeToolButtons(QWidget* dialog, bool withFind)
{
    ToolButtons b;
    b.bar = makeToolBar(dialog);
    b.ok = addToolButton(b.bar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    b.cancel = addToolButton(b.bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    if (withFind) {
        b.find = addToolButton(b.bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
        bindText(b.find, "toolTip", QStringLiteral("Localiza um registro"));
        b.find->setEnabled(false);
    }
    b.table = addToolButton(b.bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    // Hidden explicitly, so showing the dialog does not bring it up; a dialog that wants the
    // button has to make it visible.
    b.table->setVisible(false);
    return b;
}

db::Query* makeQuery(QWidget* dialog)
{
    // The query is returned without a statement and not opened; both are left to the caller.
    auto* query = new db::Query(dialog);
    query->setObjectName(QStringLiteral("Query"));
    query->setDatabaseName(QStringLiteral("Data_Base"));
    return query;
}

ui::DataGrid* makeResultGrid(QWidget* dialog, db::Query* query, bool rowIndicator)
{
    auto* grid = new ui::DataGrid(dialog);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setReadOnly(true);
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    grid->horizontalHeader()->setFont(titleFont);
    if (rowIndicator)
        grid->setRowIndicator(true);
    grid->setQuery(query);
    return grid;
}

// Enter stands for OK1 in one menu and for the panel's command in the other, so two actions carry
// the same key; commandForKey() knows only OK1.
LookupMenus makeLookupMenus(QWidget* dialog, const QString& searchCaption, const QString& findName,
                            const QString& findCaption)
{
    LookupMenus m;
    m.grid = new QMenu(dialog);
    m.grid->setObjectName(QStringLiteral("PopupMenu1"));
    m.search = addMenuCommand(m.grid, QStringLiteral("Pesquisar1"), searchCaption, QKeySequence(Qt::Key_F3));
    m.ok = addMenuCommand(m.grid, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    m.cancel = addMenuCommand(m.grid, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                              QKeySequence(Qt::Key_Escape));
    m.panel = new QMenu(dialog);
    m.panel->setObjectName(QStringLiteral("PopupMenu2"));
    m.find = addMenuCommand(m.panel, findName, findCaption, QKeySequence(Qt::Key_Return));
    return m;
}

void connectCommands(QDialog* dialog, const ToolButtons& buttons, const LookupMenus& menus,
                     const std::function<void()>& search, const std::function<void()>& find)
{
    QToolButton* ok = buttons.ok;
    QToolButton* cancel = buttons.cancel;
    ui::connect(cancel, &QToolButton::clicked, dialog, [dialog] { dialog->reject(); });
    ui::connect(menus.search, &QAction::triggered, dialog, [search] { search(); });
    // Goes through the button, so a disabled B_OK blocks the menu command too. What a click on
    // B_OK does is not wired here; the dialog has to connect it.
    ui::connect(menus.ok, &QAction::triggered, dialog, [ok] { ok->click(); });
    ui::connect(menus.cancel, &QAction::triggered, dialog, [cancel] { cancel->click(); });
    ui::connect(menus.find, &QAction::triggered, dialog, [find] { find(); });
}

QAction* commandForKey(const LookupMenus& menus, int key)
{
    switch (key) {
    case Qt::Key_Return:
    // The keypad's Enter is a key of its own in Qt, while the menu shows only Return.
    case Qt::Key_Enter:
        return menus.ok;
    case Qt::Key_Escape:
        return menus.cancel;
    case Qt::Key_F3:
        return menus.search;
    default:
        return nullptr;
    }
}

bool runCommandKey(const LookupMenus& menus, QKeyEvent* event)
{
    QAction* command = commandForKey(menus, event->key());
    if (!command)
        return false;
    // trigger() does nothing on a disabled action, yet the event still counts as handled;
    // accepting it keeps the key from going on to the parent widget.
    command->trigger();
    event->accept();
    return true;
}

bool isEnterPress(const QEvent* event)
{
    // The type is tested first, because only a key event may be cast to QKeyEvent.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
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
    // Keeps the width at about 12 characters however long the column names are, which leaves the
    // rest of the row to the search text.
    p.column->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    p.operators = new QComboBox(p.frame);
    p.operators->setObjectName(QStringLiteral("ComboBox2"));
    p.operators->addItems(operators);
    // addItems() on an empty combo box selects the first entry; this undoes it, so the list has no
    // selection until selectEntry() or the user makes one.
    p.operators->setCurrentIndex(-1);
    p.text = new QLineEdit(p.frame);
    p.text->setObjectName(QStringLiteral("Word_Search"));

    // The three radios share p.frame as their parent, which makes them exclusive; the layouts
    // below place them without changing that parent.
    p.upper = new QRadioButton(p.frame);
    bindText(p.upper, "text", QStringLiteral("&Maiúsculas"));
    p.upper->setObjectName(QStringLiteral("RadioMaiuscula"));
    p.upper->setChecked(true);
    p.lower = new QRadioButton(p.frame);
    bindText(p.lower, "text", QStringLiteral("Mi&núsculas"));
    p.lower->setObjectName(QStringLiteral("RadioMinuscula"));
    p.identical = new QRadioButton(p.frame);
    bindText(p.identical, "text", QStringLiteral("&Idêntico"));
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
        // Column 3 over two rows, so the stack of three radios need not fit in the height of the
        // search row.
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

CaseMode caseModeOf(const SearchPanel& panel)
{
    if (panel.lower->isChecked())
        return CaseMode::Lower;
    if (panel.identical->isChecked())
        return CaseMode::Identical;
    // Also the answer if no radio is checked.
    return CaseMode::Upper;
}

QString conditionOf(const SearchPanel& panel)
{
    // The column entry's text becomes the identifier, so that list has to hold real field names. A
    // marker in the column or the text makes conditionLine() throw, and the exception goes on to
    // the caller.
    return conditionLine(panel.column->currentText(), panel.operators->currentText(),
                         panel.text->text(), caseModeOf(panel));
}

QAction* addMenuCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QKeySequence& key)
{
    auto* action = menu->addAction(QString());
    bindText(action, "text", caption);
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
        // pos is in the widget's coordinates while popup() wants screen ones. popup() returns at
        // once instead of waiting for a choice as exec() does.
        menu->popup(widget->mapToGlobal(pos));
    });
}

void selectEntry(QComboBox* combo, int position)
{
    // With 9 entries, position 1 selects index 0 and 9 selects index 8, while 0 and 10 give -1.
    combo->setCurrentIndex(position >= 1 && position <= combo->count() ? position - 1 : -1);
}

}  // namespace lookup
