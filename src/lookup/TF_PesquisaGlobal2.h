#pragma once

#include "lookup/LookupDialog.h"
#include "lookup/LookupStyle.h"

#include <QString>
#include <QVariant>

#include <memory>

// Earlier single-choice pick list: argument-driven Open, search by column, operator and text,
// title sort; never accepts by itself.
class TF_PesquisaGlobal2 : public lookup::LookupDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_PesquisaGlobal2)
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    // Shows SQL modally; the ResultField-th column (1-based) of the accepted row, or Null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    // Same predicate as the single-choice lookup.
    static QString Predicado(const QString& operador, const QString& valor);

private:
    SearchPart buildSearchPanel() override;
    QAbstractItemView* buildGrid(db::Query* query) override;
    void runSearch() override;
    void FormShow() override;

    struct Impl;
    std::unique_ptr<Impl> d;
};
