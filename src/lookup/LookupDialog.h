#pragma once

#include "lookup/LookupWidgets.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractItemView;
class QLineEdit;
class QVBoxLayout;

namespace lookup {

// The base of the lookup dialogs: the order in which one is built, its toolbar, its context
// menus and its keys. A dialog calls construct() at the end of its constructor; construct()
// builds, in this order, the window, the toolbar, the dialog's search panel, the query and the
// dialog's grid, what the dialog puts below the grid, the menus, and wires the commands.
class LookupDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(LookupDialog)
public:
    ~LookupDialog() override;

protected:
    // Who answers Enter, Esc and F3.
    enum class CommandKeys {
        Window,    // the whole window (the search panel's Enter runs the panel's command)
        GridOnly,  // the grid only: elsewhere Esc does not close the dialog
    };
    struct Design {
        QString objectName;       // F_...
        int width = 0;            // client area
        int height = 0;
        bool withFind = false;    // B_Localiza in the toolbar
        QString searchCaption;    // Pesquisar1 (F3)
        QString findName;         // the search panel's one command (Enter)
        QString findCaption;
        bool windowMenu = true;   // PopupMenu1 is also the window's context menu
        bool gridMenu = true;     // PopupMenu1 is the grid's context menu
        CommandKeys keys = CommandKeys::Window;
    };

    explicit LookupDialog(QWidget* parent);
    void construct(const Design& design);

    // The search panel, B_Localiza and Pesquisar1 together: the word-search style on or off.
    void showSearchPanel(bool on);

    const ToolButtons& toolButtons() const { return m_buttons; }
    const LookupMenus& lookupMenus() const { return m_menus; }
    db::Query* lookupQuery() const { return m_query; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The search panel and how its keys and menu work.
    struct SearchPart {
        QWidget* panel = nullptr;       // under the toolbar
        QWidget* menuTarget = nullptr;  // PopupMenu2 is its context menu
        QList<QWidget*> enterKeys;      // Enter in these runs the panel's command
        QLineEdit* text = nullptr;      // with B_Localiza: the button is enabled while it holds text
    };

private:
    // The parts each dialog builds itself, called by construct() in its order.
    virtual SearchPart buildSearchPanel() = 0;
    // The grid over the dialog's query, a child of the dialog or of a frame of its own.
    virtual QAbstractItemView* buildGrid(db::Query* query) = 0;
    virtual QWidget* buildBelowGrid() { return nullptr; }

    // The dialog's search (its search button, B_Localiza); Pesquisar1 runs it while enabled,
    // the panel's command runs it and then gives the grid the focus.
    virtual void runSearch() = 0;
    virtual void okClicked() { accept(); }
    virtual void gridDoubleClicked();
    // Inside the exception guard, after the window is shown.
    virtual void FormShow() {}

    void findAndFocusGrid();

    CommandKeys m_keys = CommandKeys::Window;
    ToolButtons m_buttons;
    LookupMenus m_menus;
    db::Query* m_query = nullptr;
    QAbstractItemView* m_grid = nullptr;
    QList<QWidget*> m_searchKeyWidgets;
    QWidget* m_searchPanel = nullptr;
};

}  // namespace lookup
