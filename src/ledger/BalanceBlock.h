#pragma once

#include <QColor>
#include <QGroupBox>
#include <QString>

class QLabel;

namespace db {
class Query;
}

namespace ledger {

class PesoMedio;

// A bold label in colour that shows its text as typed, never as markup (names and descriptions
// come from the database).
QLabel* boldLabel(const QString& text, const QColor& colour, QWidget* parent);

// The product's balances on the ledger screen: rows "Unidade", "Quantidade" and "Peso Médio",
// columns Inicial, Entradas, Saídas, Saldo Atual, read from the ledger's current row. It stays
// anchored to the top right of its parent: the distance to the parent's right edge is kept.
class BalanceBlock : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY(BalanceBlock)
public:
    static constexpr int kWidth = 622;
    static constexpr int kHeight = 75;

    // ledger: the data set whose movements the weight line under the block counts.
    BalanceBlock(QWidget* parent, db::Query* ledger);

    // The current row's balances and unit, or blanks when the ledger is closed or empty.
    void refresh(db::Query& ledger);
    // Places the block's left edge at left (-1: where the kept right distance puts it).
    void place(int left = -1);
    // The weight row and the line under the block.
    PesoMedio* pesoMedio() const { return m_peso; }

private:
    int m_rightMargin = 8;
    QLabel* m_balance[2][4] = {};
    QLabel* m_unit[4] = {};
    PesoMedio* m_peso = nullptr;
};

}  // namespace ledger
