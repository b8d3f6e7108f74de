#pragma once

#include "framework/TFilter5.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <functional>

class MaskedDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QShowEvent;
class TNumEdit;

namespace db {
class Query;
}

// The unit-cost adjustment dialog: shows the ledger row the data set stands on and takes the
// new unit value and a note for the history. OK ("&Processar") asks for confirmation first.
class TF_ContaCorrenteProdutoAjutarValorCusto : public TFilter5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_ContaCorrenteProdutoAjutarValorCusto)
public:
    explicit TF_ContaCorrenteProdutoAjutarValorCusto(QWidget* parent = nullptr);
    ~TF_ContaCorrenteProdutoAjutarValorCusto() override;

    // Binds the shown fields to the current row of dataSet (read-only; null unbinds).
    void setDataSet(db::Query* dataSet);
    // 0 when the value box is empty, otherwise its number.
    double getValorUnitario() const;
    // The note without leading and trailing blanks and control characters.
    QString getHistorio() const;
    // The period the date boxes show when the bound row carries none of its own (the load's).
    void setPeriodo(const QDate& first, const QDate& last);

    // How many entry movements the batch will change; -1 when the count was given up (the
    // reading of the rows cancelled). Asked only for a zero value; the caller sets it.
    std::function<int()> contaEntradas;
    // The second question of a zero value, for a count of entry movements.
    QString perguntaValorZero(int entries) const;

    QLabel* Label1;
    QLineEdit* edtProduto;
    QLabel* txtProduto;
    QLabel* Label2;
    QLineEdit* edtAlmoxarifado;
    QLabel* lblDescAlmoxarifado;
    QLabel* Label3;
    MaskedDateEdit* edtDataInicial;
    QLabel* Label4;
    MaskedDateEdit* edtDataFinal;
    QLabel* Label5;
    QLineEdit* edtTipoMovimentacao;
    QLabel* Label6;
    QLineEdit* edtOperacao;
    QLabel* Label7;
    QLineEdit* edtEspecie;
    QLabel* Label8;
    TNumEdit* edtValorUnitario;
    QLabel* Label9;
    QLineEdit* edtDocumento;
    QLabel* Label10;
    QPlainTextEdit* edtHistorico;
    QLabel* Label11;
    QLabel* txtUsuario;

protected:
    // Confirmation, then the base's OK.
    void SpeedButton2Click() override;
    // Runs PreparaCampos.
    virtual void FormShow();
    void PreparaCampos();
    void showEvent(QShowEvent* event) override;

private:
    void showRecord();
    QString fieldText(const char* name) const;

    QPointer<db::Query> dsDetalhe;
    QDate m_first;
    QDate m_last;
};
