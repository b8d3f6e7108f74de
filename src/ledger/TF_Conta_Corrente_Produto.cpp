/*
 * Builds and runs the stock ledger window: a selection panel for product, warehouse and period, a
 * grid bound to MainTable, two toolbars and a hidden wait panel. The constructor creates the
 * widgets first and then hangs its hooks and signal handlers on MainTable. Each batch of fetched
 * rows goes to m_saldos, whose filled signal repaints the grid, while a row change or the closing
 * of the data set refreshes GroupBox1. Insert, change and delete commands answer with a refusal.
 * While m_loading is set, the window declines to close. The destructor cuts the hooks and signals
 * before the base class shuts MainTable.
 */
#include "ledger/TF_Conta_Corrente_Produto.h"

#include "data/ExportaGridExcel.h"
#include "data/U_TALVO.h"
#include "db/Database.h"
#include "framework/KeyPreview.h"
#include "framework/ToolBand.h"
#include "ledger/BalanceBlock.h"
#include "ledger/CodeEdit.h"
#include "ledger/LedgerStatements.h"
#include "ledger/LedgerDemo.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/PesoUnidade.h"
#include "ledger/SaldoCorrente.h"
#include "ledger/TF_AtualizaEstoque.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kLedgerTitle = QStringLiteral("Conta Corrente Produto");

// The caption of the refusals of manual entries.
QString avisoTitle()
{
    return ui::languageText(".:: Aviso ::.", ".:: Aviso ::.", ".:: Notice ::.");
}

// One entry of the column table. Captions are UTF-8 and read with fromUtf8; field is plain ASCII
// and names the data set's field. With a null caption buildGrid shows the field name and binds no
// translations, so spanish and english are not read either.
struct GridColumnDef {
    const char* caption;  // null: the field name
    const char* spanish;
    const char* english;
    const char* field;
    int width;            // 0: the view's default
    bool editable;
};

// Entries are added to the grid in this order, and the hidden CODIGO_MATERIAL column follows them.
// The fields buildGrid looks up by name, such as QUANTIDADE, QUANTIDADE2 and PESO_UNIDADE, must
// stay in the table, because the cell styler calls index() on the columns found.
const GridColumnDef kGridColumns[] = {
    {"ID Conta Corrente", "ID Cta. Corriente", "Ledger ID", "SEQUENCIAL_MATERIAL", 114, true},
    {"Produto", "Producto", "Product", "CODIGO_PRODUTO", 76, false},
    {"Nome", "Nombre", "Name", "DESCRICAO_MATERIAL", 233, false},
    {"Data Saldo", "Fecha Saldo", "Balance Date", "DATA_SALDO", 91, false},
    {"Op.", "Op.", "Op.", "OPERACAO", 45, false},
    {"Esp.", "Esp.", "Kind", "ESPECIE", 50, false},
    {"Documento", "Documento", "Document", "DOCUMENTO", 118, false},
    {"Almox.", "Almacén", "Whse.", "CODIGO_ALMOXARIFADO", 77, false},
    {"Quantidade", "Cantidad", "Quantity", "QUANTIDADE", 89, false},
    {"Und. Medida", "Unid. Medida", "Meas. Unit", "CODIGO_UNIDADE_DIGITADA", 89, false},
    {"Unidade", "Unidad", "Units", "QUANTIDADE2", 73, false},
    {"Valor Unitário", "Valor Unitario", "Unit Value", "VALOR_UNITARIO", 102, false},
    {"Valor Total", "Valor Total", "Total Value", "VALOR_TOTAL", 101, false},
    {nullptr, nullptr, nullptr, "CMP", 0, false},
    {"Tipo Movimentação", "Tipo Movimiento", "Movement Type", "DESCRICAO_TIPO_MOVIMENTACAO", 136, false},
    {"Data Movimentação", "Fecha Movimiento", "Movement Date", "DATA_DIGITACAO", 139, true},
    {"Usuário", "Usuario", "User", "USUARIO", 116, false},
    {"Terminal", "Terminal", "Terminal", "NOME_TERMINAL", 94, true},
    {"Código Obj Custo", "Código Obj Costo", "Cost Object Code", "CODIGO_OBJETO_CUSTO", 109, true},
    {"Objeto de Custo", "Objeto de Costo", "Cost Object", "DESCRICAO_OBJETO_CUSTO", 129, false},
    {"Histórico", "Histórico", "History", "DESC_HISTORICO", 143, false},
    {"Saldo Unidade", "Saldo Unidad", "Balance Units", "SALDO_UNIDADE", 104, false},
    {"Saldo Quantidade", "Saldo Cantidad", "Balance Quantity", "SALDO_QUANTIDADE", 122, false},
    {"Peso/Unidade", "Peso/Unidad", "Weight/Unit", "PESO_UNIDADE", 96, false},
    {"Desvio Peso (%)", "Desvío Peso (%)", "Weight Deviation (%)", "DESVIO_PESO", 104, false},
};

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
// Shared by the QUANTIDADE cells and the wait panel, so a change shows in both.
const QColor kLightGrey(229, 229, 229);
const QColor kAmber(255, 200, 60);

// True when the value converts to a number equal to 1: "1" and 1.0 pass, while 2, "abc", null and
// an invalid value give false. A setting that comes back null or invalid therefore counts as
// switched off.
bool equalsOne(const QVariant& v)
{
    bool ok = false;
    const double number = v.isValid() && !v.isNull() ? v.toDouble(&ok) : 0.0;
    return ok && number == 1.0;
}

QString codeText(const CodeEdit* edit)
{
    // The cast to a whole number drops any fraction and keeps all digits. QString::number on a
    // double prints six significant digits, so 1234567 would turn into 1.23457e+06 and match no
    // code in the lookup.
    return QString::number(static_cast<qint64>(edit->value()));
}

QToolButton* smallButton(const char* name, framework::ToolPicture picture, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(framework::toolPicture(picture, 14));
    // A click leaves the keyboard focus where it is, and the button stays out of the Tab chain, so
    // Tab and Enter move between the entry boxes without stopping here.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(21, 21);
    return button;
}

}  // namespace

TF_Conta_Corrente_Produto::TF_Conta_Corrente_Produto(TF_PesquisaGlobal5* productLookup,
                                                     TF_PesquisaGlobal5Report* warehouseLookup, QWidget* parent)
    : TF_EntryGrid5(parent)
    , Q_PreparaDados(new db::Query(this))
    , m_productLookup(productLookup)
    , m_warehouseLookup(warehouseLookup)
{
    setObjectName(QStringLiteral("F_Conta_Corrente_Produto"));
    siLang_F_EntryGrid5->bind(this, "windowTitle", kLedgerTitle, QStringLiteral("Cuenta Corriente Producto"),
                              QStringLiteral("Product Ledger"));

    // The order matters: buildToolBars connects to the grid and its model, so buildGrid has to run
    // before it. The layout below needs Panel1, the grid and ToolBar2 to exist.
    buildSelectionPanel();
    buildGrid();
    buildToolBars();
    buildWaitPanel();

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(cxGrid1DBTVMainTable, 1);
    layout->addWidget(ToolBar2);

    Q_PreparaDados->setObjectName(QStringLiteral("Q_PreparaDados"));
    Q_PreparaDados->setDatabaseName(QStringLiteral("Data_Base"));
    Q_PreparaDados->setSql(ledger::prepareSql());

    MainTable->setSql(ledger::ledgerSql());
    // The ledger is ordered by its entry number: its first rows reach the screen before the
    // server has read the rest, and nothing stays open on the host's session while the user
    // decides (a WITH HOLD cursor would compute a million rows at open and keep a copy of them).
    MainTable->setReadAgain(true);
    // Later batches continue after the last entry number held, in this window's own load.
    MainTable->setReadKey(QStringLiteral("SEQUENCIAL_MATERIAL"));
    MainTable->afterInsert = [this](db::Query&) { MainTableAfterInsert(); };
    MainTable->beforePost = [this](db::Query&) { MainTableBeforePost(); };
    MainTable->afterScroll = [this](db::Query&) {
        MainTableAfterScroll();
        GroupBox1->refresh(*MainTable);
    };
    // GroupBox1 is created in buildSelectionPanel, before there is a grid, so the grid is handed
    // over here, once both exist.
    GroupBox1->pesoMedio()->setGrid(cxGrid1DBTVMainTable);
    // When the data set closes, the weight figures, the balance block, the grid's empty text and
    // the row count are all reset together, so nothing from the previous load stays on the screen.
    ui::connect(MainTable, &db::Query::closed, this, [this] {
        GroupBox1->pesoMedio()->limpa();
        GroupBox1->refresh(*MainTable);
        cxGrid1DBTVMainTable->setEmptyText(QString());
        atualizaContagem();
    });
    ui::connect(cxGrid1DBTVMainTable, &ui::GridView::headerClicked, this, [this](int column) { OrdenaPeloTitulo(column); });
    setUpdateStatements(ledger::updateSql());

    m_saldos = new ledger::SaldosCorrentes(MainTable, this);
    // A callback rather than a stored flag: the state of the criterion query is read at the moment
    // of asking, so a criterion set or removed later counts without any call here. It answers true
    // when that query is active and not empty.
    m_saldos->narrowed = [this] { return Q_Criterio_Filtro2->isActive() && !Q_Criterio_Filtro2->isEmpty(); };
    // A criterion on a balance is the database's: it finds the balances of the whole load.
    for (const QString& field : ledger::computedColumns())
        CamposCalculados.insert(field, ledger::computedCriterionSql());
    // The balances are handled batch by batch: preenche receives the first and last row of what
    // has just been fetched. The update() call after filled merely schedules a paint, so several
    // fills in quick succession can end in a single repaint.
    ui::connect(MainTable, &db::Query::rowsFetched, this, [this](int first, int last) { m_saldos->preenche(first, last); });
    ui::connect(m_saldos, &ledger::SaldosCorrentes::filled, this,
                [this] { cxGrid1DBTVMainTable->viewport()->update(); });

    // Movements are neither typed, edited nor deleted here (the commands answer with a refusal).
    for (framework::SpeedButton* b : {B_Novo, B_Altera, B_Exclui}) {
        b->hide();
        // Disabling matters as well as hiding: MainTableAfterScroll copies the enabled state of
        // B_Exclui to Exclui1 on each row change, so an enabled button would bring the delete menu
        // item back to life.
        b->setEnabled(false);
    }
    B_Print->hide();
    Altera1->setEnabled(false);
    Exclui1->setEnabled(false);

    cxGridTV = cxGrid1DBTVMainTable;
    setKeyPreview(true);
}

TF_Conta_Corrente_Produto::~TF_Conta_Corrente_Produto()
{
    // The frame closes MainTable when it is destroyed; this part of the screen is gone by then.
    MainTable->afterInsert = nullptr;
    MainTable->beforePost = nullptr;
    MainTable->afterScroll = nullptr;
    // Qt drops connections to this object by itself only in the QObject destructor, which runs
    // after the base class's. A closed signal sent in between would still reach the lambda that
    // uses GroupBox1 and the row count, so the connections are cut here. The hooks above are plain
    // function objects that Qt does not manage, hence their resetting by hand.
    QObject::disconnect(MainTable, nullptr, this, nullptr);
    QObject::disconnect(cxGrid1DBTVMainTable->model(), nullptr, this, nullptr);
    QObject::disconnect(cxGrid1DBTVMainTable, nullptr, this, nullptr);
}

// --- construction ---

void TF_Conta_Corrente_Produto::buildSelectionPanel()
{
    Panel1 = new QWidget(clientArea());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(102);  // the block's weight line under it
    // Watched for resizes: eventFilter calls GroupBox1->place() each time, because the block is
    // positioned by hand and not by a layout.
    Panel1->installEventFilter(this);

    // Makes the label of one selection row. The offset of 3 centres a 16-pixel label against a
    // 21-pixel box: for the row at 8 the label runs from 11 to 27 and the box from 8 to 29. The
    // rows start at 8, 33 and 58.
    auto caption = [this](const char* name, const QString& text, int top) {
        auto* label = new QLabel(text, Panel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(8, top + 3, 80, 16);
        return label;
    };
    Label1 = caption("Label1", QStringLiteral("Pr&oduto"), 8);
    Label3 = caption("Label3", QStringLiteral("A&lmoxarifado"), 33);
    Label4 = caption("Label4", QStringLiteral("Período"), 58);
    siLang_F_EntryGrid5->bind(Label1, "text", QStringLiteral("Pr&oduto"), QStringLiteral("Pr&oducto"),
                              QStringLiteral("Pr&oduct"));
    siLang_F_EntryGrid5->bind(Label3, "text", QStringLiteral("A&lmoxarifado"), QStringLiteral("A&lmacén"),
                              QStringLiteral("Wareho&use"));
    siLang_F_EntryGrid5->bind(Label4, "text", QStringLiteral("Período"), QStringLiteral("Período"),
                              QStringLiteral("Period"));

    Edit1 = new CodeEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(90, 8, 59, 21);
    // The buddy makes the label's mnemonic move the focus to the box, Alt+O in the case of the
    // product. The letter is marked with & in the bound texts and can differ by language, as in
    // "A&lmoxarifado" and "Wareho&use".
    Label1->setBuddy(Edit1);
    SpeedButton1 = smallButton("SpeedButton1", framework::ToolPicture::Search, Panel1);
    SpeedButton1->move(151, 8);
    Label2 = ledger::boldLabel(QStringLiteral("< Nenhum >"), kNavy, Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(176, 11, 460, 16);

    EdAlmoxarifado = new CodeEdit(Panel1);
    EdAlmoxarifado->setObjectName(QStringLiteral("EdAlmoxarifado"));
    EdAlmoxarifado->setGeometry(90, 33, 59, 21);
    Label3->setBuddy(EdAlmoxarifado);
    b_almoxarifado = smallButton("b_almoxarifado", framework::ToolPicture::Search, Panel1);
    b_almoxarifado->move(151, 33);
    lbAlmoxarifado = ledger::boldLabel(QStringLiteral("< Todos >"), kNavy, Panel1);
    lbAlmoxarifado->setObjectName(QStringLiteral("lbAlmoxarifado"));
    lbAlmoxarifado->setGeometry(176, 36, 278, 16);

    DateEdit1 = new MaskedDateEdit(Panel1);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setGeometry(90, 58, 121, 21);
    Label4->setBuddy(DateEdit1);
    DateEdit2 = new MaskedDateEdit(Panel1);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DateEdit2->setGeometry(215, 58, 121, 21);
    b_executa = smallButton("b_executa", framework::ToolPicture::Ok, Panel1);
    b_executa->move(340, 58);
    siLang_F_EntryGrid5->bind(b_executa, "toolTip", QStringLiteral("Carregar (F9)"), QStringLiteral("Cargar (F9)"),
                              QStringLiteral("Load (F9)"));

    // Enter follows this same chain, since FormKeyPress moves on with focusNextChild: product,
    // warehouse, first date, last date.
    setTabOrder(Edit1, EdAlmoxarifado);
    setTabOrder(EdAlmoxarifado, DateEdit1);
    setTabOrder(DateEdit1, DateEdit2);

    GroupBox1 = new ledger::BalanceBlock(Panel1, MainTable);
    GroupBox1->hide();
    GroupBox1->place();

    // These two filters bring F3 to eventFilter, which opens the lookup that belongs to the box.
    Edit1->installEventFilter(this);
    EdAlmoxarifado->installEventFilter(this);
    ui::connect(Edit1, &CodeEdit::exited, this, [this] { Edit1Exit(); });
    ui::connect(EdAlmoxarifado, &CodeEdit::exited, this, [this] { EdAlmoxarifadoExit(); });
    ui::connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    ui::connect(b_almoxarifado, &QToolButton::clicked, this, [this] { b_almoxarifadoClick(); });
    ui::connect(b_executa, &QToolButton::clicked, this, [this] { b_executaClick(); });
}

// Creates the columns from kGridColumns, keeps the ones the cell styler needs, adds the footer
// sums and installs the styler. Each column's object name is the grid's name followed by the
// field, for example cxGrid1DBTVMainTableVALOR_TOTAL.
void TF_Conta_Corrente_Produto::buildGrid()
{
    cxGrid1DBTVMainTable = new ui::GridView(clientArea());
    ui::GridView* view = cxGrid1DBTVMainTable;
    view->setObjectName(QStringLiteral("cxGrid1DBTVMainTable"));
    view->setQuery(MainTable);
    for (const GridColumnDef& def : kGridColumns) {
        const QString field = QString::fromLatin1(def.field);
        ui::GridColumn* column =
            view->addColumn(field, def.caption ? QString::fromUtf8(def.caption) : field, def.width);
        column->setObjectName(QStringLiteral("cxGrid1DBTVMainTable") + field);
        column->setEditable(def.editable);
        column->setHeaderAlignment(Qt::AlignCenter);
        if (def.caption)
            siLang_F_EntryGrid5->bind(column, "caption", QString::fromUtf8(def.caption), QString::fromUtf8(def.spanish),
                                      QString::fromUtf8(def.english));
    }
    ui::GridColumn* material = view->addColumn(QStringLiteral("CODIGO_MATERIAL"));
    material->setObjectName(QStringLiteral("cxGrid1DBTVMainTableCODIGO_MATERIAL"));
    material->setVisible(false);

    // Looked up once and kept, because the styler below runs for each painted cell and would
    // otherwise search by field name every time.
    m_quantidade = view->columnByField(QStringLiteral("QUANTIDADE"));
    m_undMedida = view->columnByField(QStringLiteral("CODIGO_UNIDADE_DIGITADA"));
    m_unidade = view->columnByField(QStringLiteral("QUANTIDADE2"));
    m_saldoUn = view->columnByField(ledger::SaldosCorrentes::campoUnidade());
    m_saldoKg = view->columnByField(ledger::SaldosCorrentes::campoQuantidade());
    m_pesoUnidade = view->columnByField(QStringLiteral("PESO_UNIDADE"));
    // Tooltip events of a scroll area arrive at its viewport and not at the view itself, so the
    // filter has to sit there for the weight tooltip to work.
    view->viewport()->installEventFilter(this);

    view->addFooterItem(view->columnIndex(QStringLiteral("VALOR_TOTAL")), ui::SummaryKind::Sum,
                        QStringLiteral("VALOR_TOTAL"), QStringLiteral("#,##0.00"));
    view->addFooterItem(view->columnIndex(QStringLiteral("QUANTIDADE")), ui::SummaryKind::Sum,
                        QStringLiteral("QUANTIDADE"), QStringLiteral("#,##0.000"));
    view->addFooterItem(view->columnIndex(QStringLiteral("QUANTIDADE2")), ui::SummaryKind::Sum,
                        QStringLiteral("QUANTIDADE2"), QStringLiteral("#,##0"));
    view->setDataMode(ui::DataMode::LoadOnDemand);

    // cxGrid1DBTVMainTableCustomDrawCell: exits red, everything else blue, in every column.
    view->setCellStyler([this](const ui::CellInfo& cell, ui::CellStyle& style) {
        ui::GridView* v = cxGrid1DBTVMainTable;
        // The grey and tooltip-coloured backgrounds are skipped on selected cells, so the
        // selection stays visible. The rules after this block apply to selected cells too: an
        // out-of-tolerance weight turns amber even in the selected row.
        if (!cell.selected) {
            if (cell.column == m_quantidade->index()) {
                style.bold = true;
                style.background = kLightGrey;
            } else if (cell.column == m_undMedida->index() || cell.column == m_unidade->index()) {
                style.background = QApplication::palette().color(QPalette::ToolTipBase);
            }
        }
        // Sets the text colour of every cell from the row's OPERACAO, so rules that change the
        // colour must come after it. An entry row with a balance of -2 is blue throughout, except
        // for that balance cell, which the last rule turns red and bold.
        style.text = v->displayText(cell.viewRow, QStringLiteral("OPERACAO")) == QLatin1String("S") ? kRed : kBlue;
        // A weight per piece out of the tolerance: marked, the figures in its tooltip.
        if (cell.column == m_pesoUnidade->index() && GroupBox1->pesoMedio()->marcada(cell.viewRow)) {
            style.background = kAmber;
            style.bold = true;
        }
        // A balance below zero as the block shows "Saldo Atual".
        if ((cell.column == m_saldoUn->index() || cell.column == m_saldoKg->index())
            && v->value(cell.viewRow, cell.column).toDouble() < 0) {
            // An empty balance converts to 0 and is not marked; the test is strictly below zero.
            style.text = kRed;
            style.bold = true;
        }
    });
}

// Builds the panel with its text and progress bar and leaves it hidden. Its parent is the window
// and no layout manages it, so it lies over the other widgets at a fixed place instead of pushing
// them aside.
void TF_Conta_Corrente_Produto::buildWaitPanel()
{
    pnlAguarde = new QFrame(this);
    pnlAguarde->setObjectName(QStringLiteral("pnlAguarde"));
    pnlAguarde->setFrameShape(QFrame::NoFrame);
    // Without this a child widget does not paint its Window colour, and the grid underneath would
    // show through the panel.
    pnlAguarde->setAutoFillBackground(true);
    QPalette palette = pnlAguarde->palette();
    palette.setColor(QPalette::Window, kLightGrey);
    pnlAguarde->setPalette(palette);
    pnlAguarde->setGeometry(314, 262, 736, 242);

    lblAguarde = new QLabel(pnlAguarde);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont font = framework::screenFont(8);
    // The pixel size replaces the point size that screenFont was asked for; the other properties
    // of that font remain.
    font.setPixelSize(32);
    lblAguarde->setFont(font);
    QPalette grey = lblAguarde->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    lblAguarde->setPalette(grey);
    lblAguarde->setAlignment(Qt::AlignCenter);
    lblAguarde->setGeometry(0, 70, 736, 60);

    ProgressBar1 = new QProgressBar(pnlAguarde);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(25, 200, 685, 17);
    ProgressBar1->setTextVisible(false);
    pnlAguarde->hide();
}

void TF_Conta_Corrente_Produto::buildToolBars()
{
    // The separator belongs to the cost button: FormShow shows or hides both by the same setting,
    // so no separator is left standing alone.
    ToolButton1 = ToolBar1->addSeparator(QStringLiteral("ToolButton1"), 8, true);
    B_VlrCusto = ToolBar1->addButton(QStringLiteral("B_VlrCusto"), QStringLiteral("&Ajustar Valor de Custo"), 143,
                                     framework::ToolPicture::Cost);
    B_VlrCusto->setShowHint(false);
    siLang_F_EntryGrid5->bind(B_VlrCusto, "text", QStringLiteral("&Ajustar Valor de Custo"),
                              QStringLiteral("&Ajustar Valor de Costo"), QStringLiteral("&Adjust Cost Value"));
    B_Grafico = ToolBar1->addButton(QStringLiteral("B_Grafico"), QStringLiteral("&Gráfico"), 65,
                                    framework::ToolPicture::Chart);
    // Beside the frame's own commands rather than after the cost adjustment.
    ToolBar1->layout()->removeWidget(B_Grafico);
    // addButton has already placed the button at the end of the bar, which is why it is taken out
    // of the layout first and then inserted at B_Print.
    ToolBar1->insertItem(B_Print, B_Grafico);
    Grafico1 = new QAction(QStringLiteral("&Gráfico"), this);
    Grafico1->setObjectName(QStringLiteral("Grafico1"));
    Grafico1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Grafico1->setShortcutContext(Qt::WindowShortcut);
    // The action sits in no menu here, and a shortcut works only for an action attached to a
    // widget. Without this line Ctrl+G would do nothing; the same holds for Ctrl+K below.
    addAction(Grafico1);
    // The button and the action have different classes; the casts give the list a single type, so
    // one loop can bind the same three texts to both and they change language together.
    for (QObject* target : {static_cast<QObject*>(B_Grafico), static_cast<QObject*>(Grafico1)})
        siLang_F_EntryGrid5->bind(target, "text", QStringLiteral("&Gráfico"), QStringLiteral("&Gráfico"),
                                  QStringLiteral("&Chart"));

    // "Conferir Saldos" (also Ctrl+K): the loaded ledger against the stock table's balances.
    auto* conferir = ToolBar1->addButton(QStringLiteral("B_ConferirSaldos"), QStringLiteral("Conferir Saldos"), 110,
                                         framework::ToolPicture::Ok);
    auto* conferir1 = new QAction(QStringLiteral("Conferir Saldos"), this);
    conferir1->setObjectName(QStringLiteral("ConferirSaldos1"));
    conferir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    conferir1->setShortcutContext(Qt::WindowShortcut);
    addAction(conferir1);
    for (QObject* target : {static_cast<QObject*>(conferir), static_cast<QObject*>(conferir1)})
        siLang_F_EntryGrid5->bind(target, "text", QStringLiteral("Conferir Saldos"), QStringLiteral("Verificar Saldos"),
                                  QStringLiteral("Check Balances"));
    // Button and action are independent objects: a click does not trigger the action, so each
    // needs its own connection, and each use runs the check once.
    ui::connect(conferir, &QAbstractButton::clicked, this, [this] { ConferirSaldos(); });
    ui::connect(conferir1, &QAction::triggered, this, [this] { ConferirSaldos(); });

    ToolBar2 = new framework::ToolBar(clientArea());
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedHeight(36);
    ToolBar2->setButtonHeight(34);
    SpeedButton2 = ToolBar2->addButton(QStringLiteral("SpeedButton2"), QStringLiteral("A&tualiza Estoque"), 169);
    ToolButton2 = ToolBar2->addSeparator(QStringLiteral("ToolButton2"), 8, false);
    btnExportaExcel = ToolBar2->addButton(QStringLiteral("btnExportaExcel"), QString(), 28, framework::ToolPicture::Export);
    siLang_F_EntryGrid5->bind(SpeedButton2, "text", QStringLiteral("A&tualiza Estoque"),
                              QStringLiteral("Ac&tualiza Stock"), QStringLiteral("Upda&te Stock"));
    siLang_F_EntryGrid5->bind(btnExportaExcel, "hint", QStringLiteral("Exportar Dados para o Excel"),
                              QStringLiteral("Exportar Datos para Excel"), QStringLiteral("Export Data to Excel"));
    // A larger icon size alone would not do, since QIcon does not scale a pixmap up. The picture
    // is therefore also set again at 24 pixels.
    btnExportaExcel->setIconSize(QSize(24, 24));
    btnExportaExcel->setIcon(framework::toolPicture(framework::ToolPicture::Export, 24));
    // How many rows the grid holds, at the right end of the bar.
    lblRegistros = new QLabel(ToolBar2);
    lblRegistros->setObjectName(QStringLiteral("lblRegistros"));
    lblRegistros->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRegistros->setFont(framework::screenFont(8, true));
    lblRegistros->setContentsMargins(0, 0, 12, 0);
    ToolBar2->layout()->addWidget(lblRegistros);
    // The stretch gives the label all the width the buttons leave, and its right alignment then
    // puts the text at the end of the bar. The cast is needed because layout() returns the general
    // QLayout, which has no stretch factors.
    if (auto* line = qobject_cast<QBoxLayout*>(ToolBar2->layout()))
        line->setStretchFactor(lblRegistros, 1);
    // The count follows the model and not the load, because rows arrive in batches and a filter
    // changes what is shown without a new load. Any of these five signals makes atualizaContagem
    // work the text out afresh.
    const QAbstractItemModel* model = cxGrid1DBTVMainTable->model();
    ui::connect(model, &QAbstractItemModel::rowsInserted, this, [this] { atualizaContagem(); });
    ui::connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { atualizaContagem(); });
    ui::connect(model, &QAbstractItemModel::modelReset, this, [this] { atualizaContagem(); });
    ui::connect(model, &QAbstractItemModel::layoutChanged, this, [this] { atualizaContagem(); });
    ui::connect(cxGrid1DBTVMainTable, &ui::GridView::filterChanged, this, [this] { atualizaContagem(); });
    // A toolbar at the foot of the window, in the window's face colour.
    QPalette face = ToolBar2->palette();
    face.setColor(QPalette::Window, framework::faceColor());
    ToolBar2->setPalette(face);

    ui::connect(B_VlrCusto, &QAbstractButton::clicked, this, [this] { B_VlrCustoClick(); });
    ui::connect(B_Grafico, &QAbstractButton::clicked, this, [this] { B_GraficoClick(); });
    ui::connect(Grafico1, &QAction::triggered, this, [this] { B_GraficoClick(); });
    ui::connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
    ui::connect(btnExportaExcel, &QAbstractButton::clicked, this, [this] { btnExportaExcelClick(); });
}

// --- show, keys ---

void TF_Conta_Corrente_Produto::FormShow()
{
    TF_EntryGrid5::FormShow();

    // With automatic stock the recalculation is not offered: the export moves to the left.
    SpeedButton2->setVisible(!equalsOne(BuscaConfiguracao(QStringLiteral("estoque_automatico"))));
    // One setting decides on the cost adjustment; a null or non-numeric value hides it, as
    // equalsOne then gives false.
    const bool totvs = equalsOne(BuscaConfiguracao(QStringLiteral("INTEGRACAO_TOTVS")));
    ToolButton1->setVisible(totvs);
    B_VlrCusto->setVisible(totvs);

    GroupBox1->hide();
    // Asked once and used for both boxes, so they cannot differ even around midnight. Left
    // untouched, the period is this one day.
    const QDate today = DataHoraServidor().date();
    DateEdit1->setDate(today);
    DateEdit2->setDate(today);
    // The flag is added to the present state instead of replacing it, so other window states are
    // kept.
    setWindowState(windowState() | Qt::WindowMaximized);
}

bool TF_Conta_Corrente_Produto::FormKeyPress(QKeyEvent* event)
{
    // FormKeyDown: F9 loads from anywhere on the screen.
    if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
        b_executaClick();
        return true;
    }
    if (TF_EntryGrid5::FormKeyPress(event))
        return true;
    if (!framework::isEnterKey(event))
        return false;
    // Reached only when the base class has not used the key: Enter then acts like Tab. Returning
    // true consumes it, so it does not go on to the focused widget as well.
    focusNextChild();
    return true;
}

// Serves three separate cases: the weight tooltip over the grid, the resizing of Panel1 and F3 in
// the two code boxes. Other events go to the base class, except the remaining key presses in the
// code boxes, which go straight on to the box.
bool TF_Conta_Corrente_Produto::eventFilter(QObject* watched, QEvent* event)
{
    // m_pesoUnidade is tested before viewport() is called, because filters are installed before
    // buildGrid has run; once that column is set, the grid exists too.
    if (event->type() == QEvent::ToolTip && m_pesoUnidade && watched == cxGrid1DBTVMainTable->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The position in the event is relative to the viewport, which is what indexAt expects;
        // showText below needs the global one. Outside the weight column, or off the rows, the
        // text stays empty and a tooltip still showing is hidden.
        const QModelIndex index = cxGrid1DBTVMainTable->indexAt(help->pos());
        const QString tip = index.isValid() && index.column() == m_pesoUnidade->index()
                                ? ui::guard(this, QString(), [&] { return GroupBox1->pesoMedio()->dica(index.row()); })
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, cxGrid1DBTVMainTable->viewport());
        // Consumed even when there is no text, so the view does not put up a tooltip of its own.
        return true;
    }
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        GroupBox1->place();
        // False lets the panel handle its resize as usual; only the block's position is adjusted
        // in passing.
        return false;
    }
    if (event->type() != QEvent::KeyPress || (watched != Edit1 && watched != EdAlmoxarifado))
        return TF_EntryGrid5::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F3 || key->modifiers() != Qt::NoModifier)
        return false;
    // Edit1KeyDown, EdAlmoxarifadoKeyDown
    ui::guard(this, [&] {
        if (watched == Edit1)
            SpeedButton1Click();
        else
            b_almoxarifadoClick();
    });
    return true;
}

int TF_Conta_Corrente_Produto::screenWidth() const
{
    const QScreen* s = screen();
    // Full width of the screen, taskbar included, or 0 when the window has no screen.
    return s ? s->geometry().width() : 0;
}

// --- selection ---

bool TF_Conta_Corrente_Produto::hasProduct() const
{
    // Goes by the text in the box: empty and "0" both mean that no product is chosen.
    const QString text = Edit1->text();
    return !text.isEmpty() && text != QLatin1String("0");
}

void TF_Conta_Corrente_Produto::Edit1Exit()
{
    // Code 0 stands for all products and needs no lookup. For other codes the description is read
    // by CODIGO_PRODUTO, and a null result leaves the label empty. The text matters beyond the
    // screen: MainTableAfterInsert copies Label2 into DESCRICAO_PRODUTO.
    if (Edit1->value() == 0) {
        Label2->setText(QStringLiteral("< Todos >"));
        return;
    }
    Label2->setText(BuscaCampo(QStringLiteral("TALVO_VEN.PRODUTO"), QStringLiteral("DESCRICAO"),
                               QStringLiteral("CODIGO_PRODUTO"), QString(), codeText(Edit1))
                        .toString());
}

void TF_Conta_Corrente_Produto::EdAlmoxarifadoExit()
{
    // Unlike the product's, the warehouse's name stays when the code is cleared.
    if (EdAlmoxarifado->value() == 0)
        return;
    lbAlmoxarifado->setText(BuscaCampo(QStringLiteral("TALVO_MAT.ALMOXARIFADO"), QStringLiteral("NOME"),
                                       QStringLiteral("CODIGO_ALMOXARIFADO"), QString(), codeText(EdAlmoxarifado))
                                .toString());
}

void TF_Conta_Corrente_Produto::SpeedButton1Click()
{
    // Focus goes to the box first, so the user is back there after the lookup; without a lookup
    // window this is all the click does.
    Edit1->setFocus();
    if (!m_productLookup)
        return;
    const QVariant code = m_productLookup->Open(
        ledger::productLookupSql(),
        1, 2, 1, pgStyle::pgWordSearch, QString());
    // No choice made: the code and the name shown so far stay as they are.
    if (!code.isValid() || code.isNull())
        return;
    Edit1->setValue(code.toDouble());
    // The code was set by the program while the focus is still in the box, so the step that
    // normally runs on leaving it is called directly to bring the name up to date.
    Edit1Exit();
}

void TF_Conta_Corrente_Produto::b_almoxarifadoClick()
{
    EdAlmoxarifado->setFocus();
    if (!m_warehouseLookup)
        return;
    // A reference into the lookup window's own parameters, so the statement and result field are
    // written there and must be set before Open is called.
    TParametrosPesquisa& p = m_warehouseLookup->parametrosPesquisa;
    p.Sql = ledger::warehouseLookupSql();
    p.ResultField = 2;
    const std::unique_ptr<QStringList> chosen = m_warehouseLookup->Open();
    if (!chosen || chosen->isEmpty())
        return;
    bool ok = false;
    // The choice comes back as text, so it is trimmed and converted: "12 " becomes 12. Text that
    // is not a number leaves box and name unchanged.
    const double code = chosen->first().trimmed().toDouble(&ok);
    if (!ok)
        return;
    EdAlmoxarifado->setValue(code);
    EdAlmoxarifadoExit();
}

void TF_Conta_Corrente_Produto::done(int result)
{
    // Accepting, rejecting and Escape end in done, while the window's close button comes in
    // through closeEvent. Both need the m_loading test, or the window could go away in the middle
    // of a load.
    if (m_loading)
        return;
    TF_EntryGrid5::done(result);
}

void TF_Conta_Corrente_Produto::closeEvent(QCloseEvent* event)
{
    if (m_loading) {
        // Close events count as accepted unless told otherwise, so returning without ignore()
        // would still close the window.
        event->ignore();
        return;
    }
    TF_EntryGrid5::closeEvent(event);
}

// --- manual entries: refused; the data set's own steps ---

void TF_Conta_Corrente_Produto::B_NovoClick()
{
    // The button is hidden, yet the command still answers if it is called by another way. The base
    // class's step is not called, so no insertion starts; B_AlteraClick and B_ExcluiClick work
    // alike.
    ui::messageBox(ui::languageText("Não é possível inserir registros de movimentação de estoque.\r\n"
                                    "Caso precise, use o programa de \"Lançamento de produção para produtos manuais\".",
                                    "No es posible insertar registros de movimiento de stock.\r\n"
                                    "Si lo necesita, use el programa \"Lançamento de produção para produtos manuais\".",
                                    "Stock movement records cannot be inserted.\r\n"
                                    "If you need to, use the program \"Lançamento de produção para produtos manuais\"."),
                   avisoTitle(), ui::Icon::Warning, ui::Button::Ok);
}

void TF_Conta_Corrente_Produto::B_AlteraClick()
{
    ui::messageBox(ui::languageText("Não é possível alterar os registros de movimentação de estoque.\r\n"
                                    "Caso precise ajustar este movimento, utilize os processos disponíveis no módulo "
                                    "que gerou este lançamento.",
                                    "No es posible modificar los registros de movimiento de stock.\r\n"
                                    "Si necesita ajustar este movimiento, utilice los procesos disponibles en el módulo "
                                    "que generó este registro.",
                                    "Stock movement records cannot be changed.\r\n"
                                    "To adjust this movement, use the processes of the module that posted it."),
                   avisoTitle(), ui::Icon::Warning, ui::Button::Ok);
}

void TF_Conta_Corrente_Produto::B_ExcluiClick()
{
    ui::messageBox(ui::languageText("Não é possível excluir os registros de movimentação de estoque.\r\n"
                                    "Caso precise cancelar este movimento, efetue o processo inverso usado para gerar "
                                    "este lançamento.",
                                    "No es posible borrar los registros de movimiento de stock.\r\n"
                                    "Si necesita cancelar este movimiento, efectúe el proceso inverso al usado para "
                                    "generar este registro.",
                                    "Stock movement records cannot be deleted.\r\n"
                                    "To cancel this movement, run the reverse of the process that posted it."),
                   avisoTitle(), ui::Icon::Warning, ui::Button::Ok);
}

void TF_Conta_Corrente_Produto::MainTableAfterInsert()
{
    // Gives a new row its starting values: four zero amounts, species MAN and operation E, which
    // the grid paints blue because only S is red. The user and the current date are filled in as
    // well.
    for (const char* field : {"PESO1", "PESO2", "QUANTIDADE", "QUANTIDADE2"})
        MainTable->fieldByName(QString::fromLatin1(field)).setValue(0.0);
    MainTable->fieldByName(QStringLiteral("ESPECIE")).setValue(QStringLiteral("MAN"));
    MainTable->fieldByName(QStringLiteral("OPERACAO")).setValue(QStringLiteral("E"));
    MainTable->fieldByName(QStringLiteral("USUARIO")).setValue(UsuarioAtual());
    MainTable->fieldByName(QStringLiteral("DATA_SALDO")).setValue(DataHoraServidor());
    if (Edit1->value() != 0) {
        MainTable->fieldByName(QStringLiteral("CODIGO_PRODUTO")).setValue(Edit1->value());
        MainTable->fieldByName(QStringLiteral("DESCRICAO_PRODUTO")).setValue(Label2->text());
    }
}

void TF_Conta_Corrente_Produto::MainTableBeforePost()
{
    // Keeps the two quantities equal in each posted row: with QUANTIDADE at 12.5,
    // QUANTIDADE_DIGITADA becomes 12.5 too, whatever it held before.
    MainTable->fieldByName(QStringLiteral("QUANTIDADE_DIGITADA"))
        .setValue(MainTable->fieldByName(QStringLiteral("QUANTIDADE")).value());
}

void TF_Conta_Corrente_Produto::MainTableAfterScroll()
{
    // The delete item follows the delete button alone, so the user's no-delete right is not
    // read on every row change: its value would change nothing.
    Exclui1->setEnabled(B_Exclui->isEnabled());
}

// --- commands of the bottom toolbar ---

void TF_Conta_Corrente_Produto::btnExportaExcelClick()
{
    // With the data set closed or without rows the click does nothing and shows no message. The
    // active test comes first, so isEmpty is asked only of an open data set.
    if (MainTable->isActive() && !MainTable->isEmpty())
        ExportaGrid();
}

void TF_Conta_Corrente_Produto::SpeedButton2Click()
{
    AtualizaEstoque();
}

void TF_Conta_Corrente_Produto::B_VlrCustoClick()
{
    AjustaValorCusto();
}

void TF_Conta_Corrente_Produto::ExportaGrid()
{
    ExportaGridExcel(cxGrid1DBTVMainTable);
}

void TF_Conta_Corrente_Produto::AtualizaEstoque()
{
    // The ledger keeps the rows of its last load: the user loads again when wanted.
    const std::unique_ptr<TF_AtualizaEstoque> dialog = std::make_unique<TF_AtualizaEstoque>(this);
    // exec blocks until the dialog is closed, and its result is not used. The dialog has a parent
    // and a unique_ptr; the pointer deletes it at the end of this method, which also removes it
    // from the parent's children, so it is not deleted twice.
    dialog->exec();
}

// --- demo ---

bool TF_Conta_Corrente_Produto::runDemo(double warehouse, double product, QDate first, QDate last, bool answerYes,
                                        QString screenshotPath, QString summaryPath)
{
    // Passes this window and the arguments on unchanged; the steps of the demo are in
    // ledger::runDemo.
    return ledger::runDemo(*this, warehouse, product, first, last, answerYes, screenshotPath, summaryPath);
}
