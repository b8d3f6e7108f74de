#pragma once

#include "lookup/LookupDialog.h"
#include "lookup/LookupStyle.h"

#include <QString>
#include <QVariant>

#include <memory>

// Single-choice pick list over an arbitrary SELECT: search by column, operator and text,
// sort by a title click, return one column of the accepted row.
class TF_PesquisaGlobal5 : public lookup::LookupDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_PesquisaGlobal5)
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Shows SQL modally; returns the ResultField-th column (1-based) of the accepted row, or
    // Null after Cancela, a closed window or an empty result. A statement the database rejects
    // throws before anything is shown.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField = QString());

    // Predicate of a search condition: operator of the operator list and search text, the text
    // always as a quoted literal; ends with one blank.
    static QString Predicado(const QString& operador, const QString& valor);

private:
    SearchPart buildSearchPanel() override;
    QAbstractItemView* buildGrid(db::Query* query) override;
    void runSearch() override;
    void FormShow() override;

    struct Impl;
    std::unique_ptr<Impl> d;
};
