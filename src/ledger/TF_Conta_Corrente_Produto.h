#pragma once

#include "framework/TF_EntryGrid5.h"
#include "ledger/BalanceBlock.h"
#include "ledger/TF_GraficoSaldoProduto.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <vector>

class CodeEdit;
class MaskedDateEdit;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;

namespace ui {
class GridColumn;
}
namespace ledger {
class SaldosCorrentes;
}

// The product stock ledger: a warehouse, optionally a product, and a period; the database
// prepares the ledger of that selection and the screen shows its movements, the product's
// balances and the grand totals. Movements cannot be typed, edited or deleted here.
class TF_Conta_Corrente_Produto : public TF_EntryGrid5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Conta_Corrente_Produto)
public:
    // The product and warehouse lookups are the module's shared dialogs, handed in by whoever
    // opens the screen; one that is gone by the time it is asked for does nothing.
    TF_Conta_Corrente_Produto(TF_PesquisaGlobal5* productLookup, TF_PesquisaGlobal5Report* warehouseLookup,
                              QWidget* parent = nullptr);
    ~TF_Conta_Corrente_Produto() override;

    // The load: prepares the ledger in the database session and shows it. Asks the
    // dynamic-filter question and hides the wait panel however it ends, then rethrows a failure.
    // A load started while another one runs (from a repaint of it) does nothing.
    void b_executaClick();
    // Filtering and sorting offered, or not, by every column of the grid.
    void HabilitaFiltrosDinamicos(bool on);

    // Product and warehouse names on leaving their code fields.
    void Edit1Exit();
    void EdAlmoxarifadoExit();
    // The product and warehouse lookups.
    void SpeedButton1Click();
    void b_almoxarifadoClick();
    // Export of the grid when the ledger holds at least one row.
    void btnExportaExcelClick();
    void SpeedButton2Click();
    void B_VlrCustoClick();
    // The balance chart of the last load (also Ctrl+G); a warning instead when that load had no
    // product or there was none.
    void B_GraficoClick();
    // "Conferir Saldos" (also Ctrl+K): the last load checked against the stock table.
    void ConferirSaldos();
    // Gives the unit value to every entry movement of material among the rows the grid holds
    // and appends historico to their history, in one transaction; commits and reloads, or rolls
    // everything back when a row fails.
    void AjustaValorUnitario(const QString& historico, double material, double valorUnitario);
    // What the grid says after a load that found nothing.
    static QString avisoSemMovimentos();
    // How many rows the grid holds of how many were read ("mais…" while more remain unread).
    QString textoContagem() const;

    // Entry movements of material among the rows the grid holds: those the batch changes.
    int entradasDoMaterial(double material) const;

    // For the development host's headless demo (reachable through Qt's meta-object system from
    // a host that only dlopen()s the module): see ledger::runDemo. Never throws.
    Q_INVOKABLE bool runDemo(double warehouse, double product, QDate first, QDate last, bool answerYes,
                             QString screenshotPath, QString summaryPath);

    // Selection panel
    QWidget* Panel1;
    QLabel* Label1;
    CodeEdit* Edit1;
    QToolButton* SpeedButton1;
    QLabel* Label2;
    QLabel* Label3;
    CodeEdit* EdAlmoxarifado;
    QToolButton* b_almoxarifado;
    QLabel* lbAlmoxarifado;
    QLabel* Label4;
    MaskedDateEdit* DateEdit1;
    MaskedDateEdit* DateEdit2;
    QToolButton* b_executa;
    ledger::BalanceBlock* GroupBox1;  // balances of the product

    ui::GridView* cxGrid1DBTVMainTable;

    QFrame* pnlAguarde;
    QLabel* lblAguarde;
    QProgressBar* ProgressBar1;

    framework::ToolBar* ToolBar2;
    framework::SpeedButton* SpeedButton2;
    framework::ToolSeparator* ToolButton2;
    framework::SpeedButton* btnExportaExcel;
    QLabel* lblRegistros;  // textoContagem()
    framework::ToolSeparator* ToolButton1;  // divider before B_VlrCusto
    framework::SpeedButton* B_VlrCusto;
    framework::SpeedButton* B_Grafico;
    QAction* Grafico1;  // Ctrl+G
    QPointer<TF_GraficoSaldoProduto> F_GraficoSaldoProduto;

    db::Query* Q_PreparaDados;

protected:
    void FormShow() override;
    // The grid starts empty: a load an earlier window of the session made is not this one's.
    void openMainTable() override {}
    bool FormKeyPress(QKeyEvent* event) override;

    void B_NovoClick() override;
    // A criterion narrows the rows: a load-on-demand footer cannot show their sums unread.
    void B_FiltroClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;

    void MainTableAfterOpen() override;
    virtual void MainTableAfterInsert();
    virtual void MainTableBeforePost();
    virtual void MainTableAfterScroll();

    // Commands of the bottom toolbar: the grid export, the stock recalculation dialog and the
    // unit-cost adjustment.
    virtual void ExportaGrid();
    virtual void AtualizaEstoque();
    virtual void AjustaValorCusto();
    // Fetches every row of the load for the chart; false when the user cancelled.
    virtual bool BuscaTodasLinhas();

    // Width of the screen the window is on (the balance block has a place of its own at 800).
    virtual int screenWidth() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The screen stays open while a load runs: the load lets the interface repaint, and a close
    // in that time would free the screen under the load.
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSelectionPanel();
    void buildGrid();
    void buildWaitPanel();
    void buildToolBars();
    void loadSteps();
    void posicaoProgresso(int value);
    void closingSteps();
    void PerguntaFiltrosDinamicos();
    bool hasProduct() const;
    void rememberLoad();
    // The footer of a load-on-demand ledger: the load's grand totals, or nothing under a criterion.
    void mostraTotaisGerais();
    // A title click on a load-on-demand ledger: the server sorts it, later batches follow.
    void OrdenaPeloTitulo(int column);
    void atualizaGrafico();
    void atualizaContagem();
    // The stored rows in the order the grid shows them.
    std::vector<int> linhasDaGrade() const;

    QPointer<TF_PesquisaGlobal5> m_productLookup;
    QPointer<TF_PesquisaGlobal5Report> m_warehouseLookup;
    bool m_loading = false;
    ledger::LedgerLoad m_lastLoad;  // what the chart draws
    ui::GridColumn* m_quantidade = nullptr;
    ui::GridColumn* m_undMedida = nullptr;
    ui::GridColumn* m_unidade = nullptr;
    ui::GridColumn* m_saldoUn = nullptr;
    ui::GridColumn* m_saldoKg = nullptr;
    ui::GridColumn* m_pesoUnidade = nullptr;
    ledger::SaldosCorrentes* m_saldos = nullptr;
};
