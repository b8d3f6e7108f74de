#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>

class TF_GraficoSaldoProduto;

namespace db {
class Query;
}
namespace ui {
class GridView;
}

namespace ledger {

// Keeps the balance chart and the ledger's grid in step. A click on a day of the chart makes the
// first movement of that day (or of the nearest day with movements) the grid's current row,
// reading the rows the grid does not hold yet with the progress window and Cancel; the chart
// marks the day of the grid's current row. Lives as long as the chart (its child).
class ChartGridLink : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ChartGridLink)
public:
    ChartGridLink(TF_GraficoSaldoProduto* chart, ui::GridView* grid, db::Query* ledger);

    // The first movement of day, or of the day with movements nearest to it, as the grid's
    // current row. False when there is none to go to: no movements, the user cancelled the
    // reading, or the grid's own filter hides that movement (then nothing moves).
    bool goToDay(const QDate& day);
    // The chart's mark on the day of the grid's current row.
    void markCurrentRow();

private:
    // The row of the store holding the movement entry, reading more rows as needed; -1 when it
    // is not in the data set or the reading was cancelled.
    int rowOfEntry(double entry);

    QPointer<TF_GraficoSaldoProduto> m_chart;
    QPointer<ui::GridView> m_grid;
    QPointer<db::Query> m_ledger;
};

}  // namespace ledger
