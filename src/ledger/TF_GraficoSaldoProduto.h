#pragma once

#include "ledger/BalanceEngine.h"
#include "ledger/ChartDays.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPainter;

class QChart;
class QChartView;
class QCategoryAxis;
class QValueAxis;

namespace framework {
class SpeedButton;
class ToolBar;
}

namespace ui {
class TranslationTable;
}


// The balance chart of the ledger screen: the product's balance over the period of the last
// load as a step line, the day's entries and exits as bars, the stretches below zero shaded,
// drag to zoom, double-click or Esc back to the whole period, and the chart saved as PNG or PDF.
// Non-modal, owned by the ledger screen, refreshed by each load.
class TF_GraficoSaldoProduto : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_GraficoSaldoProduto)
public:
    explicit TF_GraficoSaldoProduto(QWidget* parent = nullptr);
    ~TF_GraficoSaldoProduto() override;

    // Draws the load from the rows held by rows (every row of the load: the caller fetches them).
    void refresh(const db::RowStore& rows, const ledger::LedgerLoad& load);
    // Empties the chart and says why in the caption line.
    void clear(const QString& reason);

    // The warning shown in place of the window when there is nothing to draw, in the active
    // language.
    static QString noProductWarning();
    // The window's caption in the active language (also the caption of the reading's progress).
    static QString windowCaption();
    // The caption line after the user cancelled reading the load's rows.
    static QString readingCancelledNote();
    // The caption line's text for a number of negative stretches, in a language.
    static QString negativeStretchesText(int count, int language);

    // Saves the chart to a file chosen by the user: .png or .pdf, an existing file replaced only
    // when the user agrees; nothing is written when the user cancels. Throws when the file cannot
    // be written (an earlier file stays as it was).
    void B_SalvarImagemClick();
    void B_FecharClick();
    // Saves without asking; throws on an unknown extension or a failed write.
    void saveImage(const QString& path);


    // What the chart shows (the chosen measure).
    const ledger::BalanceChart& shownChart() const { return m_data.of(measure()); }
    bool hasData() const { return m_hasData; }
    ledger::ChartMeasure measure() const;
    void setMeasure(ledger::ChartMeasure measure);
    // Whole period again after a zoom.
    void resetZoom();
    bool isZoomed() const;
    // The tooltip text of a day, and of the point of the chart view under pos (empty outside
    // the plot or the period).
    QString dayTooltip(const QDate& date) const;
    QString tooltipAt(const QPoint& viewPos) const;
    // The day under a point of the chart view (invalid outside the plot or the period).
    QDate dayAt(const QPoint& viewPos) const;

    framework::ToolBar* ToolBar1;
    framework::SpeedButton* B_SalvarImagem;
    framework::SpeedButton* B_Fechar;
    QLabel* lblMedida;
    QComboBox* cbMedida;
    QChartView* ChartView1;
    QLabel* lblResumo;  // the caption line
    ui::TranslationTable* siLang_F_GraficoSaldoProduto;

    // The day of the grid's current row, marked with a vertical line across the plot (invalid:
    // no mark). The line follows zooms and is not part of a saved image.
    void setMarkedDay(const QDate& day);
    QDate markedDay() const { return m_marked; }
    // Where the mark stands in the chart view (nothing when out of sight).
    std::optional<int> markerX() const;
    // The middle of a day on the plot, in the chart view's viewport (nothing out of sight).
    std::optional<QPoint> dayPoint(const QDate& day) const;
    QWidget* plotWidget() const;
    // The movements of each day drawn: how many, and the first.
    const ledger::ChartDays& days() const { return m_days; }

    QChart* chart() const;
    // The chart's title as plain text (the chart itself holds it escaped for rich text).
    QString title() const { return m_title; }
    QCategoryAxis* dateAxis() const { return m_axisX; }
    QValueAxis* balanceAxis() const { return m_axisBalance; }
    QValueAxis* movementAxis() const { return m_axisMoves; }

signals:
    // A click on the plot without a drag: the day under it (which may have no movements or lie
    // outside the period).
    void dayClicked(const QDate& day);
    // Drawn again from a load's rows.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the chart view asks of the window (defined with the window).
    class ViewLink;

    // The day under a point of the view's plot, in or out of the period.
    QDate plotDayAt(const QPoint& viewPos) const;
    std::optional<double> markerInChart() const;
    void drawMarker(QPainter& painter) const;

    void buildTranslations();
    void redraw();
    void drawSeries();
    void placeDateLabels();
    // The title names the product and the days in sight (the zoomed ones after a zoom).
    void updateTitle();
    QString summary() const;
    QString text(const char* key) const;
    QString formatQuantity(double value) const;

    ledger::BalanceCharts m_data;
    bool m_hasData = false;
    QString m_reason;              // why the chart is empty
    QString m_title;               // the chart's title as plain text
    QChart* m_chart = nullptr;
    QCategoryAxis* m_axisX = nullptr;
    QValueAxis* m_axisBalance = nullptr;
    QValueAxis* m_axisMoves = nullptr;
    bool m_placingLabels = false;
    ledger::ChartDays m_days;
    QDate m_marked;
    std::unique_ptr<ViewLink> m_viewLink;
};
