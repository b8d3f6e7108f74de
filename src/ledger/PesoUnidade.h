#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace ledger {

// Kilograms (the product's unit of measure) per piece: kg over units, nothing when the units
// are zero or either figure is missing.
std::optional<double> pesoPorUnidade(const QVariant& kg, const QVariant& units);

// The setting's name in the module's configuration file ([Estoque] ToleranciaPeso).
QString nomeToleranciaPeso();

// How far, in percent, a movement's weight per piece may stand from the weight per piece of its
// material's entries in the period: value, else 10 when the setting is missing or empty. Throws
// std::runtime_error naming the setting when it is not a number or is negative.
double toleranciaPeso(const QVariant& value);
// The same, read from the module's configuration file.
double toleranciaPeso();

// True when movement differs from reference by more than tolerance percent of reference; false
// without a reference (a material with no entries in the period) or without a movement figure.
bool foraDaTolerancia(std::optional<double> movement, std::optional<double> reference, double tolerance);

}  // namespace ledger

class QGroupBox;
class QLabel;

namespace db {
class Query;
}
namespace ui {
class GridView;
}

namespace ledger {

// Weight per piece on the ledger screen: the balance block's row "Peso Médio" (kg per unit of
// the opening, entries, exits and closing), the line under the block that counts the movements
// whose weight per piece stands out of the tolerance (or says why none can), and the grid's
// marks of those movements.
class PesoMedio : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(PesoMedio)
public:
    // Adds its row to block's grid layout and its line under block, in block's parent.
    PesoMedio(QGroupBox* block, db::Query* ledger, ui::GridView* grid);

    // The row of the block from the ledger's current row (empty without one).
    void atualizaBloco();
    // After a load: reads the tolerance (throws, naming the setting, when it is not a valid
    // number: then nothing is marked) and counts the load's movements out of it on the server.
    void atualizaContagem();
    void limpa();
    void setGrid(ui::GridView* grid) { m_grid = grid; }

    // The mark of a grid row and its tooltip (both figures), from the row's own columns.
    bool marcada(int viewRow) const;
    QString dica(int viewRow) const;

    static QString textoContagem(int count);
    static QString textoSemEntradas();

    QLabel* lblPesoTolerancia;   // the line under the block
    QLabel* valores[4] = {};     // dbtPESO_MEDIO_1..4

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void segueBloco();

    QGroupBox* m_block;
    db::Query* m_ledger;
    ui::GridView* m_grid;
    std::optional<double> m_tolerancia;  // empty: the setting was refused
};

}  // namespace ledger
