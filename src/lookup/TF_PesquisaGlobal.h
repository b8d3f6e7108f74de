#pragma once

#include "lookup/LookupDialog.h"

#include <QVariant>
#include <QVariantList>

#include <memory>

namespace db { class Query; }

// Oldest pick list: the caller writes the statement into Query; the search text travels only
// as the value of the bind parameter :WordSearch.
class TF_PesquisaGlobal : public lookup::LookupDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_PesquisaGlobal)
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;

    int ResultField = 1;      // 1-based column returned by Open
    bool WordSearch = false;  // search panel on or off
    // The dialog's query (alias Data_Base); the caller writes its statement.
    db::Query* Query() const;

    // Shows the dialog modally; the ResultField-th column of the accepted row, or Null.
    QVariant Open();
    // Column index (1-based) of the last accepted row; Null for each column after OK on no row.
    QVariant GetResults(int index) const;
    // Every column of the last accepted row, in column order.
    const QVariantList& Results() const;

private:
    SearchPart buildSearchPanel() override;
    QAbstractItemView* buildGrid(db::Query* query) override;
    void runSearch() override;
    void FormShow() override;

    struct Impl;
    std::unique_ptr<Impl> d;
};
