#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;

namespace db {
class Query;
}
namespace framework {
class SpeedButton;
class ToolBar;
}
namespace ui {
class GridView;
}

// "Conferir Saldos": the ledger's day-by-day closing balances of each material checked against
// the stock table's daily balances (TALVO_MAT.SALDO_ESTOQUE) for the loaded warehouse and
// period. Lists the materials that differ with the first day they differ and both figures; from
// the list the stock recalculation runs for the period from that day.
class TF_ConferirSaldos : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_ConferirSaldos)
public:
    // ledger: the ledger's data set (its load and database); first and last: the load's period.
    TF_ConferirSaldos(db::Query* ledger, const QDate& first, const QDate& last, QWidget* parent = nullptr);
    ~TF_ConferirSaldos() override;

    // Runs the check. Says in one line when nothing differs, or that the stock table holds no
    // balances for the period (offering the recalculation); returns true when there is a list
    // to show.
    bool Confere();
    // The recalculation of the period from the chosen material's first differing day.
    void B_AtualizaEstoqueClick();

    static QString textoConfere();
    static QString textoSemSaldos();

    framework::ToolBar* ToolBar1;
    framework::SpeedButton* B_AtualizaEstoque;
    framework::SpeedButton* B_Fechar;
    QLabel* lblResumo;
    ui::GridView* cxGridDiferencas;
    db::Query* Q_Diferencas;

protected:
    // Opens the recalculation from first to last; tests replace it.
    virtual void AtualizaEstoque(const QDate& first, const QDate& last);

private:
    void ajustaTamanho();

    db::Query* m_ledger;
    QDate m_first;
    QDate m_last;
};
