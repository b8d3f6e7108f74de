// The ledger screen's load: the preparation in the database, the first rows, the dynamic-filter
// question, the footer's grand totals and the server's sort of a load-on-demand ledger. The
// widgets and their handlers are in TF_Conta_Corrente_Produto.cpp.
#include "ledger/TF_Conta_Corrente_Produto.h"

#include "data/U_TALVO.h"
#include "db/ClauseMarkers.h"
#include "db/Database.h"
#include "framework/TrocaOrdenacao.h"
#include "ledger/BalanceBlock.h"
#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/PesoUnidade.h"
#include "ledger/SaldoCorrente.h"
#include "ui/BusyScope.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

#include <exception>
#include <optional>

namespace {

struct DisplayFormat {
    const char* field;
    const char* pattern;
};

const DisplayFormat kDisplayFormats[] = {
    {"QUANTIDADE", "###,##0.00000"},        {"PESO1", "###,##0.00000"},
    {"PESO2", "###,##0.00000"},             {"VALOR_UNITARIO", "##,###,##0.000000"},
    {"VALOR_TOTAL", "##,###,##0.00"},       {"QUANTIDADE2", "##,###,##0.00"},
    {"SALDO_ANTERIOR_KG", "##,###,##0.000"}, {"ENTRADAS_KG", "##,###,##0.000"},
    {"SAIDAS_KG", "##,###,##0.000"},        {"SALDO_ATUAL_KG", "##,###,##0.000"},
    {"SALDO_QUANTIDADE", "##,###,##0.000"},
    {"PESO_UNIDADE", "##,###,##0.000"},
    {"DESVIO_PESO", "##,##0.00"},
};

}  // namespace

void TF_Conta_Corrente_Produto::b_executaClick()
{
    // The load lets the interface repaint; a second F9 or click in that time must not start a
    // second preparation on the same session.
    if (m_loading)
        return;
    if (EdAlmoxarifado->value() == 0) {
        ui::messageDlg(ui::languageText("Atenção! Informe o Almoxarifado!", "¡Atención! ¡Informe el Almacén!",
                                        "Attention! Enter the Warehouse!"),
                       ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    // A period date that is no date is refused where it was typed; nothing is loaded.
    if (!DateEdit1->commit() || !DateEdit2->commit())
        return;
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    m_lastLoad = {};

    // Clicks and keys given while the load runs are dropped: no command may start under it.
    std::optional<ui::BusyScope> busy(std::in_place);
    std::exception_ptr failure;
    try {
        cxGrid1DBTVMainTable->setDataMode(ui::DataMode::LoadOnDemand);
        pnlAguarde->show();
        pnlAguarde->raise();
        // A date still being typed is taken in when its field is left.
        if (DateEdit1->hasFocus() || DateEdit2->hasFocus())
            EdAlmoxarifado->setFocus();
        MainTable->close();
        ProgressBar1->setRange(0, 100);
        posicaoProgresso(0);
        lblAguarde->setText(ui::languageText("Aguarde, carregando os dados ...", "Espere, cargando los datos ...",
                                             "Please wait, loading the data ..."));
        ui::processEvents();
        loadSteps();
        rememberLoad();
        // Weighed against the tolerance setting: a setting that is no number is said, the rows stay.
        if (hasProduct() && MainTable->isActive() && !MainTable->isEmpty())
            GroupBox1->pesoMedio()->atualizaContagem();
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        const auto hidePanel = qScopeGuard([&] {
            pnlAguarde->hide();
            busy.reset();
        });
        PerguntaFiltrosDinamicos();
        posicaoProgresso(100);
        ui::processEvents();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // An open chart follows the load.
    if (F_GraficoSaldoProduto) {
        try {
            atualizaGrafico();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A progress bar repaints at once when its value changes, and with it whatever else waits to be
// painted (new rows before their layout, which then paint again): its value is painted with the
// next repaint of the screen instead.
void TF_Conta_Corrente_Produto::posicaoProgresso(int value)
{
    ProgressBar1->setUpdatesEnabled(false);
    ProgressBar1->setValue(value);
    ProgressBar1->setUpdatesEnabled(true);
}

void TF_Conta_Corrente_Produto::loadSteps()
{
    Q_PreparaDados->close();
    db::Param& product = Q_PreparaDados->paramByName(QStringLiteral("codigo_produto"));
    if (hasProduct()) {
        // The package takes the product's material, not the product code; 0 means all products.
        const QVariant material = BuscaCampo(QStringLiteral("TALVO_VEN.PRODUTO"), QStringLiteral("CODIGO_MATERIAL"),
                                             QStringLiteral("CODIGO_PRODUTO"), QString(), Edit1->text());
        if (material.isValid() && !material.isNull())
            product.setAsFloat(material.toDouble());
        else
            product.setNull(db::ParamType::Float);
        GroupBox1->show();
    } else {
        product.setAsFloat(0);
        GroupBox1->hide();
    }
    auto bindDate = [this](const char* name, const QDate& date) {
        db::Param& p = Q_PreparaDados->paramByName(QString::fromLatin1(name));
        if (date.isValid())
            p.setAsDate(date.startOfDay());
        else
            p.setNull(db::ParamType::Date);
    };
    bindDate("dataini", DateEdit1->date());
    bindDate("datafim", DateEdit2->date());
    Q_PreparaDados->paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(EdAlmoxarifado->value());
    Q_PreparaDados->execSql();
    posicaoProgresso(15);

    // The load just made; a later sort or filter of this window reads it again, whatever other
    // windows of the session load meanwhile.
    MainTable->setReadContext({});
    MainTable->open();
    MainTable->setReadContext(MainTable->readContext());
    cxGrid1DBTVMainTable->setEmptyText(MainTable->isEmpty() ? avisoSemMovimentos() : QString());
    mostraTotaisGerais();
    posicaoProgresso(33);
    ui::processEvents();

    if (screenWidth() == 800)
        GroupBox1->place(415);
    if (MainTable->isEmpty()) {
        GroupBox1->hide();
    } else if (hasProduct()) {
        GroupBox1->resize(ledger::BalanceBlock::kWidth, GroupBox1->height());
        GroupBox1->show();
    }
}

QString TF_Conta_Corrente_Produto::avisoSemMovimentos()
{
    return ui::languageText("Nenhuma movimentação no período selecionado.", "Ningún movimiento en el período seleccionado.",
                            "No movements in the selected period.");
}

QString TF_Conta_Corrente_Produto::textoContagem() const
{
    if (!MainTable->isActive())
        return {};
    const int held = cxGrid1DBTVMainTable->rowCount();
    const int read = MainTable->recordCount();
    // Load-on-demand: how many are left is not known until they are read.
    if (!MainTable->allFetched())
        return read == 1 ? ui::languageText("1 movimentação lida, mais…", "1 movimiento leído, más…",
                                            "1 movement read, more…")
                         : ui::languageText("%1 movimentações lidas, mais…", "%1 movimientos leídos, más…",
                                            "%1 movements read, more…")
                               .arg(read);
    if (read == 0)
        return ui::languageText("0 movimentações", "0 movimientos", "0 movements");
    return ui::languageText("%1 de %2 %3", "%1 de %2 %3", "%1 of %2 %3")
        .arg(held)
        .arg(read)
        .arg(read == 1 ? ui::languageText("movimentação", "movimiento", "movement")
                       : ui::languageText("movimentações", "movimientos", "movements"));
}

void TF_Conta_Corrente_Produto::atualizaContagem()
{
    lblRegistros->setText(textoContagem());
}

void TF_Conta_Corrente_Produto::PerguntaFiltrosDinamicos()
{
    const ui::Button answer = ui::messageBox(
        ui::languageText("Deseja ativar os Filtros dinâmicos da Grade de Dados? Esta operação pode levar alguns minutos.",
                         "¿Desea activar los Filtros dinámicos de la Grilla de Datos? Esta operación puede llevar "
                         "algunos minutos.",
                         "Do you want to turn on the Data Grid's dynamic Filters? This may take a few minutes."),
        ui::languageText("Ativar Filtros Dinâmicos", "Activar Filtros Dinámicos", "Turn On Dynamic Filters"), ui::Icon::Question, ui::Button::Yes | ui::Button::No,
        ui::Button::No);
    if (answer != ui::Button::Yes) {
        HabilitaFiltrosDinamicos(false);
        return;
    }
    lblAguarde->setText(ui::languageText("Aguarde, preparando os filtros dinâmicos ...",
                                         "Espere, preparando los filtros dinámicos ...",
                                         "Please wait, preparing the dynamic filters ..."));
    ui::processEvents();
    if (MainTable->isActive()) {
        MainTable->last();
        MainTable->first();
    }
    posicaoProgresso(66);
    ui::processEvents();
    cxGrid1DBTVMainTable->setDataMode(ui::DataMode::AllRows);
    HabilitaFiltrosDinamicos(true);
}

void TF_Conta_Corrente_Produto::HabilitaFiltrosDinamicos(bool on)
{
    for (int i = 0; i < cxGrid1DBTVMainTable->columnCount(); ++i) {
        ui::GridColumn* column = cxGrid1DBTVMainTable->column(i);
        column->setFiltering(on);
        column->setSorting(on);
    }
}

void TF_Conta_Corrente_Produto::MainTableAfterOpen()
{
    TF_EntryGrid5::MainTableAfterOpen();
    for (const DisplayFormat& f : kDisplayFormats)
        MainTable->fieldByName(QString::fromLatin1(f.field)).setDisplayFormat(QString::fromLatin1(f.pattern));
}

void TF_Conta_Corrente_Produto::mostraTotaisGerais()
{
    // The view sums no rows it has not fetched: the package's grand totals stand in for its
    // sums, but only for the whole load.
    ui::GridView* view = cxGrid1DBTVMainTable;
    const bool narrowed = Q_Criterio_Filtro2->isActive() && !Q_Criterio_Filtro2->isEmpty();
    const char* fields[] = {"valor_total_geral", "quantidade_geral", "quantidade2_geral"};
    for (int i = 0; i < 3; ++i)
        view->setFooterValue(i, narrowed || !MainTable->isActive()
                                    ? QVariant()
                                    : QVariant(MainTable->fieldByName(QString::fromLatin1(fields[i])).asFloat()));
}

void TF_Conta_Corrente_Produto::B_FiltroClick()
{
    TF_EntryGrid5::B_FiltroClick();
    mostraTotaisGerais();
}

void TF_Conta_Corrente_Produto::OrdenaPeloTitulo(int column)
{
    ui::GridView* view = cxGrid1DBTVMainTable;
    ui::GridColumn* sorted = view->column(column);
    // With every row held the grid sorts them itself.
    if (!sorted || view->dataMode() != ui::DataMode::LoadOnDemand || !MainTable->isActive())
        return;
    // The balances are the module's, not the server's: it cannot sort by them.
    if (ledger::SaldosCorrentes::ehCampoDeSaldo(sorted->fieldName()))
        return;
    // The indicator before the click: ascending turns descending, anything else ascending.
    const bool descending = sorted->sortOrder() == ui::SortOrder::Ascending;
    const QString field = sorted->fieldName();
    const QString key = QStringLiteral("SEQUENCIAL_MATERIAL");
    const bool byKey = field.compare(key, Qt::CaseInsensitive) == 0;
    // By the entry number going up the ledger streams in its own order; any other order is the
    // server's sort of the load, the entry number breaking ties.
    MainTable->setReadOrder(byKey && !descending ? QString() : field, descending);
    QString order = QStringLiteral("ORDER BY ") + db::quotedIdentifier(field)
                    + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    if (!byKey)
        order += QStringLiteral(", ") + key;
    framework::TrocaOrdenacao(*MainTable, order);
}

void TF_Conta_Corrente_Produto::rememberLoad()
{
    m_lastLoad.valid = true;
    m_lastLoad.product = hasProduct();
    m_lastLoad.productCode = Edit1->text();
    m_lastLoad.productName = Label2->text();
    m_lastLoad.first = DateEdit1->date();
    m_lastLoad.last = DateEdit2->date();
}
