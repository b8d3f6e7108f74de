/*
 * Base screen for browsing a table: a tool bar, a matching popup menu and an area for the grid,
 * all working on MainTable. Showing the screen empties the criteria buffer, reads the user's
 * rights and opens the table; from then on each open, post or delete recomputes which buttons and
 * menu items are enabled. Menu items act by clicking their button, so both take the same path.
 * Filtering, printing and sorting by a title pass their work to the filter dialog, an installed
 * printer and TrocaOrdenacao.
 */
#include "framework/TF_EntryGrid5.h"

#include "data/U_TALVO.h"
#include "db/ClauseMarkers.h"
#include "framework/FrameworkStatements.h"
#include "framework/KeyPreview.h"
#include "framework/TF_FiltroGlobal2.h"
#include "framework/ToolBand.h"
#include "framework/TrocaOrdenacao.h"
#include "framework/WindowSupport.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

// One printer for the whole program, shared by all screens; it is empty until setListingPrinter
// installs one.
TF_EntryGrid5::ListingPrinter& installedPrinter()
{
    static TF_EntryGrid5::ListingPrinter printer;
    return printer;
}

}  // namespace

// Hands back the printer it replaces, so a caller can put that one back afterwards.
TF_EntryGrid5::ListingPrinter TF_EntryGrid5::setListingPrinter(ListingPrinter printer)
{
    ListingPrinter previous = std::move(installedPrinter());
    installedPrinter() = std::move(printer);
    return previous;
}

// Members are initialised in the order the class declares them, not the order written here, so
// Panel_ToolBar must be declared ahead of the three pointers read from it.
TF_EntryGrid5::TF_EntryGrid5(QWidget* parent)
    : QDialog(parent), Template_Panel1(new QWidget(this)),
      Panel_ToolBar(new framework::ToolBand(26, false, Template_Panel1)),
      Panel_TopToolBar(Panel_ToolBar->Panel_TopToolBar), ToolBar1(Panel_ToolBar->ToolBar1),
      Bevel_Panel(Panel_ToolBar->Bevel_Panel), MainTable(new db::Query(this)), Q_Criterio_Filtro2(new db::Query(this)),
      siLang_F_EntryGrid5(new ui::TranslationTable(this)), m_client(new QWidget(this))
{
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setWindowTitle(QStringLiteral("EntryGrid5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    framework::applyScreenLook(this, Qt::black, 619, 323);

    Template_Panel1->setObjectName(QStringLiteral("Template_Panel1"));
    Template_Panel1->setFixedHeight(41);
    auto* templateLayout = new QVBoxLayout(Template_Panel1);
    templateLayout->setContentsMargins(0, 0, 0, 0);
    templateLayout->setSpacing(0);
    templateLayout->addWidget(Panel_ToolBar);
    templateLayout->addStretch(1);

    m_client->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Template_Panel1);
    // The stretch gives the client area all the height the fixed tool band leaves.
    layout->addWidget(m_client, 1);

    // This order is needed: the menu items capture the buttons, and the translations bind both.
    buildToolBar();
    buildMenu();
    buildTranslations();

    MainTable->setObjectName(QStringLiteral("MainTable"));
    MainTable->setDatabaseName(QStringLiteral("Data_Base"));
    MainTable->setCachedUpdates(true);
    // These handlers hold this, which is why the destructor clears them before it closes the
    // table.
    MainTable->afterOpen = [this](db::Query&) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](db::Query&) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](db::Query&) { MainTableAfterDelete(); };

    Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));
    TF_FiltroGlobal2::prepareCriteriaBuffer(*Q_Criterio_Filtro2);

    // Off at first: Enter keeps its usual meaning until setKeyPreview(true) is called. The screen
    // owns the filter as its parent.
    m_keyPreview = new framework::KeyPreview(this, [this](QKeyEvent* event) { return FormKeyPress(event); });
    m_keyPreview->setEnabled(false);
}

TF_EntryGrid5::~TF_EntryGrid5()
{
    // FormDestroy. The derived screen's part is gone already: its handlers must not run.
    MainTable->afterOpen = nullptr;
    MainTable->afterPost = nullptr;
    MainTable->afterDelete = nullptr;
    // Guarded because an exception that leaves a destructor ends the program.
    ui::guard(this, [this] { MainTable->close(); });
}

void TF_EntryGrid5::buildToolBar()
{
    using framework::ToolPicture;
    Template_Separator1 = ToolBar1->addSeparator(QStringLiteral("Template_Separator1"), 5, false);
    B_Novo = ToolBar1->addButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), 65, ToolPicture::New);
    B_Altera = ToolBar1->addButton(QStringLiteral("B_Altera"), QStringLiteral("&Altera"), 65, ToolPicture::Edit);
    B_Exclui = ToolBar1->addButton(QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"), 65, ToolPicture::Delete);
    Template_Separator2 = ToolBar1->addSeparator(QStringLiteral("Template_Separator2"), 8, true);
    B_Localiza = ToolBar1->addButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"), 65, ToolPicture::Find);
    B_Pesquisa_Principal = ToolBar1->addButton(QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"), 65,
                                               ToolPicture::Search);
    B_Filtro = ToolBar1->addButton(QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"), 65, ToolPicture::Filter);
    B_Print = ToolBar1->addButton(QStringLiteral("B_Print"), QStringLiteral("&Imprime"), 65, ToolPicture::Print);
    Template_Separator3 = ToolBar1->addSeparator(QStringLiteral("Template_Separator3"), 8, true);
    B_Sair = ToolBar1->addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), 65, ToolPicture::Exit);

    struct Hint {
        framework::SpeedButton* button;
        const char* text;
        bool shown;
    };
    const Hint hints[] = {
        {B_Novo, "Cria um novo registro", false},
        {B_Altera, "Altera o registro corrente", true},
        {B_Exclui, "Exclui o registro corrente", true},
        {B_Localiza, "Localiza um registro", false},
        {B_Pesquisa_Principal, "Localiza um registro", false},
        {B_Filtro, "Filtra os dados", true},
        {B_Print, "Imprime relatório de conferência", true},
        {B_Sair, "Fechar a janela", true},
    };
    for (const Hint& h : hints) {
        h.button->setHint(QString::fromUtf8(h.text));
        h.button->setShowHint(h.shown);
    }
    // Hidden, and given no click handler below, no menu item and no translation. A screen that
    // shows it has to supply these.
    B_Pesquisa_Principal->hide();

    ui::connect(B_Novo, &QAbstractButton::clicked, this, [this] { B_NovoClick(); });
    ui::connect(B_Altera, &QAbstractButton::clicked, this, [this] { B_AlteraClick(); });
    ui::connect(B_Exclui, &QAbstractButton::clicked, this, [this] { B_ExcluiClick(); });
    ui::connect(B_Localiza, &QAbstractButton::clicked, this, [this] { B_LocalizaClick(); });
    ui::connect(B_Filtro, &QAbstractButton::clicked, this, [this] { B_FiltroClick(); });
    ui::connect(B_Print, &QAbstractButton::clicked, this, [this] { B_PrintClick(); });
    ui::connect(B_Sair, &QAbstractButton::clicked, this, [this] { B_SairClick(); });
}

// Builds each item from its button, so buildToolBar must have run. An item is enabled or disabled
// by Ativa_Desativa_Botoes, not here.
void TF_EntryGrid5::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const QString& caption, const QList<QKeySequence>& keys,
                       framework::SpeedButton* button) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // The shortcuts work wherever the focus is in the screen.
        action->setShortcutContext(Qt::WindowShortcut);
        PopupMenu1->addAction(action);
        // Added to the screen too: a popup menu that is not open does not make its shortcuts
        // active in the window.
        addAction(action);
        // A menu item performs the button's click, whatever handler it has and even when the
        // button is hidden.
        ui::connect(action, &QAction::triggered, this, [button] { button->performClick(); });
        return action;
    };
    auto separator = [this](const char* name) {
        QAction* action = PopupMenu1->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    Novo1 = item("Novo1", QStringLiteral("&Novo"), {QKeySequence(Qt::Key_Insert)}, B_Novo);
    // Qt treats the main Enter and the keypad's as different keys, so each needs its own sequence.
    Altera1 = item("Altera1", QStringLiteral("&Altera"),
                   {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)}, B_Altera);
    Exclui1 = item("Exclui1", QStringLiteral("&Exclui"), {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, B_Exclui);
    N1 = separator("N1");
    Filtro1 = item("Filtro1", QStringLiteral("&Filtro"), {QKeySequence(Qt::CTRL | Qt::Key_F)}, B_Filtro);
    Imprime1 = item("Imprime1", QStringLiteral("&Imprime"), {QKeySequence(Qt::CTRL | Qt::Key_P)}, B_Print);
    N2 = separator("N2");
    Sair1 = item("Sair1", QStringLiteral("&Sair"), {QKeySequence(Qt::ALT | Qt::Key_F4)}, B_Sair);

    // The screen is its parent and deletes it. While Novo1 is enabled, Insert therefore creates a
    // record even from inside an edit box; once it is disabled, the edit box gets the key back.
    new framework::ShortcutPriority(this, {Novo1, Altera1, Exclui1, Filtro1, Imprime1, Sair1});
}

// Each row gives the Portuguese, Spanish and English text of one object. A button and its menu
// item have separate rows, so a changed caption must be changed in both.
void TF_EntryGrid5::buildTranslations()
{
    ui::TranslationTable* t = siLang_F_EntryGrid5;
    t->setObjectName(QStringLiteral("siLang_F_EntryGrid5"));
    t->bind({
        {B_Novo, "text", "&Novo", "&Nuevo", "&New"},        {B_Altera, "text", "&Altera", "&Edita", "&Edit"},
        {B_Exclui, "text", "&Exclui", "&Borra", "&Delete"}, {B_Localiza, "text", "&Localiza", "En&contra", "&Find"},
        {B_Filtro, "text", "&Filtro", "&Filtro", "&Filter"}, {B_Print, "text", "&Imprime", "&Imprime", "&Print"},
        {B_Sair, "text", "&Sair", "&Salir", "E&xit"},       {Novo1, "text", "&Novo", "&Nuevo", "&New"},
        {Altera1, "text", "&Altera", "&Edita", "&Edit"},    {Exclui1, "text", "&Exclui", "&Borra", "&Delete"},
        {Filtro1, "text", "&Filtro", "&Filtro", "&Filter"}, {Imprime1, "text", "&Imprime", "&Imprime", "&Print"},
        {Sair1, "text", "&Sair", "&Salir", "E&xit"},
    });
    // The trailing blank matters: B_PrintClick appends the window title straight after this text.
    t->addText(QStringLiteral("IDS_0"), QStringLiteral("Listagem "), QStringLiteral("Listado "),
               QStringLiteral("Report "));
}

// The copy kept here and the one given to MainTable must agree, so change the statements through
// this method only.
void TF_EntryGrid5::setUpdateStatements(const db::UpdateSql& statements)
{
    m_updMainTable = statements;
    MainTable->setUpdateSql(statements);
}

bool TF_EntryGrid5::keyPreview() const
{
    return m_keyPreview->isEnabled();
}

void TF_EntryGrid5::setKeyPreview(bool on)
{
    m_keyPreview->setEnabled(on);
}

// --- show, close ---

void TF_EntryGrid5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not run FormShow again, which would empty the criteria and query the
    // rights anew.
    if (event->spontaneous())
        return;
    ui::guard(this, [&] {
        framework::centreOnFirstShow(this, event, m_placed);
        FormShow();
    });
}

void TF_EntryGrid5::FormShow()
{
    // Reopening drops the rows held in the buffer, so a screen shown again starts without its
    // earlier criteria.
    Q_Criterio_Filtro2->close();
    Q_Criterio_Filtro2->open();
    // Paint the screen before the database is asked.
    ui::processEvents();
    // Must come before the table is opened: the afterOpen handler already sets the buttons from
    // these flags.
    readRights();
    openMainTable();
    // Repeated because afterOpen need not have run, for example when the table was still open from
    // an earlier show.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::openMainTable()
{
    MainTable->open();
}

void TF_EntryGrid5::readRights()
{
    db::Query rights;
    rights.setDatabaseName(QStringLiteral("Data_Base"));
    rights.setSql(framework::rightsSql());
    rights.open();
    // The flags are prohibitions: 1 forbids the action, and 0 allows it. The statement turns a
    // null into 0, so a right that is not set counts as allowed. If the query fails, the three
    // flags keep their previous values.
    NO_Insert = rights.fieldByName(QStringLiteral("NO_INSERT")).asInteger() == 1;
    NO_Update = rights.fieldByName(QStringLiteral("NO_UPDATE")).asInteger() == 1;
    NO_Delete = rights.fieldByName(QStringLiteral("NO_DELETE")).asInteger() == 1;
}

// QDialog brings accept, reject and the closing of a visible window here, so FormClose runs
// whichever way the user leaves.
void TF_EntryGrid5::done(int result)
{
    ui::guard(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TF_EntryGrid5::FormClose()
{
    // MainTable is left open; the destructor closes it.
    Q_Criterio_Filtro2->close();
}

// --- buttons and menu ---

void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    // A closed table counts as having no rows, and isEmpty is asked only of an open one. With rows
    // present and NO_Update set, Altera is disabled while Exclui and Imprime stay available.
    const bool hasRows = MainTable->isActive() && !MainTable->isEmpty();
    // Depends on the right alone, since an empty table must still accept its first record.
    B_Novo->setEnabled(!NO_Insert);
    // A button the derived screen hid keeps whatever state it was given.
    if (B_Altera->isVisibleTo(this))
        B_Altera->setEnabled(hasRows && !NO_Update);
    if (B_Exclui->isVisibleTo(this))
        B_Exclui->setEnabled(hasRows && !NO_Delete);
    if (B_Print->isVisibleTo(this))
        B_Print->setEnabled(hasRows);
    // The menu items copy their buttons, so this must come last. isEnabledTo(this) leaves the
    // state of the screen itself out: items do not go dead just because the whole screen is
    // disabled at that moment.
    Novo1->setEnabled(B_Novo->isEnabledTo(this));
    Altera1->setEnabled(B_Altera->isEnabledTo(this));
    Exclui1->setEnabled(B_Exclui->isEnabledTo(this));
    Imprime1->setEnabled(B_Print->isEnabledTo(this));
}

void TF_EntryGrid5::MainTableAfterOpen()
{
    Ativa_Desativa_Botoes();
}

// The first record posted into an empty table turns Altera, Exclui and Imprime on, as far as the
// rights allow.
void TF_EntryGrid5::MainTableAfterPost()
{
    Ativa_Desativa_Botoes();
}

// Removing the last record turns the buttons that need a row off again.
void TF_EntryGrid5::MainTableAfterDelete()
{
    Ativa_Desativa_Botoes();
}

// Does nothing in the base; the button, the menu item and the Insert key all lead here.
void TF_EntryGrid5::B_NovoClick() {}

void TF_EntryGrid5::B_AlteraClick() {}

void TF_EntryGrid5::B_ExcluiClick() {}

void TF_EntryGrid5::B_LocalizaClick()
{
    framework::releaseFocus(this);
}

void TF_EntryGrid5::B_SairClick()
{
    // On a visible dialog this goes through reject to done, so FormClose still runs.
    close();
}

// Replaces the rows of target with those of source. It relies on target's own statement returning
// no rows, as the criteria buffer's does; otherwise the copies would be added to what the query
// brings. The source is left standing past its last row.
void TF_EntryGrid5::CopiaRegistros(db::Query& target, db::Query& source)
{
    target.close();
    target.open();
    // A closed source leaves the target open and empty.
    if (!source.isActive())
        return;
    // Fields are paired by position, not by name: with 5 in the target and 3 in the source, only
    // the first 3 are filled. Both queries must therefore list their columns in the same order.
    const int fields = std::min(target.fieldCount(), source.fieldCount());
    for (source.first(); !source.eof(); source.next()) {
        target.append();
        for (int i = 0; i < fields; ++i)
            target.field(i).setValue(source.field(i).value());
        target.post();
    }
}

void TF_EntryGrid5::B_FiltroClick()
{
    auto dialog = std::make_unique<TF_FiltroGlobal2>(this);
    F_FiltroGlobal2 = dialog.get();
    // Declared after the dialog, so it runs before the dialog is deleted, also when an exception
    // passes through: F_FiltroGlobal2 never points at a dead dialog.
    const auto forget = qScopeGuard([this] { F_FiltroGlobal2 = nullptr; });
    // The dialog works on its own copy of the criteria. They are copied back only after OK, so a
    // cancelled dialog leaves the kept ones as they were for the next time.
    CopiaRegistros(*dialog->Q_Criterio, *Q_Criterio_Filtro2);
    dialog->CamposCalculados = CamposCalculados;
    dialog->Filtro(*MainTable);
    if (dialog->OK)
        CopiaRegistros(*Q_Criterio_Filtro2, *dialog->Q_Criterio);
}

void TF_EntryGrid5::B_PrintClick()
{
    ListingRequest request;
    // The first grid that is set wins, in the order Grid, cxGridTV, cxGridBandTV; a screen with
    // none of them prints nothing.
    if (Grid) {
        request.kind = ListingRequest::Kind::PlainGrid;
        request.grid = Grid;
    } else if (cxGridTV) {
        request.kind = ListingRequest::Kind::TableView;
        request.view = cxGridTV;
    } else if (cxGridBandTV) {
        request.kind = ListingRequest::Kind::BandedView;
        request.view = cxGridBandTV;
    } else {
        return;
    }
    // With the base title and the Portuguese text this gives "Listagem EntryGrid5".
    request.title = siLang_F_EntryGrid5->text(QStringLiteral("IDS_0")) + windowTitle();
    ImprimeListagem(request);
}

void TF_EntryGrid5::ImprimeListagem(const ListingRequest& request)
{
    // A copy: the printer runs a preview loop in which it could be replaced.
    const ListingPrinter printer = installedPrinter();
    // Without an installed printer the request is dropped silently.
    if (printer)
        printer(*this, request);
}

// --- title sorts ---

void TF_EntryGrid5::CliqueTitulo(ui::DataGrid* grid, int column)
{
    db::Query* query = grid->query();
    if (!query)
        return;
    // No direction is given, so SQL sorts ascending, and a second click on the same title does not
    // reverse it.
    framework::TrocaOrdenacao(*query, QStringLiteral("ORDER BY ") + db::quotedIdentifier(grid->columnFieldName(column)));
}

// Unlike the plain grid, this one alternates: a column shown as ascending is sorted DESC, while a
// descending or unsorted one is sorted ASC.
void TF_EntryGrid5::CliqueTituloCxGrid(ui::GridView* view, int column)
{
    db::Query* query = view->query();
    ui::GridColumn* sorted = view->column(column);
    if (!query || !sorted)
        return;
    // Reads the sort state the view shows; never sets it.
    const QString direction =
        IIf(sorted->sortOrder() == ui::SortOrder::Ascending, QStringLiteral("DESC"), QStringLiteral("ASC")).toString();
    framework::TrocaOrdenacao(*query, QStringLiteral("ORDER BY ") + db::quotedIdentifier(sorted->fieldName())
                                          + QLatin1Char(' ') + direction);
}

void TF_EntryGrid5::bindTitleSort(ui::DataGrid* grid)
{
    // The grid is captured along with the screen, so one handler can serve several grids, each
    // sorting its own query.
    ui::connect(grid, &ui::DataGrid::titleClicked, this, [this, grid](int column) { CliqueTitulo(grid, column); });
}

void TF_EntryGrid5::bindTitleSort(ui::GridView* view)
{
    ui::connect(view, &ui::GridView::headerClicked, this, [this, view](int column) { CliqueTituloCxGrid(view, column); });
}

// --- keys, menu ---

bool TF_EntryGrid5::FormKeyPress(QKeyEvent* event)
{
    // Alt+Enter is not an Enter key here, so it stays free for Altera1.
    if (!framework::isEnterKey(event))
        return false;
    // Under this rule even a multi-line text box loses Enter to the focus move; only a plain data
    // grid still receives it, after its column has advanced.
    return framework::applyEnterRule(this, framework::EnterRule::EntryGrid, [this] { focusNextChild(); });
}

void TF_EntryGrid5::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape by rejecting, which closes the screen, so that key is tested
    // first.
    if (!framework::passOnPlainEscape(event))
        QDialog::keyPressEvent(event);
}

void TF_EntryGrid5::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once; the chosen item acts later through its triggered connection.
    ui::guard(this, [&] { PopupMenu1->popup(event->globalPos()); });
}
