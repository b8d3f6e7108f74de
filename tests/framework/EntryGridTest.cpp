// The entry-grid screen on the reference database: rights read on show, button and menu
// states, shortcuts, the filter command with remembered criteria, the title sorts, Print and
// the Enter rule.

#include "FrameworkFixture.h"

#include "db/ClauseMarkers.h"
#include "framework/TF_EntryGrid5.h"
#include "framework/TF_FiltroGlobal2.h"
#include "framework/ToolBand.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Language.h"

#include <QAction>
#include <QRegularExpression>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using db::kOrderByMarker;
using db::kWhereMarker;

namespace {

// Products of the small fixture (90001 Picanha, 90002 Costela, 90003 Sebo).
const QString kHead = QStringLiteral(
    "SELECT * FROM (SELECT codigo_produto, descricao, codigo_material FROM talvo_ven.produto "
    "WHERE codigo_produto >= 90000) v");
// The statement is a list of lines, and each marker is a line of its own. The filter puts its
// condition section at the first marker and the title sort rewrites the line after the second, so
// a statement passed to ListScreen keeps both lines whole and in this order.
const QStringList kProducts = {kHead, kWhereMarker, kOrderByMarker, "ORDER BY codigo_produto"};
// Always empty, because the head asks for codes from 90000 up and the condition for codes below 0.
// That condition stands in the section after the where marker, so a filter applied later replaces
// it and rows can appear, as FilterRemembersTheLastAppliedCriteria needs.
const QStringList kNoProducts = {kHead, kWhereMarker, "WHERE ", "  \"CODIGO_PRODUTO\" < 0", kOrderByMarker,
                                 "ORDER BY codigo_produto"};

// A list screen over a statement, with a plain grid or a grid view, counting its commands.
class ListScreen : public TF_EntryGrid5 {
public:
    // None leaves Grid and cxGridTV of the base class untouched. The Print test uses it for a
    // screen with nothing to list, and the screenshot test to add a view of its own.
    enum class GridKind { None, Plain, View };

    // The input widgets are created in the order code, grid or view, name, which is also Qt's
    // default tab order. EnterRuleOnlyWithKeyPreview counts on the grid coming next after code.
    explicit ListScreen(const QStringList& sql, GridKind kind = GridKind::Plain)
    {
        // The Print tests read this title back as the second word of the listing title, "Listagem
        // Produtos".
        setWindowTitle(QStringLiteral("Produtos"));
        // Only the statement is set here. Nothing in this class opens the query; the tests find it
        // active after the screen has been shown.
        MainTable->setSql(sql);
        auto* layout = new QVBoxLayout(clientArea());
        code = new QLineEdit(clientArea());
        code->setObjectName("code");
        layout->addWidget(code);
        if (kind == GridKind::Plain) {
            grid = new ui::DataGrid(clientArea());
            grid->setQuery(MainTable);
            layout->addWidget(grid);
            // Setting the base member and binding the titles are separate steps. The binding is
            // what makes a titleClicked signal of the grid reach the sort.
            Grid = grid;
            bindTitleSort(grid);
        } else if (kind == GridKind::View) {
            view = new ui::GridView(clientArea());
            // TitleClicksOnALoadOnDemandViewToggleTheDirection asserts this mode before it expects
            // clicks on a title to alternate the ORDER BY of the statement.
            view->setDataMode(ui::DataMode::LoadOnDemand);
            view->setQuery(MainTable);
            // The order of the two columns matters: the tests address them by position, 0 for
            // CODIGO_PRODUTO and 1 for DESCRICAO.
            view->addColumn("CODIGO_PRODUTO", "Produto", 80);
            view->addColumn("DESCRICAO", "Nome", 200);
            layout->addWidget(view);
            cxGridTV = view;
            bindTitleSort(view);
        }
        // A plain edit after the grid. The rights test puts the focus here to show that the
        // shortcuts work from outside the grid as well.
        name = new QLineEdit(clientArea());
        name->setObjectName("name");
        layout->addWidget(name);
    }

    using TF_EntryGrid5::CliqueTitulo;
    using TF_EntryGrid5::CliqueTituloCxGrid;
    using TF_EntryGrid5::setUpdateStatements;

    // At most one of grid and view is set, according to the GridKind, and both stay null with
    // None. The widgets are children of clientArea(), so Qt deletes them with the screen and these
    // pointers own nothing.
    ui::DataGrid* grid = nullptr;
    ui::GridView* view = nullptr;
    QLineEdit* code;
    QLineEdit* name;
    // One counter for each command, starting at zero with each new screen. The loops build a fresh
    // screen for every case, so a count of 1 means exactly one call in that case.
    int novo = 0, altera = 0, exclui = 0, localiza = 0;

protected:
    // These three overrides do not call the base class, so they show only that the command was
    // dispatched and never open an editing screen or change data.
    void B_NovoClick() override { ++novo; }
    void B_AlteraClick() override { ++altera; }
    void B_ExcluiClick() override { ++exclui; }
    // The base step runs first, because LocalizaCommitsThePendingEdit checks its effect on the
    // focused edit. The count goes up only once that step has returned, so an exception in it
    // would leave localiza at 0.
    void B_LocalizaClick() override
    {
        TF_EntryGrid5::B_LocalizaClick();
        ++localiza;
    }
};

// Installs a listing printer that records the requests.
class PrinterSpy {
public:
    // The printer is one setting shared by all entry grids, and installing one returns the one
    // before it. The lambda holds a pointer to this spy, so the spy has to stay alive and in place
    // as long as it is installed.
    PrinterSpy()
    {
        m_previous = TF_EntryGrid5::setListingPrinter(
            [this](TF_EntryGrid5&, const TF_EntryGrid5::ListingRequest& r) { requests.push_back(r); });
    }
    // Puts the earlier printer back, so that a later test cannot call into a destroyed spy. This
    // also holds when the test itself has replaced the spy by an empty printer in the meantime.
    ~PrinterSpy() { TF_EntryGrid5::setListingPrinter(m_previous); }
    // Requests in the order they were made, so back() is the latest. Each one is a copy, but its
    // view pointer still refers to a widget of the screen that printed.
    std::vector<TF_EntryGrid5::ListingRequest> requests;

private:
    TF_EntryGrid5::ListingPrinter m_previous;
};

// Works on the connection, the cluster and the list of recorded failures that come from DbTest.
// Tests that expect no trouble end by checking that this list is empty.
class EntryGridTest : public fwtest::DbTest {
protected:
    // Rights of the login the module's connection uses (the cluster owner).
    void setRights(bool noInsert, bool noUpdate, bool noDelete)
    {
        // A denied right is stored as 1, an allowed one as no value at all rather than as 0.
        auto flag = [](bool denied) { return denied ? testsupport::Param("1") : std::nullopt; };
        testsupport::PgResult r = testsupport::exec(
            conn(),
            "UPDATE talvo.usuario SET no_insert = $1::numeric, no_update = $2::numeric, no_delete = $3::numeric "
            "WHERE usuario = upper(session_user)",
            {flag(noInsert), flag(noUpdate), flag(noDelete)});
        // Exactly one user row has to change. With "0" the WHERE matched nobody and the cases
        // would run with the old rights. A failed ASSERT leaves only this helper; the calling test
        // goes on with its failure recorded.
        ASSERT_STREQ(PQcmdTuples(r.get()), "1");
    }
};

// Each flag stands for a button and for its menu item, which must agree. An empty list with full
// rights is {true, false, false, false}: a new record is possible, but there is none to change,
// delete or print.
struct Expected {
    bool novo, altera, exclui, print;
};

// Uses EXPECT throughout, so one call reports every state that differs. The name goes into each
// message because the rights test calls this once per combination.
void expectStates(ListScreen& s, const Expected& e, const std::string& name)
{
    EXPECT_EQ(s.B_Novo->isEnabled(), e.novo) << name;
    EXPECT_EQ(s.B_Altera->isEnabled(), e.altera) << name;
    EXPECT_EQ(s.B_Exclui->isEnabled(), e.exclui) << name;
    EXPECT_EQ(s.B_Print->isEnabled(), e.print) << name;
    EXPECT_EQ(s.Novo1->isEnabled(), e.novo) << name;
    EXPECT_EQ(s.Altera1->isEnabled(), e.altera) << name;
    EXPECT_EQ(s.Exclui1->isEnabled(), e.exclui) << name;
    EXPECT_EQ(s.Imprime1->isEnabled(), e.print) << name;
    // These commands depend on neither rights nor rows. Filtro in particular has to stay enabled
    // on an empty list, since a new filter is a way to get rows back. The casts give the list one
    // element type.
    for (QWidget* always : {static_cast<QWidget*>(s.B_Localiza), static_cast<QWidget*>(s.B_Filtro),
                            static_cast<QWidget*>(s.B_Sair)})
        EXPECT_TRUE(always->isEnabled()) << name << " " << always->objectName().toStdString();
    // Localiza has no item in the menu, so only the items of Filtro and Sair are checked here.
    EXPECT_TRUE(s.Filtro1->isEnabled()) << name;
    EXPECT_TRUE(s.Sair1->isEnabled()) << name;
}

TEST_F(EntryGridTest, LooksAsDesigned)
{
    ListScreen screen(kProducts);
    screen.show();
    EXPECT_EQ(screen.size(), QSize(619, 323));
    EXPECT_EQ(screen.Template_Panel1->height(), 41);
    EXPECT_EQ(screen.Panel_ToolBar->height(), 37);
    struct Item {
        QWidget* widget;
        int left;
        const char* caption;
        const char* hint;
        bool hintShown;
    };
    // The left edges follow from the widths: 5 + 65 = 70, 135, then 200 where an 8 pixel separator
    // leads to 208; from there 273, 338 and 403, and 403 + 8 = 411 for Sair. Changing one width
    // shifts every item to its right.
    const Item items[] = {
        {screen.Template_Separator1, 0, nullptr, nullptr, false},
        {screen.B_Novo, 5, "&Novo", "Cria um novo registro", false},
        {screen.B_Altera, 70, "&Altera", "Altera o registro corrente", true},
        {screen.B_Exclui, 135, "&Exclui", "Exclui o registro corrente", true},
        {screen.Template_Separator2, 200, nullptr, nullptr, false},
        {screen.B_Localiza, 208, "&Localiza", "Localiza um registro", false},
        // B_Pesquisa_Principal is hidden and takes no room, as in a tool bar.
        {screen.B_Filtro, 273, "&Filtro", "Filtra os dados", true},
        {screen.B_Print, 338, "&Imprime", "Imprime relatório de conferência", true},
        {screen.Template_Separator3, 403, nullptr, nullptr, false},
        {screen.B_Sair, 411, "&Sair", "Fechar a janela", true},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.widget->x(), item.left) << item.widget->objectName().toStdString();
        // Only buttons have a caption, hint and size to compare. For the separators the cast gives
        // null, so their null captions are not read.
        if (auto* b = qobject_cast<framework::SpeedButton*>(item.widget)) {
            EXPECT_EQ(b->size(), QSize(65, 26)) << item.caption;
            // The expected texts are UTF-8 literals with accents, as in "relatório", hence the
            // explicit conversion.
            EXPECT_EQ(b->text(), QString::fromUtf8(item.caption));
            EXPECT_EQ(b->hint(), QString::fromUtf8(item.hint));
            EXPECT_EQ(b->showHint(), item.hintShown) << item.caption;
        }
    }
    // isVisibleTo asks whether the button itself is hidden, independent of whether the screen is
    // on display.
    EXPECT_FALSE(screen.B_Pesquisa_Principal->isVisibleTo(&screen));
    EXPECT_EQ(screen.B_Pesquisa_Principal->text(), "&Pesquisa");
    EXPECT_EQ(screen.Template_Separator2->width(), 8);

    // The menu: items, separators and shortcuts.
    QStringList names;
    // Collects the object names in menu order, separators included, so an item that is added,
    // dropped or moved makes the comparison fail.
    for (QAction* a : screen.PopupMenu1->actions())
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{"Novo1", "Altera1", "Exclui1", "N1", "Filtro1", "Imprime1", "N2", "Sair1"}));
    EXPECT_TRUE(screen.N1->isSeparator());
    EXPECT_EQ(screen.Novo1->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(screen.Altera1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    EXPECT_EQ(screen.Exclui1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(screen.Filtro1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(screen.Imprime1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(screen.Sair1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    // ListScreen does not set this, so it checks what the base class does to its own query.
    EXPECT_TRUE(screen.MainTable->cachedUpdates());
}

TEST_F(EntryGridTest, CaptionsFollowTheLanguage)
{
    ui::LangDispatcher languages;
    // Made current before the screen is built, so that the screen can pick it up during
    // construction. PrintListsTheFirstGridSetWithTheTranslatedTitle shows the other way, attaching
    // a dispatcher to a finished screen.
    ui::LangDispatcher::setCurrent(&languages);
    ListScreen screen(kProducts);
    languages.setActiveLanguage(ui::LangDispatcher::Spanish);
    EXPECT_EQ(screen.B_Novo->text(), "&Nuevo");
    // The mnemonic may move with the language: Alt+L in Portuguese becomes Alt+C in Spanish.
    EXPECT_EQ(screen.B_Localiza->text(), "En&contra");
    EXPECT_EQ(screen.Exclui1->text(), "&Borra");
    languages.setActiveLanguage(ui::LangDispatcher::English);
    EXPECT_EQ(screen.B_Sair->text(), "E&xit");
    EXPECT_EQ(screen.Imprime1->text(), "&Print");
    // This caption stays as designed in English too, unlike the captions around it.
    EXPECT_EQ(screen.B_Pesquisa_Principal->text(), "&Pesquisa");
    languages.setActiveLanguage(ui::LangDispatcher::Portuguese);
    EXPECT_EQ(screen.B_Altera->text(), "&Altera");
    // The dispatcher is a local of this test, so the global pointer must be cleared before it goes
    // out of scope.
    ui::LangDispatcher::setCurrent(nullptr);
}

TEST_F(EntryGridTest, ButtonsAndMenuFollowEveryCombinationOfRightsAndRows)
{
    for (int rights = 0; rights < 8; ++rights) {
        // One bit for each denied right. With rights = 5 (binary 101) insert and delete are denied
        // and update is allowed.
        const bool noInsert = rights & 1, noUpdate = rights & 2, noDelete = rights & 4;
        // Has to come before the screen is shown, because the rights are read at that moment. Each
        // of the 16 combinations therefore gets its own screen too.
        setRights(noInsert, noUpdate, noDelete);
        for (bool rows : {false, true}) {
            const std::string name = "rights " + std::to_string(rights) + (rows ? " with rows" : " empty");
            ListScreen screen(rows ? kProducts : kNoProducts);
            fwtest::showActive(&screen);
            ASSERT_TRUE(screen.MainTable->isActive()) << name;
            // Insert depends on its right alone, print on rows alone, and the other two on both.
            // For rights = 5 with rows this gives {false, true, false, true}.
            expectStates(screen, {!noInsert, rows && !noUpdate, rows && !noDelete, rows}, name);
            // The shortcuts do what their items allow, wherever the focus is.
            screen.name->setFocus();
            // The keys go to an edit that could use Insert and Ctrl+Delete itself. The counters
            // below show that the menu shortcuts get them, and that a disabled item leaves its
            // counter at 0.
            QTest::keyClick(screen.name, Qt::Key_Insert);
            QTest::keyClick(screen.name, Qt::Key_Return, Qt::AltModifier);
            QTest::keyClick(screen.name, Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(screen.novo, noInsert ? 0 : 1) << name;
            EXPECT_EQ(screen.altera, rows && !noUpdate ? 1 : 0) << name;
            EXPECT_EQ(screen.exclui, rows && !noDelete ? 1 : 0) << name;
        }
    }
    // Checked once after the loops: no statement may have failed in any of the combinations.
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

TEST_F(EntryGridTest, RightsComeFromTheLoggedInUser)
{
    // ERP_CONSULTA may update but neither insert nor delete.
    auto consulta = db().connect(cluster().consulta());
    // The role is set on the new session before the module gets it, so the rights read on show are
    // already those of this login.
    testsupport::exec(consulta.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()});
    // The module lets go of the fixture's handle before it takes the other one. The adopted
    // pointer stays owned by consulta, which therefore has to live until the handle is released
    // again below.
    database->releaseHandle();
    database->adoptHandle(consulta.get());
    {
        // The inner block destroys the screen, and with it its query, before the connection under
        // it is exchanged.
        ListScreen screen(kProducts);
        screen.show();
        // The text after << is evaluated only when the check fails, that is when the list has an
        // entry, so front() is never called on an empty list.
        ASSERT_TRUE(failures->texts.empty()) << failures->texts.front();
        expectStates(screen, {false, true, false, true}, "ERP_CONSULTA");
    }
    // Gives the fixture's own connection back, so that the module no longer refers to consulta
    // when that closes at the end of the test.
    database->releaseHandle();
    database->adoptHandle(conn());
}

TEST_F(EntryGridTest, FailingRightsStatementStopsTheShowSteps)
{
    // Without this function the statement that reads the rights fails, while the connection itself
    // stays usable.
    hostExec("DROP FUNCTION talvo.pkg_talvo__get_no_update()");
    ListScreen screen(kProducts);
    screen.show();
    // One failure means the show steps ended at the first error. It has to be an ASSERT because
    // the next line reads the first entry.
    ASSERT_EQ(failures->texts.size(), 1u);
    EXPECT_NE(failures->texts.front().find("get_no_update"), std::string::npos) << failures->texts.front();
    // The rights come before the opening of the list, so a failure there leaves the query closed.
    // The buttons also keep their designed enabled state, although there are no rows.
    EXPECT_FALSE(screen.MainTable->isActive());
    // designed states
    expectStates(screen, {true, true, true, true}, "failed show");
}

TEST_F(EntryGridTest, HiddenButtonsKeepTheirStatesAndTheirShortcuts)
{
    setRights(true, true, true);
    PrinterSpy printer;
    ListScreen screen(kProducts);
    // Hidden before the screen is shown, because that is when states are assigned and hidden
    // buttons are passed over.
    screen.B_Altera->hide();
    screen.B_Exclui->hide();
    screen.B_Print->hide();
    // One hidden button starts disabled and the others enabled, which shows that either state is
    // kept and not merely that hidden buttons end up enabled.
    screen.B_Exclui->setEnabled(false);
    fwtest::showActive(&screen);
    EXPECT_TRUE(screen.B_Altera->isEnabled());  // never touched although update is denied
    EXPECT_FALSE(screen.B_Exclui->isEnabled());
    EXPECT_TRUE(screen.B_Print->isEnabled());
    // The menu items take their state from the buttons and not from the rights, so Altera1 stays
    // enabled with its hidden button even though update is denied.
    EXPECT_TRUE(screen.Altera1->isEnabled());
    EXPECT_FALSE(screen.Exclui1->isEnabled());
    EXPECT_TRUE(screen.Imprime1->isEnabled());
    // The counterpart: Novo is visible, so the denied insert right does reach it. This shows that
    // the rights were read and applied.
    EXPECT_FALSE(screen.B_Novo->isEnabled());
    screen.code->setFocus();
    QTest::keyClick(screen.code, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printer.requests.size(), 1u);  // a click of the hidden Print button
    QTest::keyClick(screen.code, Qt::Key_Return, Qt::AltModifier);
    // The command runs through the shortcut although update is denied, because the hidden button
    // was never disabled.
    EXPECT_EQ(screen.altera, 1);
}

TEST_F(EntryGridTest, FilterRemembersTheLastAppliedCriteria)
{
    ListScreen screen(kNoProducts);
    fwtest::showActive(&screen);
    expectStates(screen, {true, false, false, false}, "empty");
    fwtest::screenshot(&screen, "entry_grid_empty");

    // 1. A filter that returns rows: the buttons follow, the criteria are remembered.
    fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) {
        // The handler answers the dialog while the click on B_Filtro is still running, so it is
        // registered before that click. Q_Criterio is the dialog's own buffer; the screen keeps
        // its copy in Q_Criterio_Filtro2.
        EXPECT_EQ(d->Q_Criterio->recordCount(), 0);
        d->DBNavigator1Insert->click();
        d->Q_Criterio->edit();
        d->Q_Criterio->fieldByName("CAMPO").setValue("CODIGO_PRODUTO");
        d->Q_Criterio->fieldByName("OPERADOR").setValue("MAIOR");
        d->Q_Criterio->fieldByName("VALOR1").setValue("90001");
        d->Q_Criterio->post();
        d->B_OK->click();
    });
    screen.B_Filtro->click();
    // Codes above 90001 are 90002 and 90003. If the old "< 0" condition had been kept beside the
    // new one, no row could come back.
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90002", "90003"}));
    expectStates(screen, {true, true, true, true}, "after filter");
    ASSERT_EQ(screen.Q_Criterio_Filtro2->recordCount(), 1);

    // 2. The next filter opens with them; a cancel keeps them.
    fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) {
        ASSERT_EQ(d->Q_Criterio->recordCount(), 1);
        EXPECT_EQ(d->Q_Criterio->fieldByName("VALOR1").asString(), "90001");
        EXPECT_EQ(d->row(0)->DBComboBox2->currentText(), "MAIOR");
        d->Q_Criterio->edit();
        // Changed in the dialog only. After the cancel the screen must still hold 90001, which
        // shows that the dialog edits a copy of the remembered criteria.
        d->Q_Criterio->fieldByName("VALOR1").setValue("1");
        d->Q_Criterio->post();
        d->B_Cancela->click();
    });
    // The screen is still open here, so this is no new start and the criteria must survive it. The
    // window has to be active for the key sent next to work as a shortcut.
    fwtest::showActive(&screen);
    screen.code->setFocus();
    QTest::keyClick(screen.code, Qt::Key_F, Qt::ControlModifier);  // through the menu
    EXPECT_EQ(screen.Q_Criterio_Filtro2->fieldByName("VALOR1").asString(), "90001");

    // 3. An invalid criterion keeps them too.
    {
        ui::MessageRecorder messages;
        fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) {
            d->Q_Criterio->edit();
            // CODIGO_PRODUTO is a number, so "x" is refused even though the user answers OK.
            d->Q_Criterio->fieldByName("VALOR1").setValue("x");
            d->Q_Criterio->post();
            d->B_OK->click();
        });
        screen.B_Filtro->click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, "Erro no Critério de Seleção!");
        ASSERT_EQ(screen.Q_Criterio_Filtro2->recordCount(), 1);
        EXPECT_EQ(screen.Q_Criterio_Filtro2->fieldByName("VALOR1").asString(), "90001");
    }

    // 4. Closed and shown again: no criteria.
    screen.B_Sair->click();
    EXPECT_FALSE(screen.isVisible());
    // Closing the screen closes the remembered buffer, so the next filter on the same screen
    // object starts from an empty list.
    EXPECT_FALSE(screen.Q_Criterio_Filtro2->isActive());
    fwtest::showActive(&screen);
    fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) {
        EXPECT_EQ(d->Q_Criterio->recordCount(), 0);
        d->B_Cancela->click();
    });
    screen.B_Filtro->click();
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
    EXPECT_TRUE(screen.findChildren<TF_FiltroGlobal2*>().isEmpty());  // released after each use
}

TEST_F(EntryGridTest, CopiaRegistrosCopiesByPosition)
{
    db::Query source, target;
    // The copy goes by field position, so both buffers need the same fields in the same order.
    // Using the same preparation for both guarantees that.
    TF_FiltroGlobal2::prepareCriteriaBuffer(source);
    TF_FiltroGlobal2::prepareCriteriaBuffer(target);
    source.open();
    // A quote and an empty text have to arrive unchanged; the empty one must still produce a
    // record.
    for (const char* v : {"a", "b'c", ""}) {
        source.append();
        source.fieldByName("CAMPO").setValue(QString::fromLatin1(v));
        source.fieldByName("VALOR2").setValue("2");
        source.post();
    }
    target.open();
    target.append();
    target.post();  // dropped by the copy
    TF_EntryGrid5::CopiaRegistros(target, source);
    EXPECT_EQ(fwtest::columnTexts(target, "CAMPO"), (QStringList{"a", "b'c", ""}));
    // A second field further along in the record shows that the fields in between, which were
    // never set, do not shift the values.
    EXPECT_EQ(fwtest::columnTexts(target, "VALOR2"), (QStringList{"2", "2", "2"}));
}

TEST_F(EntryGridTest, TitleSortOfAPlainGrid)
{
    ListScreen screen(kProducts);
    screen.show();
    screen.CliqueTitulo(screen.grid, screen.MainTable->fieldIndex("DESCRICAO"));
    // In order of description: Costela (90002), Picanha (90001), Sebo (90003).
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90002", "90001", "90003"}));
    // A click on another title through the grid: one order section naming that column.
    const int material = screen.MainTable->fieldIndex("CODIGO_MATERIAL");
    emit screen.grid->titleClicked(material, "CODIGO_MATERIAL");
    const QStringList sql = screen.MainTable->sql();
    // The marker is a comment line that does not begin with ORDER BY, so the pattern counts only
    // real order lines. A count of 2 would mean the sort on DESCRICAO had been left in.
    EXPECT_EQ(sql.filter(QRegularExpression("^ORDER BY ")).size(), 1);
    EXPECT_EQ(sql.mid(sql.size() - 2), (QStringList{kOrderByMarker, "ORDER BY \"CODIGO_MATERIAL\""}));
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90001", "90002", "90003"}));
    // Same title again: still ascending.
    emit screen.grid->titleClicked(material, "CODIGO_MATERIAL");
    // The order line of a plain grid has no direction word and does not toggle, so the whole
    // statement stays the same.
    EXPECT_EQ(screen.MainTable->sql(), sql);
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

TEST_F(EntryGridTest, TitleSortOfAGridViewTogglesFromTheShownState)
{
    ListScreen screen(kProducts, ListScreen::GridKind::View);
    screen.show();
    ui::GridColumn* name = screen.view->column(1);
    // Not sorted: ascending.
    name->setSortOrder(ui::SortOrder::None);
    screen.CliqueTituloCxGrid(screen.view, 1);
    EXPECT_EQ(screen.MainTable->sql().last(), "ORDER BY \"DESCRICAO\" ASC");
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90002", "90001", "90003"}));
    // Shown ascending: descending.
    name->setSortOrder(ui::SortOrder::Ascending);
    screen.CliqueTituloCxGrid(screen.view, 1);
    EXPECT_EQ(screen.MainTable->sql().last(), "ORDER BY \"DESCRICAO\" DESC");
    // The exact reverse of the ascending result: Sebo, Picanha, Costela.
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90003", "90001", "90002"}));
    // Shown descending: ascending again; the step never sets the state itself.
    name->setSortOrder(ui::SortOrder::Descending);
    screen.CliqueTituloCxGrid(screen.view, 1);
    EXPECT_EQ(screen.MainTable->sql().last(), "ORDER BY \"DESCRICAO\" ASC");
    // Three sorts have run by now, and each must have replaced the line of the one before.
    EXPECT_EQ(screen.MainTable->sql().filter(QRegularExpression("^ORDER BY ")).size(), 1);
    // A header click goes the same way.
    emit screen.view->headerClicked(0);
    // The state of column 0 was never set in this test, so only the column is checked and the
    // direction is left open.
    EXPECT_TRUE(screen.MainTable->sql().last().startsWith("ORDER BY \"CODIGO_PRODUTO\" "));
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

// Clicks on one title of a load-on-demand view alternate the server's order.
TEST_F(EntryGridTest, TitleClicksOnALoadOnDemandViewToggleTheDirection)
{
    ListScreen screen(kProducts, ListScreen::GridKind::View);
    screen.show();
    ASSERT_EQ(screen.view->dataMode(), ui::DataMode::LoadOnDemand);
    QHeaderView* header = screen.view->horizontalHeader();
    // Clicks 8 pixels inside section 1, which is DESCRICAO, clear of the section border where a
    // header starts a resize instead. The order section is the last one, so the last line of the
    // statement shows the result.
    const auto click = [&] {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 8, header->height() / 2));
        return screen.MainTable->sql().last();
    };
    EXPECT_EQ(click(), "ORDER BY \"DESCRICAO\" ASC");
    // No state is set by hand here, unlike in the test above. The second click gives DESC only if
    // the header showed the ascending state after the first.
    EXPECT_EQ(click(), "ORDER BY \"DESCRICAO\" DESC");
    EXPECT_EQ(fwtest::columnTexts(*screen.MainTable, "CODIGO_PRODUTO"), (QStringList{"90003", "90001", "90002"}));
    EXPECT_EQ(click(), "ORDER BY \"DESCRICAO\" ASC");
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

TEST_F(EntryGridTest, PrintListsTheFirstGridSetWithTheTranslatedTitle)
{
    PrinterSpy printer;
    {
        ui::MessageRecorder messages;
        ListScreen bare(kProducts, ListScreen::GridKind::None);
        bare.show();
        bare.B_Print->click();
        // With neither grid set, Print does nothing and shows no message either.
        EXPECT_TRUE(printer.requests.empty());
        EXPECT_EQ(messages.count(), 0);
    }
    ListScreen screen(kProducts, ListScreen::GridKind::View);
    screen.show();
    screen.B_Print->click();
    ASSERT_EQ(printer.requests.size(), 1u);
    EXPECT_EQ(printer.requests[0].kind, TF_EntryGrid5::ListingRequest::Kind::TableView);
    EXPECT_EQ(printer.requests[0].view, screen.view);
    EXPECT_EQ(printer.requests[0].title, "Listagem Produtos");
    ui::LangDispatcher languages;
    ui::LangDispatcher::setCurrent(&languages);
    // The screen existed before this dispatcher did, so it is attached explicitly. Only the first
    // word of the title follows the language; the window title is used as it stands.
    screen.siLang_F_EntryGrid5->setDispatcher(&languages);
    languages.setActiveLanguage(ui::LangDispatcher::English);
    screen.B_Print->click();
    EXPECT_EQ(printer.requests.back().title, "Report Produtos");
    languages.setActiveLanguage(ui::LangDispatcher::Spanish);
    screen.B_Print->click();
    EXPECT_EQ(printer.requests.back().title, "Listado Produtos");
    ui::LangDispatcher::setCurrent(nullptr);

    // No printer installed: nothing happens.
    TF_EntryGrid5::setListingPrinter({});
    ui::MessageRecorder messages;
    screen.B_Print->click();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

TEST_F(EntryGridTest, EnterRuleOnlyWithKeyPreview)
{
    ListScreen screen(kProducts);
    fwtest::showActive(&screen);
    screen.code->setFocus();
    QTest::keyClick(screen.code, Qt::Key_Return);
    EXPECT_TRUE(screen.code->hasFocus());  // key preview off in the base

    screen.setKeyPreview(true);
    QTest::keyClick(screen.code, Qt::Key_Return);
    EXPECT_TRUE(screen.grid->hasFocus());
    const int columns = screen.grid->columnCount();
    // From the last column Enter wraps round to column 0 and stays in the grid, rather than moving
    // on to the name edit.
    screen.grid->setSelectedColumn(columns - 1);
    QTest::keyClick(screen.grid, Qt::Key_Return);
    EXPECT_EQ(screen.grid->selectedColumn(), 0);
    EXPECT_TRUE(screen.grid->hasFocus());
    // Esc does nothing; Alt+F4 closes through B_Sair.
    QTest::keyClick(screen.grid, Qt::Key_Escape);
    EXPECT_TRUE(screen.isVisible());
    // The key is the shortcut of Sair1, so this checks the whole way from menu item to closed
    // screen.
    QTest::keyClick(screen.grid, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(screen.isVisible());
}

TEST_F(EntryGridTest, LocalizaCommitsThePendingEdit)
{
    ListScreen screen(kProducts);
    fwtest::showActive(&screen);
    screen.code->setFocus();
    QTest::keyClicks(screen.code, "12");
    int finished = 0;
    // Connected after the typing, so that only what happens from the Localiza click onwards is
    // counted.
    QObject::connect(screen.code, &QLineEdit::editingFinished, [&] { ++finished; });
    // click() from code does not move the focus by itself. The finished edit and the lost focus
    // must therefore come from the Localiza step.
    screen.B_Localiza->click();
    EXPECT_EQ(screen.localiza, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(screen.code->hasFocus());
}

TEST_F(EntryGridTest, ScreenshotOnDemoData)
{
    ListScreen screen({"SELECT * FROM (SELECT p.codigo_produto, p.descricao, m.codigo_unidade_medida, m.preco_referencia",
                       "  FROM talvo_ven.produto p JOIN talvo_mat.material m ON m.codigo_material = p.codigo_material) v",
                       kWhereMarker, kOrderByMarker, "ORDER BY descricao"},
                      ListScreen::GridKind::None);
    // This view is not assigned to cxGridTV and its titles are not bound, so it serves for the
    // picture only and neither Print nor the title sort knows it.
    auto* view = new ui::GridView(screen.clientArea());
    view->setQuery(screen.MainTable);
    view->addColumn("CODIGO_PRODUTO", "Produto", 70);
    view->addColumn("DESCRICAO", "Nome", 260);
    view->addColumn("CODIGO_UNIDADE_MEDIDA", "Und.", 50);
    view->addColumn("PRECO_REFERENCIA", "Preço Ref.", 90);
    screen.clientArea()->layout()->addWidget(view);
    screen.setWindowTitle("Produtos");
    screen.resize(619, 323);
    fwtest::showActive(&screen);
    // Without this check a failed opening would still produce a picture, of an empty grid.
    ASSERT_TRUE(screen.MainTable->isActive());
    fwtest::screenshot(&screen, "entry_grid");
}

}  // namespace
