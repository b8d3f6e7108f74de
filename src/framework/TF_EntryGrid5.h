#pragma once

#include "db/Query.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>

class QAction;
class QFrame;
class QKeyEvent;
class QMenu;
class TF_FiltroGlobal2;

namespace framework {
class KeyPreview;
class SpeedButton;
class ToolBand;
class ToolBar;
class ToolSeparator;
}

namespace ui {
class DataGrid;
class GridView;
class TranslationTable;
}

// Base of the list-and-maintain screens: toolbar and context menu with New, Edit, Delete,
// Find, Filter, Print and Exit, the main query MainTable, the user's rights read from the
// database on show, a criteria filter that remembers its last criteria, and sorting by a click
// on a column title. A derived screen supplies MainTable's statement, the grid and the actions
// behind New, Edit, Delete and Find, and puts its controls in clientArea().
class TF_EntryGrid5 : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_EntryGrid5)
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;  // FormDestroy: closes MainTable

    // What the Print command hands to the listing report: the first grid set of Grid, cxGridTV,
    // cxGridBandTV, and the title.
    struct ListingRequest {
        enum class Kind { PlainGrid, TableView, BandedView };
        Kind kind = Kind::PlainGrid;
        ui::DataGrid* grid = nullptr;  // PlainGrid
        ui::GridView* view = nullptr;  // TableView, BandedView
        QString title;                 // IDS_0 of the current language followed by the caption
    };
    // Builds, previews and frees a listing report; installed by the report module.
    using ListingPrinter = std::function<void(TF_EntryGrid5& screen, const ListingRequest& request)>;
    // Installs the printer (empty: Print does nothing); returns the previous one.
    static ListingPrinter setListingPrinter(ListingPrinter printer);

    // Grids to list on Print, set by the derived screen.
    ui::DataGrid* Grid = nullptr;
    ui::GridView* cxGridTV = nullptr;
    ui::GridView* cxGridBandTV = nullptr;

    // Button and menu states from the rights and whether MainTable has rows.
    void Ativa_Desativa_Botoes();
    // Empties target and copies every row of source into it, field by field by position.
    static void CopiaRegistros(db::Query& target, db::Query& source);

    // Key preview (off in the base): with it on, Enter moves to the next control.
    bool keyPreview() const;
    void setKeyPreview(bool on);

    // The area below the toolbar, for the derived screen's controls.
    QWidget* clientArea() const { return m_client; }

    QWidget* Template_Panel1;
    framework::ToolBand* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    framework::ToolBar* ToolBar1;
    QFrame* Bevel_Panel;
    framework::ToolSeparator* Template_Separator1;
    framework::SpeedButton* B_Novo;
    framework::SpeedButton* B_Altera;
    framework::SpeedButton* B_Exclui;
    framework::ToolSeparator* Template_Separator2;
    framework::SpeedButton* B_Localiza;
    framework::SpeedButton* B_Pesquisa_Principal;
    framework::SpeedButton* B_Filtro;
    framework::SpeedButton* B_Print;
    framework::ToolSeparator* Template_Separator3;
    framework::SpeedButton* B_Sair;

    QMenu* PopupMenu1;
    QAction* Novo1;
    QAction* Altera1;
    QAction* Exclui1;
    QAction* N1;
    QAction* Filtro1;
    QAction* Imprime1;
    QAction* N2;
    QAction* Sair1;

    db::Query* MainTable;             // alias Data_Base, cached updates
    db::Query* Q_Criterio_Filtro2;    // criteria of the last filter applied here
    QHash<QString, QString> CamposCalculados;  // handed to the filter (TF_FiltroGlobal2)
    ui::TranslationTable* siLang_F_EntryGrid5;

protected:
    // Update statements of MainTable (UPD_MainTable), supplied by the derived screen.
    void setUpdateStatements(const db::UpdateSql& statements);
    const db::UpdateSql& UPD_MainTable() const { return m_updMainTable; }

    // Show steps: remembered criteria emptied, rights read, MainTable opened, buttons set.
    // A derived screen's own show step calls this first.
    virtual void FormShow();
    // Opens MainTable when the screen shows; a screen whose grid starts empty opens nothing.
    virtual void openMainTable();
    // Discards the remembered criteria.
    virtual void FormClose();
    // With key preview on, sees every key press before the focused control (the base applies
    // the Enter rule); returns true when the key is consumed.
    virtual bool FormKeyPress(QKeyEvent* event);

    virtual void B_NovoClick();       // nothing in the base
    virtual void B_AlteraClick();     // nothing in the base
    virtual void B_ExcluiClick();     // nothing in the base
    virtual void B_LocalizaClick();   // commits the focused control's pending edit
    virtual void B_FiltroClick();     // criteria filter on MainTable
    virtual void B_PrintClick();      // listing of the first grid set
    virtual void B_SairClick();       // closes the screen

    virtual void MainTableAfterOpen();
    virtual void MainTableAfterPost();
    virtual void MainTableAfterDelete();

    // Hands the listing to the installed printer; nothing when there is none.
    virtual void ImprimeListagem(const ListingRequest& request);

    // Title sorts: reopen the grid's query ordered by the clicked column.
    void CliqueTitulo(ui::DataGrid* grid, int column);
    void CliqueTituloCxGrid(ui::GridView* view, int column);
    // Connects a grid's title clicks to the title sorts above.
    void bindTitleSort(ui::DataGrid* grid);
    void bindTitleSort(ui::GridView* view);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    QPointer<TF_FiltroGlobal2> F_FiltroGlobal2;

    QWidget* m_client;
    db::UpdateSql m_updMainTable;
    framework::KeyPreview* m_keyPreview;
    bool m_placed = false;

    void buildToolBar();
    void buildMenu();
    void buildTranslations();
    void readRights();
};
