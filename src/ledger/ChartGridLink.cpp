/*
 * Translates between a day on the chart and a row in the grid, in both directions. A click goes
 * from the day to its first entry number, from there to a stored row and then to the grid's view
 * row. In the other direction, a change of focused row or a refreshed chart sends the focused
 * row's date back as the mark. The three objects are held by QPointer, so one that is destroyed
 * reads as null.
 */
#include "ledger/ChartGridLink.h"

#include "db/Query.h"
#include "db/RowStore.h"
#include "ledger/TF_GraficoSaldoProduto.h"
#include "ui/Guard.h"
#include "ui/ProgressWindow.h"
#include "ui/grid/GridView.h"

#include <QDateTime>

#include <algorithm>

namespace ledger {

ChartGridLink::ChartGridLink(TF_GraficoSaldoProduto* chart, ui::GridView* grid, db::Query* ledger)
    : QObject(chart), m_chart(chart), m_grid(grid), m_ledger(ledger)
{
    setObjectName(QStringLiteral("ChartGridLink"));
    ui::connect(chart, &TF_GraficoSaldoProduto::dayClicked, this, [this](const QDate& day) { goToDay(day); });
    ui::connect(chart, &TF_GraficoSaldoProduto::refreshed, this, [this] { markCurrentRow(); });
    ui::connect(grid, &ui::GridView::focusedRowChanged, this, [this] { markCurrentRow(); });
    // Marks the row already focused, for which no signal will come.
    markCurrentRow();
}

bool ChartGridLink::goToDay(const QDate& day)
{
    if (!m_chart || !m_grid || !m_ledger || !m_ledger->isActive())
        return false;
    const QDate target = m_chart->days().nearest(day);
    // With no movements, nearest gives an invalid date, which matches no day and so yields no
    // entry.
    const std::optional<double> entry = m_chart->days().firstEntry(target);
    if (!entry)
        return false;
    const int row = rowOfEntry(*entry);
    // The grid is tested again because the search may have read more rows in between.
    if (row < 0 || !m_grid)
        return false;
    const int viewRow = m_grid->viewRow(row);
    if (viewRow < 0)
        return false;
    m_grid->setFocusedRow(viewRow);
    m_grid->setFocus();
    return true;
}

int ChartGridLink::rowOfEntry(double entry)
{
    const int key = m_ledger->fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
    if (key < 0)
        return -1;
    // Remembers where the last search ended, so that after each batch just the new rows are
    // scanned.
    int from = 0;
    auto find = [&]() -> int {
        const db::RowStore& rows = m_ledger->rows();
        for (int r = from; r < rows.rowCount(); ++r)
            if (!rows.isNull(r, key) && rows.number(r, key) == entry)
                return r;
        from = rows.rowCount();
        return -1;
    };
    int row = find();
    if (row >= 0 || m_ledger->allFetched())
        return row;
    // Not read yet: more rows, a batch twice the rows held at a time, until it comes.
    ui::ProgressWindow window(TF_GraficoSaldoProduto::windowCaption(), m_grid ? m_grid->window() : nullptr);
    while (row < 0 && !m_ledger->allFetched()) {
        // With 300 rows held the figure passed is 1000; with 3000 it is 6000. Growing it with the
        // rows held keeps the number of rounds low on a long ledger.
        if (!ui::fetchAllRows(*m_ledger, window, std::max(2 * m_ledger->recordCount(), 1000)))
            return -1;
        row = find();
    }
    return row;
}

void ChartGridLink::markCurrentRow()
{
    if (!m_chart || !m_grid)
        return;
    const int row = m_grid->focusedRow();
    const QVariant date = row < 0 ? QVariant() : m_grid->value(row, QStringLiteral("DATA_SALDO"));
    // With no focused row or a null date the chart receives an invalid date in place of a day.
    m_chart->setMarkedDay(date.isNull() ? QDate() : date.toDateTime().date());
}

}  // namespace ledger
