#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class QWidget;

// Widgets the lookup dialogs build alike.
namespace lookup {

// The toolbar band at the top of a dialog.
QFrame* makeToolBar(QWidget* dialog);
// A text button appended to the toolbar.
QToolButton* addToolButton(QFrame* toolBar, const QString& name, const QString& caption);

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

// A menu command showing its key; the key itself is handled by the dialog.
QAction* addMenuCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QKeySequence& key);
// menu becomes widget's context menu.
void attachMenu(QWidget* widget, QMenu* menu);
// Selects the 1-based entry of a list; 0 or beyond the list leaves it without a selection.
void selectEntry(QComboBox* combo, int position);

}  // namespace lookup
