#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace db {
class RowStore;
}

// The balance chart's numbers, apart from any window: what a load's rows add up to, day by day.
namespace ledger {

// The column of the ledger rows named name (in any case), -1 when they have none.
int columnOf(const db::RowStore& rows, const char* name);

// The ledger's two measures: the quantity in the product's unit of measure (QUANTIDADE, the
// _KG balances) or the quantity in units (QUANTIDADE2, the _UN balances).
enum class ChartMeasure { Quantity, Units };

// One day with movements: what came in, what went out and the balance after both.
struct ChartDay {
    QDate date;
    double entries = 0;
    double exits = 0;
    double balance = 0;
};

// A run of consecutive days that end below zero.
struct NegativeStretch {
    QDate first;
    QDate last;
};

// The balance of one product over a period, day by day, from the rows of a load.
struct BalanceChart {
    QDate first;                // the period (widened to any row dated outside it)
    QDate last;
    double opening = 0;         // balance before the first day, as the rows deliver it
    double closing = 0;         // the line's last point
    double deliveredClosing = 0;
    bool agrees = true;         // closing equals the rows' closing balance
    std::vector<ChartDay> days; // days with movements, in date order
    std::vector<NegativeStretch> negatives;
    int rows = 0;               // rows read
    int skipped = 0;            // rows without a date, a quantity or an operation E or S
    QString unit;               // CODIGO_UNIDADE_MEDIDA
    QString productCode;
    QString productName;

    // The balance at the end of a day of the period (the opening balance before the first).
    double balanceOn(const QDate& date) const;
    // The day's movements, or a day without any (balance carried) when it had none.
    ChartDay dayOn(const QDate& date) const;
};

// The chart in both measures.
struct BalanceCharts {
    BalanceChart quantity;  // QUANTIDADE, SALDO_ANTERIOR_KG, SALDO_ATUAL_KG
    BalanceChart units;     // QUANTIDADE2, SALDO_ANTERIOR_UN, SALDO_ATUAL_UN
    const BalanceChart& of(ChartMeasure measure) const
    {
        return measure == ChartMeasure::Units ? units : quantity;
    }
};

// Aggregates the ledger rows of one product in one pass: entries ("E") and exits ("S") per day
// of DATA_SALDO, running from the opening balance the rows carry. Sums are exact to the
// millionth, so the last point equals the delivered closing balance whenever the rows add up.
BalanceCharts buildBalanceCharts(const db::RowStore& rows, const QDate& first, const QDate& last);

// What a ledger load asked for, kept by the ledger screen for its chart.
struct LedgerLoad {
    bool valid = false;    // the load ran to its end
    bool product = false;  // with one product
    QString productCode;
    QString productName;
    QDate first;
    QDate last;
};

} // namespace ledger
