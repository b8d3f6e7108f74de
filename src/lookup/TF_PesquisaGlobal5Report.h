#pragma once

#include "lookup/LookupDialog.h"
#include "lookup/LookupStyle.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The caller's arguments for one call of TF_PesquisaGlobal5Report::Open; consumed by it.
struct TParametrosPesquisa {
    QString Sql;                          // the SELECT to show
    QVariant ResultField = 1;             // 1-based column returned (after SEL in multi-select)
    QVariant DefaultField = 2;            // 1-based entry of the search-column list
    QVariant DefaultOperator = 3;         // 1-based operator ("Contendo")
    QString nomeCampoAtivo;               // active-flag column, upper case; derived when empty
    pgStyle Style = pgStyle::pgWordSearch;  // not consulted: the search panel is always shown
    bool utilizaMultiplasSelecao = false; // check-box column and marking commands
};

// Pick list over an arbitrary SELECT with an optional check-box column (multi-select) and an
// optional filter on an active-flag column; hands back the chosen values as texts.
class TF_PesquisaGlobal5Report : public lookup::LookupDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_PesquisaGlobal5Report)
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    // Filled by the caller before Open; back at its defaults when Open returns.
    TParametrosPesquisa parametrosPesquisa;

    // Shows parametrosPesquisa.Sql modally. After OK a list the caller owns (possibly empty);
    // nullptr after Cancela, a closed window or a failure (failures are absorbed).
    std::unique_ptr<QStringList> Open();

    // Same predicate as the single-choice lookup.
    static QString Predicado(const QString& operador, const QString& valor);
    // Closes the query, rewrites it with the five base lines and opens it.
    void MontaConsulta();
    // Sets every field of parametrosPesquisa to its default.
    void InicializaParametros();

    // Any way out other than OK resets the parameters.
    void done(int r) override;

private:
    SearchPart buildSearchPanel() override;
    QAbstractItemView* buildGrid(db::Query* query) override;
    QWidget* buildBelowGrid() override;
    void runSearch() override;
    void okClicked() override;
    void gridDoubleClicked() override;
    void FormShow() override;

    struct Impl;
    std::unique_ptr<Impl> d;
};
