#pragma once

#include <QDate>

#include <map>
#include <optional>

namespace db {
class RowStore;
}

namespace ledger {

// The movements of each day of a load, for the balance chart's tooltip and its clicks: how many
// a day has, and its first in the ledger's order (the lowest entry number of the day: the order
// the running balances follow within a day).
class ChartDays {
public:
    struct Day {
        int count = 0;
        std::optional<double> firstEntry;  // SEQUENCIAL_MATERIAL, when the rows carry it
    };

    // From the rows of a load (DATA_SALDO and SEQUENCIAL_MATERIAL; a row without a date counts
    // nowhere).
    static ChartDays of(const db::RowStore& rows);

    int count(const QDate& date) const;
    std::optional<double> firstEntry(const QDate& date) const;
    // The day with movements nearest to date, the earlier of two as near; invalid when none.
    QDate nearest(const QDate& date) const;
    bool isEmpty() const { return m_days.empty(); }

private:
    std::map<qint64, Day> m_days;  // by Julian day
};

}  // namespace ledger
