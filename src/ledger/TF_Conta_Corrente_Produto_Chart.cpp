// The ledger screen's commands over the whole of the last load: the balance chart, kept in step
// with the grid, and the check of the balances against the stock table.
#include "ledger/TF_Conta_Corrente_Produto.h"

#include "ledger/ChartGridLink.h"
#include "ledger/TF_ConferirSaldos.h"
#include "ui/grid/GridView.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"

#include <memory>

void TF_Conta_Corrente_Produto::B_GraficoClick()
{
    if (m_loading)
        return;
    // Without one product the ledger mixes materials in several units: there is no one balance.
    if (!m_lastLoad.valid || !m_lastLoad.product || !MainTable->isActive()) {
        ui::messageDlg(TF_GraficoSaldoProduto::noProductWarning(), ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    if (!BuscaTodasLinhas())
        return;
    if (!F_GraficoSaldoProduto) {
        F_GraficoSaldoProduto = new TF_GraficoSaldoProduto(this);
        // A day clicked on the chart is found in the grid; the grid's day is marked on the chart.
        new ledger::ChartGridLink(F_GraficoSaldoProduto, cxGrid1DBTVMainTable, MainTable);
    }
    F_GraficoSaldoProduto->refresh(MainTable->rows(), m_lastLoad);
    F_GraficoSaldoProduto->show();
    F_GraficoSaldoProduto->raise();
    F_GraficoSaldoProduto->activateWindow();
}

void TF_Conta_Corrente_Produto::ConferirSaldos()
{
    if (m_loading)
        return;
    if (!m_lastLoad.valid || !MainTable->isActive()) {
        ui::messageDlg(ui::languageText("Carregue a Conta Corrente antes de conferir os saldos.",
                                        "Cargue la Cuenta Corriente antes de verificar sus saldos.",
                                        "Load the Stock Ledger before checking its balances."),
                       ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    const std::unique_ptr<TF_ConferirSaldos> dialog =
        std::make_unique<TF_ConferirSaldos>(MainTable, m_lastLoad.first, m_lastLoad.last, this);
    if (dialog->Confere())
        dialog->exec();
}

void TF_Conta_Corrente_Produto::atualizaGrafico()
{
    if (!m_lastLoad.valid || !m_lastLoad.product || !MainTable->isActive()) {
        F_GraficoSaldoProduto->clear(TF_GraficoSaldoProduto::noProductWarning());
        return;
    }
    if (!BuscaTodasLinhas()) {
        F_GraficoSaldoProduto->clear(TF_GraficoSaldoProduto::readingCancelledNote());
        return;
    }
    F_GraficoSaldoProduto->refresh(MainTable->rows(), m_lastLoad);
}

bool TF_Conta_Corrente_Produto::BuscaTodasLinhas()
{
    return ui::fetchAllRows(*MainTable, this, TF_GraficoSaldoProduto::windowCaption());
}
