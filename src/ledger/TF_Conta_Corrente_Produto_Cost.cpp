// The ledger screen's unit-cost adjustment: the dialog over the focused row, every row of the
// load read before the batch, the batch over the rows in the grid's order and the reload after
// it. The batch's writes and messages are ledger::CostAdjustment's; the widgets and their
// handlers are in TF_Conta_Corrente_Produto.cpp.
#include "ledger/TF_Conta_Corrente_Produto.h"

#include "ledger/CostAdjustment.h"
#include "ledger/TF_ContaCorrenteProdutoAjutarValorCusto.h"
#include "ui/grid/GridView.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"

#include <memory>

void TF_Conta_Corrente_Produto::AjustaValorCusto()
{
    ui::GridView* view = cxGrid1DBTVMainTable;
    if (view->rowCount() == 0) {
        ui::messageDlg(ui::languageText("Atenção! Não existem registros para Ajustar o Valor Unitário. Verifique!",
                                        "¡Atención! No existen registros para Ajustar el Valor Unitario. ¡Verifique!",
                                        "Attention! There are no records to Adjust the Unit Value. Please check!"),
                       ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    const std::unique_ptr<TF_ContaCorrenteProdutoAjutarValorCusto> dialog =
        std::make_unique<TF_ContaCorrenteProdutoAjutarValorCusto>(this);
    dialog->setDataSet(MainTable);

    const int row = view->focusedRow() < 0 ? 0 : view->focusedRow();
    const double sequencial = view->value(row, QStringLiteral("SEQUENCIAL_MATERIAL")).toDouble();
    const double material = view->value(row, QStringLiteral("CODIGO_MATERIAL")).toDouble();
    MainTable->locate(QStringLiteral("SEQUENCIAL_MATERIAL"), QString::number(sequencial, 'f', 0));
    dialog->setPeriodo(m_lastLoad.first, m_lastLoad.last);
    // What a zero value would touch is the batch's own walk, over the whole ledger.
    dialog->contaEntradas = [this, material]() -> int {
        if (!MainTable->allFetched() && !ui::fetchAllRows(*MainTable, this, windowTitle()))
            return -1;
        return entradasDoMaterial(material);
    };

    if (dialog->exec() != QDialog::Accepted)
        return;
    // The batch acts on every movement of the ledger, not only on the rows read so far; a
    // cancelled read changes nothing.
    if (!MainTable->allFetched() && !ui::fetchAllRows(*MainTable, this, windowTitle()))
        return;
    AjustaValorUnitario(dialog->getHistorio(), material, dialog->getValorUnitario());
}

std::vector<int> TF_Conta_Corrente_Produto::linhasDaGrade() const
{
    std::vector<int> rows;
    const ui::GridView* view = cxGrid1DBTVMainTable;
    rows.reserve(std::size_t(view->rowCount()));
    for (int row = 0; row < view->rowCount(); ++row)
        rows.push_back(view->sourceRow(row));
    return rows;
}

int TF_Conta_Corrente_Produto::entradasDoMaterial(double material) const
{
    return ledger::CostAdjustment(*MainTable).countEntries(linhasDaGrade(), material);
}

void TF_Conta_Corrente_Produto::AjustaValorUnitario(const QString& historico, double material, double valorUnitario)
{
    if (ledger::CostAdjustment(*MainTable).run(linhasDaGrade(), material, valorUnitario, historico))
        b_executaClick();
}
