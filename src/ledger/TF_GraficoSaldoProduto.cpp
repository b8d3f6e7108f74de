/*
 * Draws one product's stock balance over a period as a black step line, with the day's entries and
 * exits as bars and the negative stretches shaded, and can save the picture as PNG or PDF. Data
 * comes in through refresh or goes out through clear; both end in redraw, which rebuilds the
 * series from m_data. Changing the measure or the language redraws from the same stored data
 * without reading the ledger again. Zooming moves the date axis, whose signal lays out the date
 * labels, the bar widths and the title anew. The mouse reaches the window through a small link
 * object given to the chart view, which also lets the window paint the marked day over the chart.
 */
#include "ledger/TF_GraficoSaldoProduto.h"

#include "db/Format.h"
#include "db/RowStore.h"
#include "db/Value.h"
#include "framework/ToolBand.h"
#include "ledger/BalanceChartView.h"
#include "ledger/ChartAxes.h"
#include "ledger/ChartTexts.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/SaveFileDialog.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>


// --- the window ---

namespace {

using ledger::ChartMeasure;
using ledger::kValueIntervals;

const QColor kEntryBlue(0, 0, 255);
const QColor kExitRed(255, 0, 0);
// The low alpha (48 of 255) lets the grid lines show through the shaded bands.
const QColor kNegativeShade(255, 0, 0, 48);

// Puts zero exactly on a tick, with the given number of intervals below it. With a step of 50 and
// below = 1 the range starts at -50 and the second tick from the bottom is zero. Both value axes
// get the same number of ticks and the same below, so their zeros lie at one height although their
// steps differ.
void setAxis(QValueAxis* axis, double step, int below)
{
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(kValueIntervals + 1);
    axis->setRange(-below * step, (kValueIntervals - below) * step);
    // The inner text becomes a printf format: 2 decimals give %.2f.
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(ledger::decimalsOf(step)));
}

} // namespace

// Passes the chart view's questions and mouse events on to the window. It holds a plain reference,
// so it must not be used after the window is gone; being nested, it can reach the window's private
// methods.
class TF_GraficoSaldoProduto::ViewLink : public BalanceChartView::Owner {
public:
    explicit ViewLink(TF_GraficoSaldoProduto& window)
        : m_window(window)
    {
    }
    QString tooltipAt(const QPoint& viewPos) const override { return m_window.tooltipAt(viewPos); }
    void resetZoom() override { m_window.resetZoom(); }
    void clickedAt(const QPoint& viewPos) override
    {
        // A day without movements is emitted too. A click outside the plot area, or on a window
        // without data, yields an invalid date and emits nothing.
        const QDate day = m_window.plotDayAt(viewPos);
        if (day.isValid())
            emit m_window.dayClicked(day);
    }
    void drawOver(QPainter& painter) const override { m_window.drawMarker(painter); }

private:
    TF_GraficoSaldoProduto& m_window;
};

// Builds the window in an order its handlers depend on: toolbar and measure box, chart and axes,
// view, summary label, then the signal connections, and the texts last. It ends in the empty
// state, showing the no-product warning until refresh brings data.
TF_GraficoSaldoProduto::TF_GraficoSaldoProduto(QWidget* parent)
    : QDialog(parent)
    , siLang_F_GraficoSaldoProduto(new ui::TranslationTable(this))
{
    setObjectName(QStringLiteral("F_GraficoSaldoProduto"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setModal(false);
    resize(1024, 768);

    ToolBar1 = new framework::ToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(36);
    ToolBar1->setButtonHeight(34);
    // As wide as its longest caption ("Guardar imagen…" in bold).
    B_SalvarImagem = ToolBar1->addButton(QStringLiteral("B_SalvarImagem"), QString(), 124, framework::ToolPicture::Image);
    B_Fechar = ToolBar1->addButton(QStringLiteral("B_Fechar"), QString(), 70, framework::ToolPicture::Exit);
    ToolBar1->addSeparator(QStringLiteral("ToolButton1"), 16, false);
    // The measure's caption and box, centred on the buttons' height.
    auto* measureBox = new QWidget(ToolBar1);
    measureBox->setFixedSize(250, 34);
    auto* measureLine = new QHBoxLayout(measureBox);
    measureLine->setContentsMargins(0, 0, 0, 0);
    measureLine->setSpacing(6);
    lblMedida = new QLabel(measureBox);
    lblMedida->setObjectName(QStringLiteral("lblMedida"));
    lblMedida->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbMedida = new QComboBox(measureBox);
    cbMedida->setObjectName(QStringLiteral("cbMedida"));
    // The captions stay empty here because redraw writes them, with the unit. The measure is read
    // back from the item data, while setMeasure relies on this order: quantity at 0, units at 1.
    cbMedida->addItem(QString(), static_cast<int>(ChartMeasure::Quantity));
    cbMedida->addItem(QString(), static_cast<int>(ChartMeasure::Units));
    cbMedida->setFixedWidth(170);
    lblMedida->setBuddy(cbMedida);
    measureLine->addWidget(lblMedida, 1);
    measureLine->addWidget(cbMedida);
    ToolBar1->addItem(measureBox);

    m_chart = new QChart();
    m_chart->setObjectName(QStringLiteral("Chart1"));
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(QLocale());
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont titleFont = m_chart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSize(11);
    m_chart->setTitleFont(titleFont);

    m_axisX = new QCategoryAxis(m_chart);
    m_axisX->setObjectName(QStringLiteral("AxisDatas"));
    // Puts each label at its own value, the centre of its day, instead of in the middle of the
    // interval that ends there.
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_axisBalance = new QValueAxis(m_chart);
    m_axisBalance->setObjectName(QStringLiteral("AxisSaldo"));
    m_axisMoves = new QValueAxis(m_chart);
    m_axisMoves->setObjectName(QStringLiteral("AxisMovimento"));
    // The balance axis' grid lines serve both axes, since setAxis gives them the same ticks.
    m_axisMoves->setGridLineVisible(false);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisBalance, Qt::AlignLeft);
    m_chart->addAxis(m_axisMoves, Qt::AlignRight);

    // Must exist before the view, which is handed a reference to it.
    m_viewLink = std::make_unique<ViewLink>(*this);
    ChartView1 = new BalanceChartView(m_chart, *m_viewLink, this);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setFocusPolicy(Qt::StrongFocus);

    lblResumo = new QLabel(this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setWordWrap(true);
    lblResumo->setTextFormat(Qt::PlainText);
    lblResumo->setContentsMargins(8, 4, 8, 6);
    lblResumo->setFont(framework::screenFont(9, true));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ChartView1, 1);
    layout->addWidget(lblResumo);

    auto* save = new QAction(this);
    save->setObjectName(QStringLiteral("SalvarImagem1"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    addAction(save);

    ui::connect(B_SalvarImagem, &QAbstractButton::clicked, this, [this] { B_SalvarImagemClick(); });
    ui::connect(save, &QAction::triggered, this, [this] { B_SalvarImagemClick(); });
    ui::connect(B_Fechar, &QAbstractButton::clicked, this, [this] { B_FecharClick(); });
    // Connected after the items were added: adding the first one moves the index from -1 to 0,
    // which would call redraw before the axes and the summary label exist.
    ui::connect(cbMedida, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    // Date labels and bar widths follow the visible period and the room for them.
    ui::connect(m_axisX, &QValueAxis::rangeChanged, this, [this] {
        placeDateLabels();
        updateTitle();
    });
    ui::connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeDateLabels(); });

    buildTranslations();
    // The measure captions, axis titles, series names and summary are not bound to the table, so a
    // change of language has to write them again.
    ui::connect(siLang_F_GraficoSaldoProduto, &ui::TranslationTable::retranslated, this, [this] { redraw(); });
    // Needs the texts of buildTranslations and the axes, as it goes through redraw.
    clear(noProductWarning());
}

// The axis and the chart can still emit while the base class destroys the child widgets. By then
// this class's members are gone, so the handlers that use them are disconnected first.
TF_GraficoSaldoProduto::~TF_GraficoSaldoProduto()
{
    QObject::disconnect(m_axisX, nullptr, this, nullptr);
    QObject::disconnect(m_chart, nullptr, this, nullptr);
}

void TF_GraficoSaldoProduto::buildTranslations()
{
    ui::TranslationTable* t = siLang_F_GraficoSaldoProduto;
    t->setObjectName(QStringLiteral("siLang_F_GraficoSaldoProduto"));
    // The shared texts go in before the binds, since the window title is bound by a key that must
    // already be in the table.
    for (const ledger::ChartText& text : ledger::chartTexts())
        t->addText(QString::fromLatin1(text.key), QString::fromUtf8(text.pt), QString::fromUtf8(text.es),
                   QString::fromUtf8(text.en));
    t->bind(this, "windowTitle", QStringLiteral("CAPTION"));
    t->bind(B_SalvarImagem, "text", QStringLiteral("Salvar imagem…"), QStringLiteral("Guardar imagen…"),
            QStringLiteral("Save image…"));
    t->bind(B_Fechar, "text", QStringLiteral("&Fechar"), QStringLiteral("&Cerrar"), QStringLiteral("&Close"));
    t->bind(lblMedida, "text", QStringLiteral("&Medida:"), QStringLiteral("&Medida:"), QStringLiteral("&Measure:"));
}

QString TF_GraficoSaldoProduto::text(const char* key) const
{
    return siLang_F_GraficoSaldoProduto->text(QString::fromLatin1(key));
}

// Static, and so read from the application's current language instead of this window's table: the
// ledger screen asks for the warning before any chart window exists.
QString TF_GraficoSaldoProduto::noProductWarning()
{
    return ledger::chartText("SEM_PRODUTO", ui::LangDispatcher::currentLanguage());
}

QString TF_GraficoSaldoProduto::windowCaption()
{
    return ledger::chartText("CAPTION", ui::LangDispatcher::currentLanguage());
}

QString TF_GraficoSaldoProduto::readingCancelledNote()
{
    return ledger::chartText("CANCELADO", ui::LangDispatcher::currentLanguage());
}

QString TF_GraficoSaldoProduto::negativeStretchesText(int count, int language)
{
    if (count == 0)
        return ledger::chartText("NEG_0", language);
    if (count == 1)
        return ledger::chartText("NEG_1", language);
    return ledger::chartText("NEG_N", language).arg(count);
}

QChart* TF_GraficoSaldoProduto::chart() const
{
    return m_chart;
}

ChartMeasure TF_GraficoSaldoProduto::measure() const
{
    return static_cast<ChartMeasure>(cbMedida->currentData().toInt());
}

// A real change of index triggers redraw through the box's signal; setting the measure already
// shown does nothing.
void TF_GraficoSaldoProduto::setMeasure(ChartMeasure measure)
{
    cbMedida->setCurrentIndex(measure == ChartMeasure::Units ? 1 : 0);
}

// Replaces what is shown by the given rows. Both measures are built at once, so switching between
// them later needs only a redraw. The marked day survives a refresh, unlike a clear. A load
// without a product is turned into the empty state and emits no refreshed signal.
void TF_GraficoSaldoProduto::refresh(const db::RowStore& rows, const ledger::LedgerLoad& load)
{
    if (!load.valid || !load.product) {
        clear(noProductWarning());
        return;
    }
    m_data = ledger::buildBalanceCharts(rows, load.first, load.last);
    // A code or name the rows did not supply is taken from the selection the load was made with,
    // so the title still names the product.
    for (ledger::BalanceChart* c : {&m_data.quantity, &m_data.units}) {
        if (c->productCode.isEmpty())
            c->productCode = load.productCode;
        if (c->productName.isEmpty())
            c->productName = load.productName;
    }
    m_days = ledger::ChartDays::of(rows);
    m_hasData = true;
    m_reason.clear();
    redraw();
    // Emitted last, so that a listener finds the new series and axis ranges already in place.
    emit refreshed();
}

// Empties the data, the movement counts and the marked day, and keeps the reason, which redraw
// shows in the summary label in place of the chart.
void TF_GraficoSaldoProduto::clear(const QString& reason)
{
    m_data = {};
    m_days = {};
    m_marked = {};
    m_hasData = false;
    m_reason = reason;
    redraw();
}

bool TF_GraficoSaldoProduto::isZoomed() const
{
    return m_chart->isZoomed();
}

void TF_GraficoSaldoProduto::resetZoom()
{
    if (m_chart->isZoomed())
        m_chart->zoomReset();
}

// Rebuilds the chart from m_data. The zoom is undone before the series are removed and new ranges
// are set, so a redraw shows the whole period again. removeAllSeries also deletes the series, so
// no pointer to one may be kept across a redraw.
void TF_GraficoSaldoProduto::redraw()
{
    resetZoom();
    m_chart->removeAllSeries();

    // The first caption carries the quantity's unit whichever measure is selected: with the unit
    // KG it ends in (KG).
    const QString unit = m_data.quantity.unit;
    cbMedida->setItemText(0, unit.isEmpty() ? text("MEDIDA_QTD")
                                            : QStringLiteral("%1 (%2)").arg(text("MEDIDA_QTD"), unit));
    cbMedida->setItemText(1, text("MEDIDA_UN"));

    const bool drawn = m_hasData;
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_axisX), static_cast<QAbstractAxis*>(m_axisBalance),
                                static_cast<QAbstractAxis*>(m_axisMoves)})
        axis->setVisible(drawn);
    if (!drawn) {
        m_title.clear();
        m_chart->setTitle(QString());
        lblResumo->setText(m_reason);
        return;
    }
    drawSeries();
    // Has to follow drawSeries, as it reads the date axis set there. It is called outright because
    // setting the same range as before emits no rangeChanged, and then a new product's name would
    // not reach the title.
    updateTitle();
    lblResumo->setText(summary());
}

void TF_GraficoSaldoProduto::updateTitle()
{
    if (!m_hasData)
        return;
    const ledger::BalanceChart& data = shownChart();
    // The days the axis shows: all of the load's period, or the part a zoom keeps in sight.
    const QDate from = QDate::fromJulianDay(static_cast<qint64>(std::floor(m_axisX->min() + 0.5)));
    // A day covers half a unit either side of its number, so both ends are rounded to the day they
    // fall in. An axis from 100.2 to 104.3 gives floor(100.7) = 100 and ceil(103.8) = 104; the
    // unzoomed 99.5 to 104.5 also gives 100 and 104.
    const QDate to = QDate::fromJulianDay(static_cast<qint64>(std::ceil(m_axisX->max() - 0.5)));
    const QDate first = std::clamp(from, data.first, data.last);
    // The lower bound is the clamped first day, so the title's period never runs backwards and
    // std::clamp gets ordered bounds, provided the chart's own first day is not after its last.
    const QDate last = std::clamp(to, first, data.last);
    QString title = data.productCode;
    if (!data.productName.isEmpty())
        title += (title.isEmpty() ? QString() : QStringLiteral(" - ")) + data.productName;
    title += QStringLiteral(" (%1)").arg(text("PERIODO").arg(db::dateToText(first), db::dateToText(last)));
    // The chart shows its titles as rich text; names from the database are shown as they are.
    m_title = title;
    // m_title keeps the unescaped text, which saveImage uses as the PDF's document title.
    m_chart->setTitle(title.toHtmlEscaped());
}

// Units are written as plain numbers without a suffix; quantities get three decimals and the unit,
// when there is one. The local variable hides the text() method from here on.
QString TF_GraficoSaldoProduto::formatQuantity(double value) const
{
    if (measure() == ChartMeasure::Units)
        return db::floatToText(value);
    QString text = db::formatFloat(QStringLiteral("##,###,##0.000"), value);
    if (!m_data.quantity.unit.isEmpty())
        text += QLatin1Char(' ') + m_data.quantity.unit;
    return text;
}

// Joins the notes that apply with semicolons. With 2 negative stretches and 1 skipped row it gives
// NEG_N filled with 2, then IGN_1. A chart without rows says so instead of counting stretches.
QString TF_GraficoSaldoProduto::summary() const
{
    const ledger::BalanceChart& data = shownChart();
    const int language = siLang_F_GraficoSaldoProduto->language();
    QStringList parts;
    if (data.rows == 0)
        parts << text("VAZIO");
    else
        parts << negativeStretchesText(static_cast<int>(data.negatives.size()), language);
    if (data.skipped == 1)
        parts << text("IGN_1");
    else if (data.skipped > 1)
        parts << text("IGN_N").arg(data.skipped);
    // Shown when the closing balance of the chart does not agree with the one delivered with the
    // rows; both figures are given.
    if (!data.agrees)
        parts << text("DIFERE").arg(formatQuantity(data.closing), formatQuantity(data.deliveredClosing));
    return parts.join(QStringLiteral("; "));
}

// Sets the axis ranges and adds the series of the selected measure. The order of adding is the
// drawing order: shading at the back, then the bars, then the balance line on top. Expects a chart
// already emptied by redraw.
void TF_GraficoSaldoProduto::drawSeries()
{
    const ledger::BalanceChart& data = shownChart();
    const QString unit = measure() == ChartMeasure::Units ? text("MEDIDA_UN") : data.unit;
    // Half a day is added at each end so that the first and last bars fit whole. A period of a
    // single day still gets a range one day wide.
    const double low = ledger::dayCentre(data.first) - 0.5;
    const double high = ledger::dayCentre(data.last) + 0.5;

    double lowBalance = 0;
    double highBalance = 0;
    double mostIn = 0;
    double mostOut = 0;
    if (data.rows > 0) {
        // Zero is part of the range even when the balance stays far from it. The opening and
        // closing balances count as well, because the line passes through them even if no day has
        // movements.
        lowBalance = std::min({0.0, data.opening, data.closing});
        highBalance = std::max({0.0, data.opening, data.closing});
    }
    for (const ledger::ChartDay& d : data.days) {
        lowBalance = std::min(lowBalance, d.balance);
        highBalance = std::max(highBalance, d.balance);
        mostIn = std::max(mostIn, d.entries);
        mostOut = std::max(mostOut, d.exits);
    }
    // Exits are stored as positive amounts but drawn downwards, so they enter the plan negated.
    // One plan serves both axes, which gives them the same number of intervals below zero.
    const ledger::AxisPlan plan = ledger::planAxes(lowBalance, highBalance, -mostOut, mostIn);
    setAxis(m_axisBalance, plan.stepLeft, plan.below);
    setAxis(m_axisMoves, plan.stepRight, plan.below);
    auto axisTitle = [&unit](const QString& caption) {
        // Escaped because the chart shows axis titles as rich text and the unit comes from the
        // data.
        return (unit.isEmpty() ? caption : QStringLiteral("%1 (%2)").arg(caption, unit)).toHtmlEscaped();
    };
    m_axisBalance->setTitleText(axisTitle(text("SALDO")));
    m_axisMoves->setTitleText(axisTitle(text("EIXO_MOV")));
    // A changed range calls placeDateLabels and updateTitle at once, before the bars of this
    // drawing exist; the call at the end of this method fills them in.
    m_axisX->setRange(low, high);

    auto attach = [this](QAbstractSeries* series, QValueAxis* valueAxis) {
        // A series has to belong to the chart before an axis can be attached to it.
        m_chart->addSeries(series);
        series->attachAxis(m_axisX);
        series->attachAxis(valueAxis);
    };

    // Negative stretches: bands over the whole height of the balance axis.
    if (!data.negatives.empty()) {
        auto* upper = new QLineSeries();
        auto* lower = new QLineSeries();
        const double top = m_axisBalance->max();
        const double bottom = m_axisBalance->min();
        QList<QPointF> points;
        for (const ledger::NegativeStretch& s : data.negatives) {
            const double from = ledger::dayCentre(s.first) - 0.5;
            const double to = ledger::dayCentre(s.last) + 0.5;
            // One outline serves all the stretches: up at the start of a stretch, across the top
            // and down at its end. Days 10 to 12 rise at 9.5 and fall at 12.5. Between stretches
            // the outline runs along the bottom, where the area has no height and nothing is
            // shaded.
            points << QPointF(from, bottom) << QPointF(from, top) << QPointF(to, top) << QPointF(to, bottom);
        }
        upper->replace(points);
        lower->replace({QPointF(points.first().x(), bottom), QPointF(points.last().x(), bottom)});
        auto* shade = new QAreaSeries(upper, lower);
        // The area series does not own its edge lines; as its children they are deleted with it
        // when the chart is redrawn.
        upper->setParent(shade);
        lower->setParent(shade);
        shade->setObjectName(QStringLiteral("SerieNegativo"));
        shade->setName(text("NEGATIVO"));
        shade->setPen(Qt::NoPen);
        shade->setBrush(kNegativeShade);
        attach(shade, m_axisBalance);
    }

    // The day's bars, entries up in blue and exits down in red, as the grid colours them; their
    // points are laid by placeDateLabels, which knows the width of a day on screen.
    auto bars = [&](const char* name, const char* caption, const QColor& colour) {
        auto* upper = new QLineSeries();
        auto* lower = new QLineSeries();
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        lower->setParent(area);
        area->setObjectName(QString::fromLatin1(name));
        area->setName(text(caption));
        area->setPen(Qt::NoPen);
        area->setBrush(colour);
        attach(area, m_axisMoves);
    };
    // The object names are what placeDateLabels uses to find the bars and tell entries from exits,
    // so both places must change together.
    bars("SerieEntradas", "ENTRADAS", kEntryBlue);
    bars("SerieSaidas", "SAIDAS", kExitRed);

    // The balance: the opening balance up to the first day, then a step at each day with
    // movements, to the closing balance at the end of the last day.
    if (data.rows > 0) {
        auto* line = new QLineSeries();
        line->setObjectName(QStringLiteral("SerieSaldo"));
        line->setName(text("SALDO"));
        QList<QPointF> points;
        // Two points for each day, plus the start and end of the period.
        points.reserve(static_cast<qsizetype>(data.days.size()) * 2 + 2);
        points << QPointF(low, data.opening);
        double previous = data.opening;
        for (const ledger::ChartDay& d : data.days) {
            // The step falls at the start of the day, not at its centre. With an opening balance
            // of 10 and a first day ending at 7, the line drops from 10 to 7 on that day's left
            // edge.
            const double x = ledger::dayCentre(d.date) - 0.5;
            points << QPointF(x, previous) << QPointF(x, d.balance);
            previous = d.balance;
        }
        points << QPointF(high, data.closing);
        line->replace(points);
        QPen pen(Qt::black);
        pen.setWidthF(2);
        line->setPen(pen);
        attach(line, m_axisBalance);
    }
    // Needed even though setRange may have made the same call already: the bars added since then
    // have no points yet.
    placeDateLabels();
}

// Lays out whatever depends on the width of a day on screen: the date labels and the corners of
// the bars. It runs at the end of each drawing, on a zoom and when the plot area changes size.
void TF_GraficoSaldoProduto::placeDateLabels()
{
    // Changing the labels makes the chart lay itself out again, which reports a plot area.
    if (m_placingLabels)
        return;
    m_placingLabels = true;
    const auto done = qScopeGuard([this] { m_placingLabels = false; });

    // The loop walks a copy of the label list, so labels can be removed from the axis meanwhile.
    for (const QString& label : m_axisX->categoriesLabels())
        m_axisX->remove(label);
    if (!m_hasData)
        return;
    const double min = m_axisX->min();
    const double max = m_axisX->max();
    // The lower limits keep the divisions below valid while the plot area has no width yet or the
    // range is empty. A plot 930 pixels wide over 31 days gives 30 pixels a day.
    const double width = std::max(1.0, m_chart->plotArea().width());
    const double dayPixels = width / std::max(1e-9, max - min);

    // As many dates as fit side by side: every day, every few days, weeks, months or years.
    const QFontMetrics metrics(m_axisX->labelsFont());
    // Measured on a date with a two-digit day and month, plus 24 pixels of space between
    // neighbours.
    const double labelPixels = metrics.horizontalAdvance(db::dateToText(QDate(2000, 12, 28))) + 24.0;
    m_axisX->setStartValue(min);
    for (const QDate& d : ledger::dateTicks(min, max, dayPixels, labelPixels, shownChart().first))
        m_axisX->append(db::dateToText(d), ledger::dayCentre(d));

    const double half = ledger::barHalfWidth(dayPixels);
    const ledger::BalanceChart& data = shownChart();
    for (QAbstractSeries* s : m_chart->series()) {
        auto* area = qobject_cast<QAreaSeries*>(s);
        const bool entries = s->objectName() == QLatin1String("SerieEntradas");
        if (!area || (!entries && s->objectName() != QLatin1String("SerieSaidas")))
            continue;
        QList<QPointF> points;
        for (const ledger::ChartDay& d : data.days) {
            // An exit of 5 becomes a bar down to -5. A day with no amount on this side gets no
            // points at all.
            const double value = entries ? d.entries : -d.exits;
            if (value == 0)
                continue;
            const double x = ledger::dayCentre(d.date);
            // Four corners a bar. Day 100 with a half width of 0.4 and entries of 25 gives (99.6,
            // 0), (99.6, 25), (100.4, 25), (100.4, 0). From there to the next bar the outline
            // follows zero, level with the lower edge, so nothing is filled.
            points << QPointF(x - half, 0) << QPointF(x - half, value) << QPointF(x + half, value)
                   << QPointF(x + half, 0);
        }
        area->upperSeries()->replace(points);
        // Without bars there is no first or last point to take the lower edge from, so it is
        // emptied instead.
        if (points.isEmpty())
            area->lowerSeries()->clear();
        else
            area->lowerSeries()->replace({QPointF(points.first().x(), 0), QPointF(points.last().x(), 0)});
    }
}

// Takes a position from the view through the scene and the chart to an axis value, then to the day
// whose half-day margins hold it: 100.4 is day 100, 100.5 is day 101. It does not check the day
// against the period; dayAt does that.
QDate TF_GraficoSaldoProduto::plotDayAt(const QPoint& viewPos) const
{
    if (!m_hasData)
        return {};
    const QPointF inChart = m_chart->mapFromScene(ChartView1->mapToScene(viewPos));
    if (!m_chart->plotArea().contains(inChart))
        return {};
    const QList<QAbstractSeries*> series = m_chart->series();
    if (series.isEmpty())
        return {};
    // The mapping needs a series to refer to. They all share the date axis, so the last one serves
    // as well as another for x.
    const double x = m_chart->mapToValue(inChart, series.last()).x();
    return QDate::fromJulianDay(static_cast<qint64>(std::floor(x + 0.5)));
}

QDate TF_GraficoSaldoProduto::dayAt(const QPoint& viewPos) const
{
    const QDate day = plotDayAt(viewPos);
    const ledger::BalanceChart& data = shownChart();
    // The right edge of the whole period rounds up to the day after it: with 130 as the last day,
    // 130.5 gives 131, which is dropped here.
    if (!day.isValid() || day < data.first || day > data.last)
        return {};
    return day;
}

// An invalid date removes the marker. A repaint of the view is enough, because the marker is
// painted over the chart and is not one of its series.
void TF_GraficoSaldoProduto::setMarkedDay(const QDate& day)
{
    if (day == m_marked)
        return;
    m_marked = day;
    ChartView1->viewport()->update();
}

// The marker's x in chart coordinates, or nothing when there is no data, no marked day, or a zoom
// has put that day out of sight.
std::optional<double> TF_GraficoSaldoProduto::markerInChart() const
{
    const QList<QAbstractSeries*> series = m_chart->series();
    if (!m_hasData || !m_marked.isValid() || series.isEmpty())
        return std::nullopt;
    // x values are Julian days, each day's bar centred on its number.
    const double x = m_chart->mapToPosition(QPointF(double(m_marked.toJulianDay()), 0), series.last()).x();
    const QRectF plot = m_chart->plotArea();
    if (x < plot.left() || x > plot.right())
        return std::nullopt;
    return x;
}

// Draws in scene coordinates, and restores the painter so that its dashed pen does not carry over
// into later painting.
void TF_GraficoSaldoProduto::drawMarker(QPainter& painter) const
{
    const std::optional<double> x = markerInChart();
    if (!x)
        return;
    const QRectF plot = m_chart->plotArea();
    painter.save();
    QPen pen(QColor(0, 0, 128));
    pen.setWidthF(1.5);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(m_chart->mapToScene(QPointF(*x, plot.top())), m_chart->mapToScene(QPointF(*x, plot.bottom())));
    painter.restore();
}

std::optional<int> TF_GraficoSaldoProduto::markerX() const
{
    const std::optional<double> x = markerInChart();
    if (!x)
        return std::nullopt;
    // The height passed in only completes the point; the x is in view coordinates, as tooltipAt
    // and clickedAt receive them.
    return ChartView1->mapFromScene(m_chart->mapToScene(QPointF(*x, m_chart->plotArea().center().y()))).x();
}

// The way back from plotDayAt: the view position of a day's centre, halfway up the plot. A day
// zoomed out of sight gives nothing.
std::optional<QPoint> TF_GraficoSaldoProduto::dayPoint(const QDate& day) const
{
    const QList<QAbstractSeries*> series = m_chart->series();
    if (!m_hasData || !day.isValid() || series.isEmpty())
        return std::nullopt;
    const QRectF plot = m_chart->plotArea();
    const double x = m_chart->mapToPosition(QPointF(double(day.toJulianDay()), 0), series.last()).x();
    if (x < plot.left() || x > plot.right())
        return std::nullopt;
    return ChartView1->mapFromScene(m_chart->mapToScene(QPointF(x, plot.center().y())));
}

QWidget* TF_GraficoSaldoProduto::plotWidget() const
{
    return ChartView1->viewport();
}

QString TF_GraficoSaldoProduto::dayTooltip(const QDate& date) const
{
    const ledger::BalanceChart& data = shownChart();
    if (!m_hasData || data.rows == 0 || !date.isValid())
        return {};
    const ledger::ChartDay day = data.dayOn(date);
    // The number of movements comes from the load's rows, the amounts from the selected measure.
    // The nine values go in with a single arg call, so a percent sign inside one of them is not
    // taken for a placeholder.
    return QStringLiteral("%1\n%2: %3\n%4: %5\n%6: %7\n%8: %9")
        .arg(db::dateToText(date), text("MOVIMENTOS"), QLocale().toString(m_days.count(date)), text("ENTRADAS"),
             formatQuantity(day.entries), text("SAIDAS"), formatQuantity(day.exits), text("SALDO"),
             formatQuantity(day.balance));
}

QString TF_GraficoSaldoProduto::tooltipAt(const QPoint& viewPos) const
{
    return dayTooltip(dayAt(viewPos));
}

void TF_GraficoSaldoProduto::keyPressEvent(QKeyEvent* event)
{
    // Esc first returns a zoomed chart to the whole period; on the whole period it closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_chart->isZoomed()) {
        ui::guard(this, [this] { resetZoom(); });
        // Accepted without reaching QDialog, whose own handling of Esc would close the window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_GraficoSaldoProduto::B_FecharClick()
{
    close();
}

void TF_GraficoSaldoProduto::B_SalvarImagemClick()
{
    ui::SaveFileRequest request;
    request.parent = this;
    request.title = text("SALVAR_TITULO");
    request.types = {{text("FILTRO_PNG"), QStringLiteral("png")}, {text("FILTRO_PDF"), QStringLiteral("pdf")}};
    request.replaceQuestion = text("ARQ_EXISTE");
    const QString name = ui::chooseSaveFile(request);
    // An empty name ends the command with nothing written.
    if (name.isEmpty())
        return;
    saveImage(name);
}

// Writes the chart as it is on screen, zoom included, in the format the suffix names; upper case
// is accepted, so .PNG works. Another suffix is refused before a file is opened. Failures are
// thrown with a translated message for the caller to show.
void TF_GraficoSaldoProduto::saveImage(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf");
    if (!pdf && suffix != QLatin1String("png"))
        throw std::runtime_error(text("EXTENSAO").toStdString());
    // Builds the exception without throwing it, so each failing step below still has its own
    // throw.
    auto failed = [this, &path](const QString& reason) {
        return std::runtime_error(text("ERRO_GRAVAR").arg(path, reason).toStdString());
    };

    // Written beside the target and put in its place at the end: a failure leaves an earlier
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    if (pdf) {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Conta Corrente Produto"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Discards what was written so far, so the target keeps its earlier contents.
            file.cancelWriting();
            throw failed(file.errorString());
        }
        // Scales the visible part of the view to the page, keeping its proportions.
        ChartView1->render(&painter, QRectF(0, 0, writer.width(), writer.height()), ChartView1->viewport()->rect());
        // Ending the painter completes the PDF, so it has to come before the commit.
        painter.end();
    } else {
        const QPixmap picture = ChartView1->grab();
        if (!picture.save(&file, "PNG")) {
            file.cancelWriting();
            throw failed(file.errorString());
        }
    }
    // Only here does the new file take the target's place; a failed commit is reported like the
    // other write errors.
    if (!file.commit())
        throw failed(file.errorString());
}
