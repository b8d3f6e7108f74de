/*
 * Pick list driven by parametrosPesquisa instead of arguments, with an optional active/inactive
 * filter and an optional multiple selection by marks kept in the local rows. Open runs the plain
 * statement to learn its columns, arranges the grid and search list around them, then enters exec.
 * FormShow starts the first search there, and each search rebuilds the statement before adding its
 * conditions. On acceptance collect turns the current or marked rows into a string list. The
 * parameters last for one call: Open resets them at its end, so they must be filled again before
 * the next one.
 */
#include "lookup/TF_PesquisaGlobal5Report.h"

#include "db/Query.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupStatements.h"
#include "lookup/LookupWidgets.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace {

constexpr int kDataColumns = 9;
// Grid positions follow the addColumn order in buildGrid: 0 is the mark column, 1 to kDataColumns
// hold data, and 10 is grdAtivo. Changing that order or kDataColumns means changing this number.
constexpr int kAtivoColumn = 10;
const QColor kSelectionBackground(10, 36, 106);

}  // namespace

struct TF_PesquisaGlobal5Report::Impl {
    TF_PesquisaGlobal5Report* q;
    lookup::ToolButtons buttons;
    lookup::SearchPanel panel;
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QFrame* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QFrame* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableView1 = nullptr;
    ui::GridColumn* grdColunSelecionado = nullptr;
    ui::GridColumn* grdAtivo = nullptr;
    db::Query* Query = nullptr;
    // Set while the show runs its search: an accept then waits for the modal loop.
    bool showing = false;

    explicit Impl(TF_PesquisaGlobal5Report* dialog) : q(dialog) {}

    const TParametrosPesquisa& params() const { return q->parametrosPesquisa; }
    bool multiSelect() const { return params().utilizaMultiplasSelecao; }
    // Asks for the panel's own setting, not isVisible, so the answer is already right before the
    // dialog is on screen. Open decides it, and the search condition as well as the red text
    // depend on it.
    bool activeFilterShown() const { return !pnlAtivo->isHidden(); }
    bool hasRows() const { return Query->isActive() && !Query->isEmpty(); }

    // Accepting inside the show would come before exec has its event loop running, so the call is
    // queued and delivered once events are processed. At other times it accepts at once.
    void B_OKClick()
    {
        if (showing) {
            QMetaObject::invokeMethod(q, [this] { ui::guard(q, [this] { q->accept(); }); },
                                      Qt::QueuedConnection);
            return;
        }
        q->accept();
    }

    QString activeCondition() const
    {
        return lookup::activeCondition(params().nomeCampoAtivo, chkAtivos->isChecked(), chkInativos->isChecked());
    }

    void B_LocalizaClick()
    {
        // With neither state ticked the search stops here, before the query is touched, so the
        // grid keeps its rows. FormShow ticks chkAtivos first and therefore does not end up here.
        if (activeFilterShown() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
            ui::messageDlg(ui::languageText("Informe uma das situações, \"Ativo\" ou \"Inativo\" !",
                                            "Informe una de las situaciones, \"Activo\" o \"Inactivo\" !",
                                            "Choose one of the states, \"Active\" or \"Inactive\" !"),
                           ui::DialogKind::Information, ui::Button::Ok);
            return;
        }
        // Starting again from the plain statement drops the conditions of the previous search;
        // otherwise they would pile up in the lines read back below.
        q->MontaConsulta();
        ui::WaitCursor wait;
        QStringList lines = Query->sql();
        lookup::placeCondition(lines, lookup::conditionOf(panel));
        // The dialog writes no ORDER BY, so this line still continues the WHERE clause.
        if (activeFilterShown())
            lines << activeCondition();
        Query->setSql(lines);
        Query->open();
        // One remaining row is accepted without a click, even in multiple selection, where collect
        // returns a lone row whether it is marked or not.
        if (lookup::countUpToTwo(*Query) == 1)
            B_OKClick();
    }

    // Sets the selection field of every row the grid shows (after its header filter), in the
    // grid's order: mark, clear, or invert (value < 0). Rows filtered out keep their marks.
    void markRows(int value)
    {
        if (!hasRows())
            return;
        const int selection = Query->fieldIndex(grdColunSelecionado->fieldName());
        // The mark column gets its field name in bindColumns, from the first result column.
        // Without such a field there is nowhere to store a mark.
        if (selection < 0)
            throw std::runtime_error("TF_PesquisaGlobal5Report: no SEL column to mark");
        // All rows are fetched first, so the marks also reach rows the user has not scrolled to
        // yet.
        Query->fetchAll();
        // Taken before the first mark: a grid sorted by the marks reorders as they change.
        std::vector<int> shown;
        shown.reserve(std::size_t(cxGrid1DBTableView1->rowCount()));
        for (int row = 0; row < cxGrid1DBTableView1->rowCount(); ++row)
            shown.push_back(cxGrid1DBTableView1->sourceRow(row));
        const int current = Query->recNo();
        for (const int row : shown) {
            // sourceRow counts from 0 and record numbers from 1, so source row 0 is record 1.
            Query->setRecNo(row + 1);
            db::Field sel = Query->field(selection);
            // For inversion a mark of 0 becomes 1 and any other number becomes 0; values 1 and 0
            // are written as they are.
            const double mark = value >= 0 ? value : (sel.asFloat() != 0 ? 0 : 1);
            Query->edit();
            sel.setValue(mark);
            Query->post();
        }
        // Marking moves the query's current record, so the user's position is put back.
        Query->setRecNo(current);
    }

    void cxGrid1DBTableView1DblClick()
    {
        if (!hasRows())
            return;
        if (multiSelect()) {
            const int selection = Query->fieldIndex(grdColunSelecionado->fieldName());
            // The current record is marked whatever it held before, so it joins the rows marked
            // earlier when collect gathers them.
            if (selection >= 0) {
                Query->edit();
                Query->field(selection).setValue(1.0);
                Query->post();
            }
        }
        buttons.ok->click();
    }

    void CustomDrawCell(const ui::CellInfo& cell, ui::CellStyle& style) const
    {
        // Selection colours win over the state colour, so a selected inactive row is white on the
        // selection background and not red.
        if (cell.selected) {
            style.text = Qt::white;
            style.background = kSelectionBackground;
            return;
        }
        // The state is read from the hidden grdAtivo column. With the filter on, any text other
        // than "1" there, an empty one included, draws the row in red; with it off all unselected
        // rows are black.
        const bool active = !activeFilterShown()
            || cxGrid1DBTableView1->displayText(cell.viewRow, kAtivoColumn) == QLatin1String("1");
        style.text = active ? QColor(Qt::black) : QColor(255, 0, 0);
    }

    // Grid columns by position from the result columns; returns the search-list size rule's n.
    void bindColumns(const QStringList& names);
    QStringList collect();
};

void TF_PesquisaGlobal5Report::Impl::bindColumns(const QStringList& names)
{
    const bool multi = multiSelect();
    // In multiple selection the first result column has to be the mark field, as it goes to grid
    // position 0. For columns SEL, NOME, CIDADE, NOME lands at position 1; in single choice
    // position 1 takes the first result column instead.
    const int offset = multi ? 0 : 1;
    for (int position = offset; position <= kDataColumns; ++position) {
        ui::GridColumn* column = cxGrid1DBTableView1->column(position);
        const int k = position - offset;
        // Positions beyond the result get an empty name, which clears what a previous statement
        // left there. Result columns beyond position 9 are not bound.
        const QString name = k < names.size() ? names.at(k) : QString();
        column->setFieldName(name);
        column->setCaption(name);
    }
    // The loop has just given the mark column its field name as caption, so it is blanked again.
    if (multi)
        grdColunSelecionado->setCaption(QString());
}

// Gathers the accepted values as text; an inactive query or a ResultField outside the columns
// gives an empty list. In multiple selection it moves the current record and leaves it where the
// walk ended.
QStringList TF_PesquisaGlobal5Report::Impl::collect()
{
    QStringList list;
    if (!Query->isActive())
        return list;
    const int resultField = params().ResultField.toInt();
    // ResultField does not count the mark column. A value of 2 reads index 2 in multiple
    // selection, the second column after the mark, and index 1 in single choice.
    const int index = multiSelect() ? resultField : resultField - 1;
    if (index < 0 || index >= Query->fieldCount())
        return list;
    // A null cannot become text: gathering stops at it.
    if (!multiSelect()) {
        if (!Query->isEmpty() && !Query->field(index).isNull())
            list << Query->field(index).asString();
        return list;
    }
    Query->fetchAll();
    // A single row counts as chosen without a mark, which is what lets a search with one hit
    // accept by itself.
    if (Query->recordCount() == 1) {
        Query->setRecNo(1);
        if (!Query->field(index).isNull())
            list << Query->field(index).asString();
        return list;
    }
    const int selection = Query->fieldIndex(grdColunSelecionado->fieldName());
    if (selection < 0)
        return list;
    // Rows come in record order, not in the grid's order. With marks 1, 0, 1 and values 7, 8, 9
    // the list is 7, 9; a null in the first row would end the walk with an empty list.
    for (int row = 1; row <= Query->recordCount(); ++row) {
        Query->setRecNo(row);
        if (Query->field(selection).asFloat() != 1)
            continue;
        if (Query->field(index).isNull())
            break;
        list << Query->field(index).asString();
    }
    return list;
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : LookupDialog(parent), d(std::make_unique<Impl>(this))
{
    Design design{QStringLiteral("F_PesquisaGlobal5Report"), 526, 380, true, QStringLiteral("&Localizar"),
                  QStringLiteral("Localizar1"), QStringLiteral("Localizar")};
    design.gridMenu = false;
    // construct creates the check boxes and mark buttons through the build overrides, so the
    // connections below have to follow it.
    construct(design);
    d->buttons = toolButtons();
    // clicked is not emitted by setChecked, so FormShow can reset both boxes without starting
    // extra searches.
    ui::connect(d->chkAtivos, &QCheckBox::clicked, this, [this] { d->B_LocalizaClick(); });
    ui::connect(d->chkInativos, &QCheckBox::clicked, this, [this] { d->B_LocalizaClick(); });
    ui::connect(d->b_SelecionarTodos, &QToolButton::clicked, this, [this] { d->markRows(1); });
    ui::connect(d->b_DesmarcarTodos, &QToolButton::clicked, this, [this] { d->markRows(0); });
    ui::connect(d->b_InverterSelecao, &QToolButton::clicked, this, [this] { d->markRows(-1); });
    InicializaParametros();
}

lookup::LookupDialog::SearchPart TF_PesquisaGlobal5Report::buildSearchPanel()
{
    d->panel = lookup::makeSearchPanel(this, lookup::operatorList(), true);

    d->pnlAtivo = new QFrame(d->panel.frame);
    d->pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto* ativoLayout = new QHBoxLayout(d->pnlAtivo);
    ativoLayout->setContentsMargins(0, 0, 0, 0);
    d->chkAtivos = new QCheckBox(d->pnlAtivo);
    lookup::bindText(d->chkAtivos, "text", QStringLiteral("Ativos"));
    d->chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    d->chkAtivos->setChecked(true);
    d->chkInativos = new QCheckBox(d->pnlAtivo);
    lookup::bindText(d->chkInativos, "text", QStringLiteral("Inativos"));
    d->chkInativos->setObjectName(QStringLiteral("chkInativos"));
    ativoLayout->addWidget(d->chkAtivos);
    ativoLayout->addWidget(d->chkInativos);
    ativoLayout->addStretch(1);
    // Row 1, across three columns, places the filter inside the search panel's grid; the unchecked
    // cast relies on makeSearchPanel using a QGridLayout.
    static_cast<QGridLayout*>(d->panel.frame->layout())->addWidget(d->pnlAtivo, 1, 0, 1, 3);
    return {d->panel.frame, d->panel.text, {d->panel.text}, d->panel.text};
}

QAbstractItemView* TF_PesquisaGlobal5Report::buildGrid(db::Query* query)
{
    d->Query = query;
    // Marks change only the local copy of the rows: the update object has no statements.
    d->Query->setCachedUpdates(true);
    d->Query->setUpdateSql(db::UpdateSql{});

    d->cxGrid1 = new QFrame(this);
    d->cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* gridLayout = new QVBoxLayout(d->cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    d->cxGrid1DBTableView1 = new ui::GridView(d->cxGrid1);
    d->cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    gridLayout->addWidget(d->cxGrid1DBTableView1);

    // Added first so that it holds position 0, where bindColumns expects the mark field. "1" and
    // "0" match the values markRows writes, and this is the one column the user may edit.
    d->grdColunSelecionado = d->cxGrid1DBTableView1->addColumn(QString(), QString(), 41);
    d->grdColunSelecionado->setObjectName(QStringLiteral("grdColunSelecionado"));
    d->grdColunSelecionado->setCheckBox(QStringLiteral("1"), QStringLiteral("0"));
    d->grdColunSelecionado->setEditable(true);
    d->grdColunSelecionado->setVisible(false);
    for (int position = 1; position <= kDataColumns; ++position) {
        ui::GridColumn* column = d->cxGrid1DBTableView1->addColumn(QString());
        column->setObjectName(QStringLiteral("cxGrid1DBTableView1Column%1").arg(position + 1));
        column->setHeaderAlignment(Qt::AlignCenter);
        column->setEditable(false);
    }
    d->cxGrid1DBTableView1->column(1)->setMinWidth(50);
    // Added last and kept hidden: it exists so that CustomDrawCell can read a row's state even
    // when that field is not among the visible columns.
    d->grdAtivo = d->cxGrid1DBTableView1->addColumn(QString());
    d->grdAtivo->setObjectName(QStringLiteral("grdAtivo"));
    d->grdAtivo->setVisible(false);
    d->cxGrid1DBTableView1->setFooterVisible(false);
    d->cxGrid1DBTableView1->setSelectionStyle(ui::CellStyle{Qt::white, kSelectionBackground, false});
    d->cxGrid1DBTableView1->setCellStyler(
        [this](const ui::CellInfo& cell, ui::CellStyle& style) { d->CustomDrawCell(cell, style); });
    d->cxGrid1DBTableView1->setQuery(d->Query);
    return d->cxGrid1DBTableView1;
}

QWidget* TF_PesquisaGlobal5Report::buildBelowGrid()
{
    d->pnlMultiplasSelecao = new QFrame(this);
    d->pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    d->pnlMultiplasSelecao->setFrameShape(QFrame::StyledPanel);
    auto* markLayout = new QHBoxLayout(d->pnlMultiplasSelecao);
    markLayout->setContentsMargins(2, 2, 2, 2);
    auto addMarkButton = [&](const QString& name, const QString& caption, const QString& hint) {
        auto* button = new QToolButton(d->pnlMultiplasSelecao);
        button->setObjectName(name);
        lookup::bindText(button, "text", caption);
        lookup::bindText(button, "toolTip", hint);
        button->setAutoRaise(true);
        // Without focus of their own, the buttons leave the keyboard focus where it was when they
        // are clicked.
        button->setFocusPolicy(Qt::NoFocus);
        markLayout->addWidget(button);
        return button;
    };
    d->b_SelecionarTodos = addMarkButton(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Todos"),
                                         QStringLiteral("Selecionar Todos"));
    d->b_DesmarcarTodos = addMarkButton(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Nenhum"),
                                        QStringLiteral("Desmarcar Todos"));
    d->b_InverterSelecao = addMarkButton(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter"),
                                         QStringLiteral("Inverter Seleção"));
    markLayout->addStretch(1);
    d->pnlMultiplasSelecao->setVisible(false);
    return d->pnlMultiplasSelecao;
}

void TF_PesquisaGlobal5Report::runSearch()
{
    d->B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::okClicked()
{
    d->B_OKClick();
}

void TF_PesquisaGlobal5Report::gridDoubleClicked()
{
    d->cxGrid1DBTableView1DblClick();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() = default;

void TF_PesquisaGlobal5Report::InicializaParametros()
{
    parametrosPesquisa = TParametrosPesquisa{};
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    // Runs the caller's statement without any search condition. Open uses it to learn the columns,
    // and B_LocalizaClick as the base for each search.
    d->Query->close();
    d->Query->setSql(lookup::reportStatement(parametrosPesquisa.Sql));
    d->Query->open();
}

// A cancelled dialog gives a null pointer, while an accepted one without a usable value gives an
// empty list, so callers must test the pointer before the contents.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> result;
    try {
        // Declared inside the try block so that the query is closed after collect has read it, and
        // also when something below throws.
        const auto closeQuery = qScopeGuard([this] { d->Query->close(); });
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;

        d->pnlMultiplasSelecao->setVisible(multi);
        d->grdColunSelecionado->setVisible(multi);

        // With no field named by the caller, the text ATIVO anywhere in the statement, in any
        // letter case, switches the filter on with that name. An empty name hides the panel and so
        // turns the filter off.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        d->pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        d->grdAtivo->setFieldName(p.nomeCampoAtivo);

        MontaConsulta();

        showSearchPanel(true);

        const QStringList names = d->Query->fieldNames();
        d->panel.column->clear();
        d->panel.column->addItems(names);
        d->bindColumns(names);

        for (int i = 0; i < d->panel.column->count(); ++i) {
            if (d->panel.column->itemText(i).toUpper() == p.nomeCampoAtivo) {
                d->panel.column->removeItem(i);
                break;
            }
        }
        // Counted after the active field has left the list but before SEL does, since the hiding
        // rule below needs exactly this number.
        const int n = d->panel.column->count();
        // With SEL, NOME, CIDADE, ATIVO in multiple selection n is 3, so positions 1 and 2 show
        // and ATIVO at 3 is hidden. With NOME, CIDADE, ATIVO in single choice n is 2 and
        // firstHidden is 3, with the same effect. The rule goes by position, so the active field
        // belongs last in the statement.
        const int firstHidden = multi ? n : n + 1;
        for (int position = 1; position <= kDataColumns; ++position)
            d->cxGrid1DBTableView1->column(position)->setVisible(position < firstHidden);

        // In multiple selection n still includes SEL, so the switch to content widths comes at
        // three data columns, against four in single choice.
        if (n > 3) {
            d->cxGrid1DBTableView1->setColumnAutoWidth(false);
            d->cxGrid1DBTableView1->fitColumnsToContent();
        } else {
            d->cxGrid1DBTableView1->setColumnAutoWidth(true);
        }

        if (multi) {
            for (int i = 0; i < d->panel.column->count(); ++i) {
                if (d->panel.column->itemText(i).toUpper() == QLatin1String("SEL")) {
                    d->panel.column->removeItem(i);
                    break;
                }
            }
        }
        // Chosen after the removals, so DefaultField counts over the shortened list, without the
        // active field and without SEL in multiple selection.
        lookup::selectEntry(d->panel.column, p.DefaultField.toInt());
        lookup::selectEntry(d->panel.operators, p.DefaultOperator.toInt());

        if (exec() == QDialog::Accepted) {
            result = std::make_unique<QStringList>();
            *result = d->collect();
        }
    } catch (...) {
        // A failing call ends without a message: the caller just gets nothing back.
    }
    // Reached on success and failure alike, so no setting of this call leaks into the next. It
    // must stay after collect, which still reads ResultField and the selection mode.
    InicializaParametros();
    return result;
}

QString TF_PesquisaGlobal5Report::Predicado(const QString& operador, const QString& valor)
{
    return lookup::predicate(operador, valor);
}

void TF_PesquisaGlobal5Report::done(int r)
{
    ui::guard(this, [&] {
        // An accepted dialog keeps its parameters here because Open calls collect only after exec
        // has returned; Open resets them afterwards.
        if (r != QDialog::Accepted)
            InicializaParametros();
    });
    QDialog::done(r);
}

void TF_PesquisaGlobal5Report::FormShow()
{
    d->panel.text->setFocus();
    d->panel.text->selectAll();
    // Each show begins with active rows only. The boxes must be set before the search below, which
    // reads them for its condition.
    d->chkAtivos->setChecked(true);
    d->chkInativos->setChecked(false);
    d->showing = true;
    // The guard clears the flag even if the search throws; left set, it would make later accepts
    // go through the queue as well.
    const auto endShow = qScopeGuard([this] { d->showing = false; });
    d->B_LocalizaClick();
}
