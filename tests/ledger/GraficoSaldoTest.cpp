// The balance chart: the day-by-day balance against numbers worked out by hand, its window
// (series, axes, zoom, tooltip, saving), and the ledger's button, shortcut and refresh.

#include "LedgerFixture.h"

#include "db/Format.h"
#include "db/RowStore.h"
#include "ledger/ChartGridLink.h"
#include "ledger/TF_GraficoSaldoProduto.h"
#include "ui/Language.h"
#include "support/ChosenFile.h"
#include "ui/ProgressWindow.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using ledger::BalanceChart;
using ledger::ChartMeasure;
using ledgertest::LedgerTest;
using ledgertest::joined;

namespace {

// A ledger row as the package delivers it, as server text; nullptr is NULL.
struct Row {
    const char* date;
    const char* quantity;
    const char* units;
    const char* operation;
};

// What every row of one product carries alike.
struct Balances {
    const char* openingKg;
    const char* openingUn;
    const char* closingKg;
    const char* closingUn;
};

db::RowStore ledgerRows(const std::vector<Row>& rows, const Balances& b, const char* name = "Sebo Bovino Teste",
                        const char* unit = "KG")
{
    using db::FieldType;
    db::RowStore store({{"DATA_SALDO", FieldType::DateTime},
                        {"QUANTIDADE", FieldType::Float},
                        {"QUANTIDADE2", FieldType::Float},
                        {"OPERACAO", FieldType::Text},
                        {"CODIGO_UNIDADE_MEDIDA", FieldType::Text},
                        {"CODIGO_PRODUTO", FieldType::Float},
                        {"DESCRICAO_PRODUTO", FieldType::Text},
                        {"SALDO_ANTERIOR_UN", FieldType::Float},
                        {"SALDO_ANTERIOR_KG", FieldType::Float},
                        {"SALDO_ATUAL_UN", FieldType::Float},
                        {"SALDO_ATUAL_KG", FieldType::Float}});
    auto cell = [&store](const char* text) { store.appendCell(text, text ? int(std::strlen(text)) : 0); };
    for (const Row& r : rows) {
        store.beginRow();
        for (const char* text : {r.date, r.quantity, r.units, r.operation, unit, "90003", name,
                                 b.openingUn, b.openingKg, b.closingUn, b.closingKg})
            cell(text);
        store.endRow();
    }
    return store;
}

// The hand-worked product of the chart tests (material 9003 in June 2025), rows in ledger
// (entry number) order, which is not date order.
//                 KG                          UN
//   opening       10                           1
//   02/06  S 15              -> -5     S 2           -> -1
//   03/06  E 8, S 1          ->  2     E 1, S 1      -> -1
//   06/06  S 2.5             -> -0.5   S 1           -> -2
//   08/06  E 0.5             ->  0     E 1           -> -1
//   10/06  E 1.25            ->  1.25  E 0           -> -1
//   below zero: KG 02/06 and 06/06-07/06 (0 is not below); UN 02/06-10/06.
const std::vector<Row> kJune = {
    {"2025-06-03 09:30:00", "8", "1", "E"},    {"2025-06-02 00:00:00", "15", "2", "S"},
    {"2025-06-06 00:00:00", "2.5", "1", "S"},  {"2025-06-03 17:00:00", "1", "1", "S"},
    {"2025-06-10 00:00:00", "1.25", "0", "E"}, {"2025-06-08 00:00:00", "0.5", "1", "E"},
};
const Balances kJuneBalances = {"10", "1", "1.25", "-1"};
const QDate kJune1(2025, 6, 1);
const QDate kJune10(2025, 6, 10);

QDate june(int day)
{
    return QDate(2025, 6, day);
}

struct ExpectedDay {
    int day;
    double entries;
    double exits;
    double balance;
};

void expectDays(const BalanceChart& chart, const std::vector<ExpectedDay>& expected)
{
    ASSERT_EQ(chart.days.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chart.days[i].date, june(expected[i].day));
        EXPECT_EQ(chart.days[i].entries, expected[i].entries);
        EXPECT_EQ(chart.days[i].exits, expected[i].exits);
        EXPECT_EQ(chart.days[i].balance, expected[i].balance);
    }
}

std::vector<std::pair<QDate, QDate>> stretches(const BalanceChart& chart)
{
    std::vector<std::pair<QDate, QDate>> out;
    for (const ledger::NegativeStretch& s : chart.negatives)
        out.emplace_back(s.first, s.last);
    return out;
}

TEST(BalanceChartData, DaysBalancesAndNegativeStretchesWorkedOutByHand)
{
    const db::RowStore rows = ledgerRows(kJune, kJuneBalances);
    const ledger::BalanceCharts charts = ledger::buildBalanceCharts(rows, kJune1, kJune10);

    const BalanceChart& kg = charts.quantity;
    EXPECT_EQ(kg.opening, 10);
    expectDays(kg, {{2, 0, 15, -5}, {3, 8, 1, 2}, {6, 0, 2.5, -0.5}, {8, 0.5, 0, 0}, {10, 1.25, 0, 1.25}});
    EXPECT_EQ(stretches(kg), (std::vector<std::pair<QDate, QDate>>{{june(2), june(2)}, {june(6), june(7)}}));
    EXPECT_TRUE(kg.agrees);
    EXPECT_EQ(kg.closing, 1.25);
    EXPECT_EQ(kg.skipped, 0);
    EXPECT_EQ(kg.rows, 6);
    EXPECT_EQ(kg.unit, "KG");
    EXPECT_EQ(kg.productCode, "90003");

    const BalanceChart& un = charts.units;
    EXPECT_EQ(un.opening, 1);
    expectDays(un, {{2, 0, 2, -1}, {3, 1, 1, -1}, {6, 0, 1, -2}, {8, 1, 0, -1}, {10, 0, 0, -1}});
    EXPECT_EQ(stretches(un), (std::vector<std::pair<QDate, QDate>>{{june(2), june(10)}}));
    EXPECT_TRUE(un.agrees);
    EXPECT_EQ(un.closing, -1);

    // Days without movements carry the balance; before the first day, the opening balance.
    EXPECT_EQ(kg.balanceOn(june(1)), 10);
    EXPECT_EQ(kg.balanceOn(june(5)), 2);
    EXPECT_EQ(kg.balanceOn(june(7)), -0.5);
    const ledger::ChartDay quiet = kg.dayOn(june(9));
    EXPECT_EQ(quiet.entries, 0);
    EXPECT_EQ(quiet.exits, 0);
    EXPECT_EQ(quiet.balance, 0);
}

TEST(BalanceChartData, EdgeCases)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
        Balances balances;
        QDate first, last;
        // expected, in KG
        double closing;
        bool agrees;
        int skipped;
        int days;
        std::vector<std::pair<QDate, QDate>> negatives;
        QDate shownFirst, shownLast;
    };
    const Case cases[] = {
        // Sums in decimal, not binary: 0.1 + 0.2 - 0.3 is zero, and zero is not below zero.
        {"exact decimals", {{"2025-06-02", "0.1", "1", "E"}, {"2025-06-02", "0.2", "1", "E"}, {"2025-06-03", "0.3", "2", "S"}},
         {"0", "0", "0", "0"}, kJune1, kJune10, 0, true, 0, 2, {}, kJune1, kJune10},
        // Rows without date, quantity or an operation E or S are left out and counted; the
        // package leaves them out of its balances too.
        {"rows that cannot be placed",
         {{nullptr, "5", "1", "E"}, {"2025-06-02", nullptr, nullptr, "E"}, {"2025-06-02", "7", "1", nullptr},
          {"2025-06-02", "7", "1", "X"}, {"2025-06-04", "3", "1", "E"}},
         {"1", "0", "4", "1"}, kJune1, kJune10, 4, true, 4, 1, {}, kJune1, kJune10},
        // A closing balance the rows do not add up to is not papered over.
        {"closing that differs", {{"2025-06-04", "3", "1", "E"}}, {"1", "0", "5", "1"}, kJune1, kJune10, 4, false, 0, 1,
         {}, kJune1, kJune10},
        // Negative from the start with no movements: one stretch over the whole period.
        {"negative without movements", {{"2025-06-05", "0", "0", "E"}}, {"-2", "0", "-2", "0"}, kJune1, kJune10, -2,
         true, 0, 1, {{kJune1, kJune10}}, kJune1, kJune10},
        // A row dated outside the period is drawn at its date: the period widens to it.
        {"row outside the period", {{"2025-06-12", "1", "1", "S"}}, {"0", "0", "-1", "-1"}, kJune1, kJune10, -1, true, 0,
         1, {{june(12), june(12)}}, kJune1, june(12)},
        // Twelve entries of 900 billion on one day: the day's sum passes 64 bits in millionths.
        {"sums beyond 64 bits", std::vector<Row>(12, {"2025-06-02", "900000000000", "1", "E"}),
         {"0", "0", "10800000000000", "12"}, kJune1, kJune10, 10800000000000.0, true, 0, 1, {}, kJune1, kJune10},
        // A period typed over centuries: its days are counted without a slot for each.
        {"three centuries", {{"2025-06-04", "3", "1", "S"}, {"2025-06-02", "1", "1", "E"}}, {"1", "0", "-1", "0"},
         QDate(1800, 1, 1), QDate(2100, 12, 31), -1, true, 0, 2, {{june(4), QDate(2100, 12, 31)}}, QDate(1800, 1, 1),
         QDate(2100, 12, 31)},
        // One day.
        {"one day", {{"2025-06-05 23:59:59", "4", "1", "S"}}, {"3", "1", "-1", "0"}, june(5), june(5), -1, true, 0, 1,
         {{june(5), june(5)}}, june(5), june(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const db::RowStore rows = ledgerRows(c.rows, c.balances);
        const BalanceChart kg = ledger::buildBalanceCharts(rows, c.first, c.last).quantity;
        EXPECT_EQ(kg.closing, c.closing);
        EXPECT_EQ(kg.agrees, c.agrees);
        EXPECT_EQ(kg.skipped, c.skipped);
        EXPECT_EQ(int(kg.days.size()), c.days);
        EXPECT_EQ(stretches(kg), c.negatives);
        EXPECT_EQ(kg.first, c.shownFirst);
        EXPECT_EQ(kg.last, c.shownLast);
    }

    // No rows at all: nothing is known, not even the opening balance.
    const BalanceChart empty = ledger::buildBalanceCharts(ledgerRows({}, kJuneBalances), kJune1, kJune10).quantity;
    EXPECT_EQ(empty.rows, 0);
    EXPECT_TRUE(empty.days.empty());
    EXPECT_TRUE(empty.negatives.empty());
}

// --- the window, on rows in memory ---

ledger::LedgerLoad juneLoad()
{
    ledger::LedgerLoad load;
    load.valid = true;
    load.product = true;
    load.productCode = QStringLiteral("90003");
    load.productName = QStringLiteral("Sebo Bovino Teste");
    load.first = kJune1;
    load.last = kJune10;
    return load;
}

template <typename T>
T* seriesNamed(QChart* chart, const char* name)
{
    for (QAbstractSeries* s : chart->series())
        if (s->objectName() == QLatin1String(name))
            return qobject_cast<T*>(s);
    return nullptr;
}

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        window = std::make_unique<TF_GraficoSaldoProduto>();
        window->resize(1024, 768);
    }
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }
    // Where a day's centre and a value of the balance axis are in the chart view.
    QPoint viewPoint(const QDate& day, double balance)
    {
        QLineSeries* line = seriesNamed<QLineSeries>(window->chart(), "SerieSaldo");
        const QPointF inChart = window->chart()->mapToPosition(QPointF(double(day.toJulianDay()), balance), line);
        return window->ChartView1->mapFromScene(window->chart()->mapToScene(inChart));
    }
    // A mouse drag along the zero line, from one day to another.
    void dragAcross(const QDate& first, const QDate& last)
    {
        QWidget* viewport = window->ChartView1->viewport();
        const QPoint from = viewPoint(first, 0);
        const QPoint to = viewPoint(last, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(10, 0));
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    db::RowStore rows = ledgerRows(kJune, kJuneBalances);
    std::unique_ptr<TF_GraficoSaldoProduto> window;
    testsupport::FailureLog failures;
};

TEST_F(ChartWindowTest, StepLineBarsShadingAndCaption)
{
    window->refresh(rows, juneLoad());
    show();
    QChart* chart = window->chart();
    EXPECT_EQ(window->objectName(), "F_GraficoSaldoProduto");
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->title(), "90003 - Sebo Bovino Teste (01/06/2025 a 10/06/2025)");

    // The step line: opening balance from the start of the first day, a step at the start of
    // each day with movements, the closing balance to the end of the last day.
    QLineSeries* line = seriesNamed<QLineSeries>(chart, "SerieSaldo");
    ASSERT_NE(line, nullptr);
    const double d1 = double(kJune1.toJulianDay());
    const QList<QPointF> expected = {
        {d1 - 0.5, 10}, {d1 + 0.5, 10}, {d1 + 0.5, -5}, {d1 + 1.5, -5}, {d1 + 1.5, 2}, {d1 + 4.5, 2}, {d1 + 4.5, -0.5},
        {d1 + 6.5, -0.5}, {d1 + 6.5, 0}, {d1 + 8.5, 0}, {d1 + 8.5, 1.25}, {d1 + 9.5, 1.25}};
    EXPECT_EQ(line->points(), expected);
    EXPECT_EQ(line->points().last().y(), window->shownChart().deliveredClosing);

    // Entries blue, exits red, as the grid colours them; the bars sit inside their day.
    auto* entries = seriesNamed<QAreaSeries>(chart, "SerieEntradas");
    auto* exits = seriesNamed<QAreaSeries>(chart, "SerieSaidas");
    ASSERT_TRUE(entries && exits);
    EXPECT_EQ(entries->brush().color(), QColor(0, 0, 255));
    EXPECT_EQ(exits->brush().color(), QColor(255, 0, 0));
    double highest = 0;
    double lowest = 0;
    for (const QPointF& p : entries->upperSeries()->points())
        highest = std::max(highest, p.y());
    for (const QPointF& p : exits->upperSeries()->points()) {
        lowest = std::min(lowest, p.y());
        const double nearest = std::round(p.x());
        EXPECT_LT(std::fabs(p.x() - nearest), 0.5) << "a bar leaves its day";
    }
    EXPECT_EQ(highest, 8);
    EXPECT_EQ(lowest, -15);
    EXPECT_EQ(entries->upperSeries()->count(), 3 * 4);  // 03, 08 and 10 June
    EXPECT_EQ(exits->upperSeries()->count(), 3 * 4);    // 02, 03 and 06 June

    // Two shaded stretches, and the count in the caption line.
    auto* shade = seriesNamed<QAreaSeries>(chart, "SerieNegativo");
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->upperSeries()->count(), 2 * 4);
    EXPECT_EQ(shade->upperSeries()->at(0).x(), d1 + 0.5);
    EXPECT_EQ(shade->upperSeries()->at(7).x(), d1 + 6.5);
    EXPECT_EQ(window->lblResumo->text(), "2 períodos com saldo negativo");
    if (const QString dir = qEnvironmentVariable("CCP_SHOT_DIR"); !dir.isEmpty())
        window->grab().save(dir + QStringLiteral("/chart-window.png"));

    // Both value axes put zero on the same grid line; the unit names the balance axis.
    QValueAxis* left = window->balanceAxis();
    QValueAxis* right = window->movementAxis();
    EXPECT_EQ(left->tickCount(), right->tickCount());
    EXPECT_DOUBLE_EQ(-left->min() / (left->max() - left->min()), -right->min() / (right->max() - right->min()));
    EXPECT_LE(left->min(), -5);
    EXPECT_GE(left->max(), 10);
    EXPECT_LE(right->min(), -15);
    EXPECT_GE(right->max(), 8);
    EXPECT_EQ(left->titleText(), "Saldo (KG)");

    // The other measure: units, one stretch over most of the period.
    window->cbMedida->setCurrentIndex(1);
    EXPECT_EQ(window->measure(), ChartMeasure::Units);
    EXPECT_EQ(seriesNamed<QLineSeries>(chart, "SerieSaldo")->points().last().y(), -1);
    EXPECT_EQ(window->lblResumo->text(), "1 período com saldo negativo");
    EXPECT_TRUE(failures.texts.empty()) << joined(failures.texts);
}

TEST_F(ChartWindowTest, CaptionLineTextsInThreeLanguages)
{
    struct Case {
        int count;
        int language;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, "Nenhum período com saldo negativo"}, {1, 1, "1 período com saldo negativo"},
        {3, 1, "3 períodos com saldo negativo"},     {0, 2, "Ningún período con saldo negativo"},
        {3, 2, "3 períodos con saldo negativo"},     {0, 3, "No period with a negative balance"},
        {1, 3, "1 period with a negative balance"},  {3, 3, "3 periods with a negative balance"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TF_GraficoSaldoProduto::negativeStretchesText(c.count, c.language), QString::fromUtf8(c.text));

    // Skipped rows and a closing that does not agree are said, not hidden.
    const db::RowStore odd = ledgerRows({{nullptr, "5", "1", "E"}, {"2025-06-04", "3", "1", "E"}}, {"1", "0", "5", "1"});
    window->refresh(odd, juneLoad());
    EXPECT_EQ(window->lblResumo->text(),
              "Nenhum período com saldo negativo; 1 movimento ignorado (sem data, quantidade ou operação); "
              "O saldo final do gráfico (4,000 KG) difere do Saldo Atual (5,000 KG)");
}

TEST_F(ChartWindowTest, EmptyLoadAndNoProduct)
{
    // A load without rows: the period's axis alone, and why there is no line.
    window->refresh(ledgerRows({}, kJuneBalances), juneLoad());
    show();
    EXPECT_TRUE(window->hasData());
    EXPECT_EQ(seriesNamed<QLineSeries>(window->chart(), "SerieSaldo"), nullptr);
    EXPECT_EQ(window->dateAxis()->min(), double(kJune1.toJulianDay()) - 0.5);
    EXPECT_EQ(window->dateAxis()->max(), double(kJune10.toJulianDay()) + 0.5);
    EXPECT_TRUE(window->lblResumo->text().startsWith("Nenhuma movimentação no período"));

    // A load of every product has no one balance.
    ledger::LedgerLoad all = juneLoad();
    all.product = false;
    window->refresh(rows, all);
    EXPECT_FALSE(window->hasData());
    EXPECT_TRUE(window->chart()->series().isEmpty());
    EXPECT_EQ(window->lblResumo->text(), "Informe o Produto e carregue a Conta Corrente para ver o gráfico.");
}

TEST_F(ChartWindowTest, NamesFromTheDatabaseAreShownAsText)
{
    const char* hostile = "<b>Sebo</b> & <img src=\"/etc/passwd\">";
    window->refresh(ledgerRows(kJune, kJuneBalances, hostile, "<i>KG</i>"), juneLoad());
    show();
    QStringList shown;
    for (QGraphicsItem* item : window->ChartView1->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            shown << text->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("90003 - %1 (01/06/2025 a 10/06/2025)").arg(QString::fromUtf8(hostile))))
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Saldo (<i>KG</i>)"))) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(window->title(), QStringLiteral("90003 - %1 (01/06/2025 a 10/06/2025)").arg(QString::fromUtf8(hostile)));
    EXPECT_EQ(window->lblResumo->textFormat(), Qt::PlainText);
}

TEST_F(ChartWindowTest, DragZoomsEscAndDoubleClickReturnToTheWholePeriod)
{
    window->refresh(rows, juneLoad());
    show();
    QCategoryAxis* x = window->dateAxis();
    const double fullMin = x->min();
    const double fullMax = x->max();

    // Drag from 03/06 to 07/06 across the plot.
    QWidget* viewport = window->ChartView1->viewport();
    dragAcross(june(3), june(7));
    ASSERT_TRUE(window->isZoomed());
    EXPECT_NEAR(x->min(), double(june(3).toJulianDay()), 0.1);
    EXPECT_NEAR(x->max(), double(june(7).toJulianDay()), 0.1);
    // The dates follow the zoom: one label a day now.
    EXPECT_EQ(x->categoriesLabels(), (QStringList{"03/06/2025", "04/06/2025", "05/06/2025", "06/06/2025", "07/06/2025"}));

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isZoomed());
    EXPECT_EQ(x->min(), fullMin);
    EXPECT_EQ(x->max(), fullMax);
    EXPECT_TRUE(window->isVisible()) << "Esc on a zoomed chart only returns to the whole period";

    window->chart()->zoomIn(QRectF(window->chart()->plotArea().center(), QSizeF(50, 50)));
    ASSERT_TRUE(window->isZoomed());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, viewPoint(june(5), 0));
    EXPECT_FALSE(window->isZoomed());

    // On the whole period Esc closes the window.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(failures.texts.empty()) << joined(failures.texts);
}

// The title names the days in sight: a zoom narrows it, in the window and in the saved file;
// the whole period brings it back. Saving has a picture of an image, not the spreadsheet's.
TEST_F(ChartWindowTest, TheTitleFollowsTheZoomIntoTheSavedImage)
{
    window->refresh(rows, juneLoad());
    show();
    dragAcross(june(3), june(7));
    ASSERT_TRUE(window->isZoomed());
    const QString zoomed = QStringLiteral("90003 - Sebo Bovino Teste (03/06/2025 a 07/06/2025)");
    EXPECT_EQ(window->title(), zoomed);
    EXPECT_EQ(window->chart()->title(), zoomed);
    // In each language, drawn again and zoomed the same way (pictures at both screen sizes).
    {
        ui::LangDispatcher languages;
        ui::LangDispatcher::setCurrent(&languages);
        const struct {
            int language;
            const char* name;
            const char* period;
        } cases[] = {{ui::LangDispatcher::Spanish, "es", "03/06/2025 a 07/06/2025"},
                     {ui::LangDispatcher::English, "en", "03/06/2025 to 07/06/2025"},
                     {ui::LangDispatcher::Portuguese, "pt", "03/06/2025 a 07/06/2025"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            languages.setActiveLanguage(c.language);
            window->resize(1024, 768);
            window->refresh(rows, juneLoad());
            QCoreApplication::processEvents();
            dragAcross(june(3), june(7));
            EXPECT_TRUE(window->chart()->title().endsWith(QStringLiteral("(%1)").arg(QLatin1String(c.period))))
                << window->chart()->title().toStdString();
            if (const QString shots = qEnvironmentVariable("CCP_SHOT_DIR"); !shots.isEmpty()) {
                for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
                    window->resize(size);
                    QCoreApplication::processEvents();
                    window->grab().save(
                        QStringLiteral("%1/chart-zoomed-%2-%3.png").arg(shots, QLatin1String(c.name)).arg(size.width()));
                }
            }
        }
        ui::LangDispatcher::setCurrent(nullptr);
        window->resize(1024, 768);
        window->refresh(rows, juneLoad());
        QCoreApplication::processEvents();
        dragAcross(june(3), june(7));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zoom.pdf"));
    window->saveImage(path);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QByteArray title;  // the document's title, as the PDF writes text strings (UTF-16BE)
    for (const QChar c : QStringLiteral("03/06/2025 a 07/06/2025"))
        title.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    EXPECT_TRUE(pdf.readAll().contains(title));

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->title(), QStringLiteral("90003 - Sebo Bovino Teste (01/06/2025 a 10/06/2025)"));

    EXPECT_EQ(window->B_SalvarImagem->picture(), framework::ToolPicture::Image);
    const QImage shown = window->B_SalvarImagem->icon().pixmap(12, 12).toImage();
    EXPECT_NE(shown, framework::toolPicture(framework::ToolPicture::Export).pixmap(12, 12).toImage());
    EXPECT_TRUE(failures.texts.empty()) << joined(failures.texts);
}

TEST_F(ChartWindowTest, TooltipOfTheDayUnderTheMouse)
{
    window->refresh(rows, juneLoad());
    show();
    EXPECT_EQ(window->dayAt(viewPoint(june(3), 1)), june(3));
    EXPECT_EQ(window->tooltipAt(viewPoint(june(3), 1)),
              "03/06/2025\nMovimentações: 2\nEntradas: 8,000 KG\nSaídas: 1,000 KG\nSaldo: 2,000 KG");
    // A day without movements shows the balance it carries.
    EXPECT_EQ(window->tooltipAt(viewPoint(june(7), 1)),
              "07/06/2025\nMovimentações: 0\nEntradas: 0,000 KG\nSaídas: 0,000 KG\nSaldo: -0,500 KG");
    // Outside the plot: nothing.
    EXPECT_EQ(window->tooltipAt(QPoint(2, 2)), QString());
}

TEST_F(ChartWindowTest, DateLabelsNeverCrowdFromOneDayToSeveralYears)
{
    struct Case {
        QDate first, last;
    };
    const Case cases[] = {{june(5), june(5)}, {kJune1, kJune10}, {QDate(2025, 1, 1), QDate(2025, 12, 31)},
                          {QDate(2019, 1, 1), QDate(2025, 12, 31)}};
    show();
    for (const Case& c : cases) {
        ledger::LedgerLoad load = juneLoad();
        load.first = c.first;
        load.last = c.last;
        window->refresh(ledgerRows({{"2025-06-05", "1", "1", "E"}}, {"0", "0", "1", "1"}), load);
        QCoreApplication::processEvents();
        QCategoryAxis* x = window->dateAxis();
        const QStringList labels = x->categoriesLabels();
        SCOPED_TRACE(c.first.toString().toStdString() + " " + c.last.toString().toStdString());
        ASSERT_GE(labels.size(), 1);
        const double dayPixels = window->chart()->plotArea().width() / (x->max() - x->min());
        const QFontMetrics metrics(x->labelsFont());
        for (int i = 1; i < labels.size(); ++i) {
            const double gap = (x->endValue(labels[i]) - x->endValue(labels[i - 1])) * dayPixels;
            EXPECT_GT(gap, metrics.horizontalAdvance(labels[i]) + 4) << labels[i].toStdString();
        }
        for (const QString& label : labels) {
            const double at = x->endValue(label);
            EXPECT_TRUE(at >= x->min() && at <= x->max());
            EXPECT_EQ(db::textToDate(label).toJulianDay(), qint64(at)) << "a label names the day it stands on";
        }
    }
}

TEST_F(ChartWindowTest, SavesPngAndPdfAsksBeforeReplacingAndKeepsTheOldFileOnFailure)
{
    window->refresh(rows, juneLoad());
    show();
    QTemporaryDir dir;
    testsupport::ChosenFile chooser;
    QString& chosen = chooser.answer;

    // PNG and PDF, read back.
    chosen = dir.filePath(QStringLiteral("saldo.PNG"));
    window->B_SalvarImagem->click();
    const QImage image(chosen);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->ChartView1->size());
    chosen = dir.filePath(QStringLiteral("saldo.pdf"));
    window->B_SalvarImagem->click();
    QFile pdf(chosen);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);

    // An existing file: replaced only on Yes.
    chosen = dir.filePath(QStringLiteral("antigo.png"));
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    auto contents = [&chosen] {
        QFile f(chosen);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    {
        ui::MessageRecorder recorder({ui::Button::No});
        window->B_SalvarImagem->click();
        ASSERT_EQ(recorder.count(), 1);
        EXPECT_EQ(recorder.last().text, "Arquivo já existe. Deseja substituí-lo?");
        EXPECT_EQ(contents(), "old");
    }
    {
        ui::MessageRecorder recorder({ui::Button::Yes});
        window->B_SalvarImagem->click();
        EXPECT_FALSE(QImage(chosen).isNull());
    }

    // Cancel in the dialog: nothing written, nothing asked.
    chosen.clear();
    {
        ui::MessageRecorder recorder;
        window->B_SalvarImagem->click();
        EXPECT_EQ(recorder.count(), 0);
    }
    EXPECT_TRUE(failures.texts.empty()) << joined(failures.texts);

    // A folder that cannot be written, a folder that does not exist, an unknown extension:
    // the error is shown and an earlier file stays as it was.
    const QString locked = dir.filePath(QStringLiteral("trancada"));
    ASSERT_TRUE(QDir().mkpath(locked));
    chosen = locked + QStringLiteral("/saldo.png");
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = QFileInfo(locked).isWritable();  // root writes anywhere
    {
        ui::MessageRecorder recorder({ui::Button::Yes});
        window->B_SalvarImagem->click();
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!root) {
        ASSERT_EQ(failures.texts.size(), 1u);
        EXPECT_NE(failures.texts[0].find("Não foi possível salvar a imagem em"), std::string::npos);
        EXPECT_EQ(contents(), "old");
    }
    failures.texts.clear();
    chosen = dir.filePath(QStringLiteral("nao/existe/saldo.png"));
    window->B_SalvarImagem->click();
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_NE(failures.texts[0].find("Não foi possível salvar a imagem em"), std::string::npos);
    failures.texts.clear();
    chosen = dir.filePath(QStringLiteral("saldo.jpg"));
    window->B_SalvarImagem->click();
    EXPECT_EQ(failures.texts, std::vector<std::string>{"Extensão de arquivo não suportada!"});
    EXPECT_FALSE(QFile::exists(chosen));
}

// --- the ledger's button, shortcut and refresh, on the reference database ---

class LedgerChartTest : public LedgerTest {
protected:
    // The hand-worked product above, as movements of warehouse 901.
    void insertJune()
    {
        // Written as the owner: an ERP login may not set a movement's author and entry time.
        testsupport::exec(db().connect().get(), "INSERT INTO talvo_mat.conta_corrente_estoque (sequencial_material, codigo_almoxarifado, codigo_material,"
                 " data_saldo, operacao, codigo_tipo_movimentacao, quantidade, quantidade2, valor_unitario, valor_total,"
                 " especie, documento, usuario, nome_terminal, data_digitacao, origem) VALUES"
                 " (2001, 901, 9003, '2025-05-20', 'E', 1, 10, 1, 4, 40, 'OP', 'J1', 'TESTE', 'T', '2025-05-20', 'DIGITADO'),"
                 " (2002, 901, 9003, '2025-06-03', 'E', 1, 8, 1, 4, 32, 'OP', 'J2', 'TESTE', 'T', '2025-06-03', 'DIGITADO'),"
                 " (2003, 901, 9003, '2025-06-02', 'S', 10, 15, 2, 4, 60, 'NF', 'J3', 'TESTE', 'T', '2025-06-02', 'DIGITADO'),"
                 " (2004, 901, 9003, '2025-06-06', 'S', 10, 2.5, 1, 4, 10, 'NF', 'J4', 'TESTE', 'T', '2025-06-06', 'DIGITADO'),"
                 " (2005, 901, 9003, '2025-06-03', 'S', 10, 1, 1, 4, 4, 'NF', 'J5', 'TESTE', 'T', '2025-06-03', 'DIGITADO'),"
                 " (2006, 901, 9003, '2025-06-10', 'E', 1, 1.25, 0, 4, 5, 'OP', 'J6', 'TESTE', 'T', '2025-06-10', 'DIGITADO'),"
                 " (2007, 901, 9003, '2025-06-08', 'E', 1, 0.5, 1, 4, 2, 'OP', 'J7', 'TESTE', 'T', '2025-06-08', 'DIGITADO')");
    }
    // The June product loaded on demand (answered No) in batches of two: most rows stay unread.
    void loadJuneOnDemand()
    {
        insertJune();
        open();
        screen->MainTable->setBatchSize(2);
        // A grid that shows one row asks for no more than the first batch.
        screen->cxGrid1DBTVMainTable->setFixedHeight(40);
        select(901, QStringLiteral("90003"), kJune1, kJune10);
        load(ui::Button::No);
    }
    TF_GraficoSaldoProduto* chart() { return screen->F_GraficoSaldoProduto.data(); }
    // Ctrl+G on the ledger; returns the messages it showed.
    std::vector<ledgertest::Asked> pressCtrlG()
    {
        QApplication::setActiveWindow(screen);
        return whileAnswering(ui::Button::Ok, [this] { QTest::keyClick(screen.data(), Qt::Key_G, Qt::ControlModifier); });
    }
};

TEST_F(LedgerChartTest, RefusedWithoutAProductOrALoad)
{
    open();
    EXPECT_EQ(screen->B_Grafico->text(), "&Gráfico");
    EXPECT_TRUE(screen->B_Grafico->isVisible());
    const QString warning = QStringLiteral("Informe o Produto e carregue a Conta Corrente para ver o gráfico.");

    // No load yet.
    std::vector<ledgertest::Asked> asked = pressCtrlG();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, warning);
    EXPECT_EQ(asked[0].request.kind, ui::DialogKind::Warning);
    EXPECT_EQ(chart(), nullptr);

    // A load of every product of the warehouse.
    selectMarch(QString());
    load();
    asked = whileAnswering(ui::Button::Ok, [this] { screen->B_Grafico->click(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, warning);
    EXPECT_EQ(chart(), nullptr);

    // A product typed after the load does not count: the chart draws what was loaded.
    screen->Edit1->setText(QStringLiteral("90001"));
    asked = pressCtrlG();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(chart(), nullptr);

    // In English.
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::English);
    EXPECT_EQ(screen->B_Grafico->text(), "&Chart");
    asked = pressCtrlG();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, "Enter the Product and load the Stock Ledger to see the chart.");
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::Portuguese);
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerChartTest, ReadsEveryRowOfALoadOnDemandAndEndsOnTheBalanceBlock)
{
    loadJuneOnDemand();
    ASSERT_FALSE(screen->MainTable->allFetched());

    EXPECT_TRUE(pressCtrlG().empty());
    TF_GraficoSaldoProduto* c = chart();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->parent(), screen.data());
    EXPECT_TRUE(screen->MainTable->allFetched());
    const BalanceChart& kg = c->shownChart();
    EXPECT_EQ(kg.rows, 6);
    expectDays(kg, {{2, 0, 15, -5}, {3, 8, 1, 2}, {6, 0, 2.5, -0.5}, {8, 0.5, 0, 0}, {10, 1.25, 0, 1.25}});
    EXPECT_EQ(c->lblResumo->text(), "2 períodos com saldo negativo");
    EXPECT_EQ(c->title(), "90003 - Sebo Bovino Teste (01/06/2025 a 10/06/2025)");

    // The last point is the balance block's "Saldo Atual", in both measures.
    const double closingKg = screen->MainTable->fieldByName(QStringLiteral("SALDO_ATUAL_KG")).asFloat();
    EXPECT_EQ(seriesNamed<QLineSeries>(c->chart(), "SerieSaldo")->points().last().y(), closingKg);
    EXPECT_EQ(balance("SALDO_ATUAL_KG"), "1,250");
    c->setMeasure(ChartMeasure::Units);
    EXPECT_EQ(seriesNamed<QLineSeries>(c->chart(), "SerieSaldo")->points().last().y(),
              screen->MainTable->fieldByName(QStringLiteral("SALDO_ATUAL_UN")).asFloat());
    QCoreApplication::processEvents();
    screenshot(c, QStringLiteral("chart-june.png"));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerChartTest, CancelWhileReadingTheRows)
{
    loadJuneOnDemand();

    // Cancel in the progress window: no chart, no message.
    int windows = 0;
    const auto previous = ui::ProgressWindow::setObserver([&windows](ui::ProgressWindow& w) {
        ++windows;
        EXPECT_EQ(w.windowTitle(), "Gráfico do Saldo do Produto");
        w.cancelButton()->click();
    });
    EXPECT_TRUE(pressCtrlG().empty());
    EXPECT_GE(windows, 1);
    EXPECT_EQ(chart(), nullptr);
    ui::ProgressWindow::setObserver(previous);

    // Without Cancel the chart opens; a new load whose reading is cancelled empties it.
    EXPECT_TRUE(pressCtrlG().empty());
    TF_GraficoSaldoProduto* c = chart();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->shownChart().rows, 6);
    ui::ProgressWindow::setObserver([](ui::ProgressWindow& w) { w.cancelButton()->click(); });
    load(ui::Button::No);
    ui::ProgressWindow::setObserver(previous);
    EXPECT_FALSE(c->hasData());
    EXPECT_EQ(c->lblResumo->text(), "Leitura das movimentações cancelada; o gráfico está vazio.");
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// A click on a day of the chart finds the day's first movement in the grid (or the nearest day's),
// reading rows on demand with the progress window; the chart marks the grid's current day.
TEST_F(LedgerChartTest, AClickOnADayGoesToItsFirstMovementAndTheChartMarksTheGridsDay)
{
    loadJuneOnDemand();
    EXPECT_TRUE(pressCtrlG().empty());
    TF_GraficoSaldoProduto* c = chart();
    ASSERT_NE(c, nullptr);
    auto* link = c->findChild<ledger::ChartGridLink*>();
    ASSERT_NE(link, nullptr);
    ui::GridView& g = grid();
    auto current = [&] { return g.value(g.focusedRow(), QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong(); };
    EXPECT_EQ(c->dayTooltip(june(3)).split(u'\n').value(1), "Movimentações: 2");

    // Sorted by the server on the balance date going down, two rows held: 10/06 and 08/06.
    const int dateColumn = g.columnIndex(QStringLiteral("DATA_SALDO"));
    g.setSortOrder(dateColumn, ui::SortOrder::Ascending);
    emit g.headerClicked(dateColumn);
    ASSERT_FALSE(screen->MainTable->allFetched());
    ASSERT_EQ(screen->MainTable->recordCount(), 2);

    // A click on 02/06 on the plot: its one movement lies among the rows not read yet.
    int steps = 0;
    const auto previous = ui::ProgressWindow::setStepObserver([&steps](ui::ProgressWindow&) { ++steps; });
    c->show();
    QApplication::processEvents();
    std::optional<QPoint> at = c->dayPoint(june(2));
    ASSERT_TRUE(at);
    QTest::mouseClick(c->plotWidget(), Qt::LeftButton, {}, *at);
    ui::ProgressWindow::setStepObserver(previous);
    EXPECT_GE(steps, 1);
    EXPECT_EQ(current(), 2003);
    EXPECT_EQ(c->markedDay(), june(2));
    ASSERT_TRUE(c->markerX());
    EXPECT_NEAR(*c->markerX(), at->x(), 2);

    // Cancel while reading: the grid stays where it was, with no message.
    g.setSortOrder(dateColumn, ui::SortOrder::Descending);
    emit g.headerClicked(dateColumn);  // going up now: 02/06 and 03/06 held
    ASSERT_EQ(screen->MainTable->recordCount(), 2);
    ASSERT_FALSE(screen->MainTable->allFetched());
    const qint64 before = current();
    ui::ProgressWindow::setStepObserver([](ui::ProgressWindow& w) { w.cancelButton()->click(); });
    const auto asked = whileAnswering(ui::Button::Ok, [&] { EXPECT_FALSE(link->goToDay(june(10))); });
    ui::ProgressWindow::setStepObserver(previous);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(current(), before);

    // Every row held: a day without movements or outside the period goes to the nearest day
    // with movements (the earlier of two as near), always to that day's lowest entry number.
    load(ui::Button::Yes);
    ASSERT_EQ(chart(), c);
    const struct {
        QDate clicked;
        qint64 entry;
    } cases[] = {
        {june(3), 2002},  {june(2), 2003}, {june(4), 2002}, {june(5), 2004},        {june(7), 2004},
        {june(9), 2007}, {june(1), 2003}, {june(10), 2006}, {QDate(2025, 5, 25), 2003}, {QDate(2025, 6, 30), 2006},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.clicked.toString(Qt::ISODate).toStdString());
        EXPECT_TRUE(link->goToDay(k.clicked));
        EXPECT_EQ(current(), k.entry);
        EXPECT_EQ(c->markedDay(), c->days().nearest(k.clicked));
    }
    // The mark follows the grid.
    for (int r = 0; r < g.rowCount(); ++r)
        if (g.value(r, QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong() == 2007)
            g.setFocusedRow(r);
    EXPECT_EQ(c->markedDay(), june(8));
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        c->resize(size);
        QApplication::processEvents();
        screenshot(c, QStringLiteral("chart-marker-%1.png").arg(size.width()));
    }

    // A period without movements: nothing to go to, and no error.
    select(901, QStringLiteral("90003"), QDate(2025, 7, 1), QDate(2025, 7, 31));
    load(ui::Button::No);
    EXPECT_FALSE(link->goToDay(QDate(2025, 7, 10)));
    EXPECT_FALSE(c->markedDay().isValid());
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(LedgerChartTest, ANewLoadRefreshesTheOpenChart)
{
    insertJune();
    open();
    select(901, QStringLiteral("90003"), kJune1, kJune10);
    load(ui::Button::Yes);
    screen->B_Grafico->click();
    TF_GraficoSaldoProduto* c = chart();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->shownChart().negatives.size(), 2u);

    // Another product and period: the same window follows.
    selectMarch(QStringLiteral("90001"));
    load(ui::Button::No);
    ASSERT_EQ(chart(), c);
    EXPECT_EQ(c->shownChart().productCode, "90001");
    EXPECT_EQ(c->shownChart().opening, 60);
    EXPECT_EQ(c->shownChart().closing, 130);
    EXPECT_EQ(c->lblResumo->text(), "Nenhum período com saldo negativo");

    // A period without movements: the window says so.
    select(901, QStringLiteral("90003"), QDate(2025, 7, 1), QDate(2025, 7, 31));
    load(ui::Button::No);
    EXPECT_TRUE(c->hasData());
    EXPECT_EQ(c->shownChart().rows, 0);
    EXPECT_TRUE(c->lblResumo->text().startsWith("Nenhuma movimentação no período"));
    // ... and Ctrl+G opens it for such a load too.
    c->close();
    EXPECT_TRUE(pressCtrlG().empty());
    EXPECT_TRUE(c->isVisible());

    // A load of every product empties it, with the reason.
    selectMarch(QString());
    load(ui::Button::No);
    EXPECT_FALSE(c->hasData());
    EXPECT_EQ(c->lblResumo->text(), "Informe o Produto e carregue a Conta Corrente para ver o gráfico.");

    // A load that fails empties it too.
    select(901, QStringLiteral("90001"), QDate(2025, 3, 31), QDate(2025, 3, 1));
    load(ui::Button::No);
    EXPECT_FALSE(failures->texts.empty());
    EXPECT_FALSE(c->hasData());

    // The window belongs to the ledger.
    const QPointer<TF_GraficoSaldoProduto> owned = c;
    delete screen.data();
    EXPECT_TRUE(owned.isNull());
}

} // namespace
