#pragma once

#include <QString>

#include <vector>

namespace db {
class Query;
}

namespace ledger {

// The unit-cost adjustment batch over the rows a ledger data set holds. Rows are the data set's
// stored rows, in the order the grid shows them; each is judged as the database holds it, so a
// value typed into a cell names no movement.
class CostAdjustment {
public:
    explicit CostAdjustment(db::Query& ledger);

    // An entry movement of material: the rows the batch changes.
    bool isEntryOf(int storedRow, double material) const;
    int countEntries(const std::vector<int>& storedRows, double material) const;

    // Gives valorUnitario to every entry movement of material among storedRows and appends
    // historico to their history, in one transaction on the ledger's own database. A failing
    // row does not stop the walk; the failure is shown and everything is rolled back. Returns
    // true once committed and the counts shown. A failed commit or a lost session throws.
    bool run(const std::vector<int>& storedRows, double material, double valorUnitario, const QString& historico);

private:
    db::Query& m_ledger;
    int m_sequencial;
    int m_material;
    int m_operacao;
};

}  // namespace ledger
