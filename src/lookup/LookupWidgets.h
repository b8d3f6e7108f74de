#pragma once

#include "lookup/LookupSearch.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <functional>

namespace db { class Query; }
namespace ui { class DataGrid; }

class QAction;
class QComboBox;
class QDialog;
class QEvent;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Widgets the lookup dialogs build alike.
namespace lookup {

// The toolbar band at the top of a dialog.
// Sets target's property to a lookup text given in Portuguese and keeps it in the module's
// language (a text without translations stays as given).
void bindText(QObject* target, const char* property, const QString& portuguese);

QFrame* makeToolBar(QWidget* dialog);
// A text button appended to the toolbar.
QToolButton* addToolButton(QFrame* toolBar, const QString& name, const QString& caption);

// Titles the dialog "Pesquisa ", sizes it and returns the margin-free column its parts stack in.
QVBoxLayout* makeDialogLayout(QDialog* dialog, int width, int height);

// The toolbar and its buttons.
struct ToolButtons {
    QFrame* bar = nullptr;          // ToolBar1
    QToolButton* ok = nullptr;      // B_OK
    QToolButton* cancel = nullptr;  // B_Cancela
    QToolButton* find = nullptr;    // B_Localiza, only where asked for; disabled at creation
    QToolButton* table = nullptr;   // B_Tabela, hidden
};
// The toolbar with OK, Cancela, optionally Localizar, and the hidden Tabela button.
ToolButtons makeToolButtons(QWidget* dialog, bool withFind);

// The dialog's query: Query on Data_Base.
db::Query* makeQuery(QWidget* dialog);
// The read-only result grid DBGrid1 over query, with bold titles.
ui::DataGrid* makeResultGrid(QWidget* dialog, db::Query* query, bool rowIndicator = false);

// The search row: column list, operator list, search text and the case-mode radio group.
struct SearchPanel {
    QFrame* frame = nullptr;
    QComboBox* column = nullptr;       // ComboBox1
    QComboBox* operators = nullptr;    // ComboBox2
    QLineEdit* text = nullptr;         // Word_Search
    QRadioButton* upper = nullptr;     // RadioMaiuscula, checked at creation
    QRadioButton* lower = nullptr;     // RadioMinuscula
    QRadioButton* identical = nullptr; // RadioIdentico
};
// radiosBeside: the radio group at the right of the search row, else on a row below it.
SearchPanel makeSearchPanel(QWidget* dialog, const QStringList& operators, bool radiosBeside = false);
// The case mode the radio group shows.
CaseMode caseModeOf(const SearchPanel& panel);
// The WHERE line for the panel's column, operator, text and case mode.
QString conditionOf(const SearchPanel& panel);

// The context menus: PopupMenu1 for the grid, PopupMenu2 for the search panel.
struct LookupMenus {
    QMenu* grid = nullptr;      // PopupMenu1
    QAction* search = nullptr;  // Pesquisar1, F3
    QAction* ok = nullptr;      // OK1, Enter
    QAction* cancel = nullptr;  // Cancela1, Escape
    QMenu* panel = nullptr;     // PopupMenu2
    QAction* find = nullptr;    // the panel's one command, Enter
};
// Both menus; the captions and the name of the panel's command differ between the dialogs.
LookupMenus makeLookupMenus(QWidget* dialog, const QString& searchCaption, const QString& findName,
                            const QString& findCaption);
// Wires what every lookup does alike: Cancela rejects, OK1 and Cancela1 click their buttons,
// Pesquisar1 runs search and the panel's command runs find.
void connectCommands(QDialog* dialog, const ToolButtons& buttons, const LookupMenus& menus,
                     const std::function<void()>& search, const std::function<void()>& find);
// The menu command a window key stands for (Enter OK1, Escape Cancela1, F3 Pesquisar1), or nullptr.
QAction* commandForKey(const LookupMenus& menus, int key);
// Triggers the command event's key stands for and accepts the event; false for any other key.
bool runCommandKey(const LookupMenus& menus, QKeyEvent* event);
// Whether event is a press of Return or Enter.
bool isEnterPress(const QEvent* event);

// A menu command showing its key; the key itself is handled by the dialog.
QAction* addMenuCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QKeySequence& key);
// menu becomes widget's context menu.
void attachMenu(QWidget* widget, QMenu* menu);
// Selects the 1-based entry of a list; 0 or beyond the list leaves it without a selection.
void selectEntry(QComboBox* combo, int position);

}  // namespace lookup
