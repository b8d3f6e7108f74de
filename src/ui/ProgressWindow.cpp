/*
 * Shows the progress of long work done on the GUI thread and lets the user cancel it. The worker
 * calls step() regularly; this repaints the window at intervals, processes events so that a click
 * on Cancel can arrive, and returns false once the user has cancelled. Cancelling just sets a
 * flag, so the work stops where the worker next looks at the result. fetchAllRows() is such a
 * worker: it reads the remaining rows of a query in batches whose size adapts to the time they
 * take.
 */
#include "ui/ProgressWindow.h"

#include "db/Query.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>

namespace ui {

namespace {

using Texts = std::array<const char*, 3>;

// The clamp keeps the index within 0 to 2. There is no fallback for a blank text, so each Texts
// needs all three languages filled in.
QString tr3(const Texts& texts)
{
    const int language = std::clamp(LangDispatcher::currentLanguage(), 1, 3);
    return QString::fromUtf8(texts[static_cast<std::size_t>(language - 1)]);
}

constexpr Texts kWait{"Aguarde", "Espere", "Please wait"};
constexpr Texts kReading{"Lendo as linhas", "Leyendo las filas", "Reading the rows"};
constexpr Texts kCancelling{"Cancelando...", "Cancelando...", "Cancelling..."};
// %1 receives the number done and %2 the total. The forms with %1 alone serve while the total is
// unknown.
constexpr Texts kOfRows{"%1 de %2 linhas", "%1 de %2 filas", "%1 of %2 rows"};
constexpr Texts kRows{"%1 linhas", "%1 filas", "%1 rows"};
constexpr Texts kOfPages{"%1 de %2 páginas", "%1 de %2 páginas", "%1 of %2 pages"};
constexpr Texts kPages{"%1 páginas", "%1 páginas", "%1 pages"};

// Called at each refresh, so as often as the user sees new numbers.
ProgressWindow::Observer& observerSlot()
{
    static ProgressWindow::Observer observer;
    return observer;
}

// Called at each step(), also those too close together to refresh the window.
ProgressWindow::Observer& stepObserverSlot()
{
    static ProgressWindow::Observer observer;
    return observer;
}

} // namespace

ProgressWindow::ProgressWindow(const QString& caption, QWidget* parent)
    : QDialog(parent)
    , m_busy(this)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(caption.isEmpty() ? tr3(kWait) : caption);
    setWindowModality(Qt::ApplicationModal);
    // The close button stays because it cancels like the button below. Flags are set before
    // show(), since changing them hides a visible window.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
                   & ~Qt::WindowContextHelpButtonHint);
    m_stage = new QLabel(this);
    m_stage->setObjectName(QStringLiteral("LB_Etapa"));
    m_stage->setTextFormat(Qt::PlainText);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("LB_Contagem"));
    m_counts->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("PB_Progresso"));
    m_bar->setTextVisible(false);
    // An empty range makes the bar show activity without a percentage.
    m_bar->setRange(0, 0);
    m_cancel = new QPushButton(buttonCaption(Button::Cancel, LangDispatcher::currentLanguage()), this);
    m_cancel->setObjectName(QStringLiteral("B_Cancelar"));
    m_cancel->setDefault(true);
    // Escape and the title bar's close button reach the same reject() through QDialog.
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stage);
    layout->addWidget(m_bar);
    layout->addWidget(m_counts);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    showCounts();
    // show() and not exec(): the constructor returns at once and the caller goes on with its work
    // while the window is up.
    show();
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::setStage(const QString& text)
{
    // After a cancel the worker may still announce stages; the cancelling text must stay until the
    // window goes.
    m_stage->setText(m_cancelled ? tr3(kCancelling) : text);
}

QString ProgressWindow::stage() const
{
    return m_stage->text();
}

// A negative total means unknown. 1500 of 6000 rows reads "1,500 of 6,000 rows" in English with an
// English locale; the separators come from the default QLocale, not from the module's language.
QString ProgressWindow::countsText() const
{
    const QLocale locale;
    const bool pages = m_unit == Unit::Pages;
    if (m_known < 0)
        return tr3(pages ? kPages : kRows).arg(locale.toString(m_done));
    return tr3(pages ? kOfPages : kOfRows).arg(locale.toString(m_done), locale.toString(m_known));
}

bool ProgressWindow::step(qint64 done, qint64 known, bool force)
{
    m_done = done;
    m_known = known;
    // Runs before the cancel flag is read at the end, so an observer that calls reject() stops the
    // work in this very step.
    if (const Observer& observer = stepObserverSlot())
        observer(*this);
    // The first step finds the timer not started and refreshes at once. Later ones wait for
    // kRefreshMs unless forced, because repainting at every step would slow the work.
    if (force || !m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= kRefreshMs) {
        refresh();
        // The window is modal: the other screens repaint but take no input meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Read after processEvents(), which is where a click on Cancel gets handled.
    return !m_cancelled;
}

void ProgressWindow::refresh()
{
    m_sinceRefresh.start();
    ++m_refreshes;
    showCounts();
    if (const Observer& observer = observerSlot())
        observer(*this);
}

void ProgressWindow::showCounts()
{
    // More done than announced means the total is wrong, so the bar falls back to showing
    // activity.
    if (m_known < 0 || m_known < m_done) {
        m_bar->setRange(0, 0);   // busy: no total yet
    } else {
        // The bar counts in thousandths so that totals past INT_MAX still fit.
        m_bar->setRange(0, 1000);
        // 1500 of 6000 gives 1500 * 1000 / 6000 = 250. A total of 0 counts as finished and avoids
        // the division by zero.
        m_bar->setValue(m_known == 0 ? 1000 : static_cast<int>(m_done * 1000 / m_known));
    }
    m_counts->setText(countsText());
}

// Replaces QDialog's closing: the window stays open, with its button disabled, until the worker
// sees step() return false and its owner destroys it. Further calls change nothing.
void ProgressWindow::reject()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_stage->setText(tr3(kCancelling));
}

ProgressWindow::Observer ProgressWindow::setObserver(Observer observer)
{
    Observer previous = std::move(observerSlot());
    observerSlot() = std::move(observer);
    return previous;
}

ProgressWindow::Observer ProgressWindow::setStepObserver(Observer observer)
{
    Observer previous = std::move(stepObserverSlot());
    stepObserverSlot() = std::move(observer);
    return previous;
}

// Returns true when the rows are all there, when the query is not active, or when more than
// stopAbove rows are held; false after a cancel or when reading ended early. A negative stopAbove
// sets no limit. Rows read before a cancel are not discarded here.
bool fetchAllRows(db::Query& query, ProgressWindow& window, int stopAbove)
{
    if (!query.isActive() || query.allFetched())
        return true;
    // Restores the data set's own batch size however the loop ends.
    struct BatchSize {
        db::Query& query;
        int saved;
        ~BatchSize() { query.setBatchSize(saved); }
    } restore{query, query.batchSize()};

    window.setStage(tr3(kReading));
    // Taken just without a limit, as this single pass has no place to stop at a row count.
    if (stopAbove < 0 && query.readAgain()) {
        // A data set read again would run its statement once per batch: the rest in one pass.
        if (!query.fetchAll([&](qint64 held) { return window.step(held, -1); }))
            return false;
        const qint64 held = query.recordCount();
        // Forced, so that the final count and the full bar appear even right after another
        // refresh.
        window.step(held, held, true);
        return true;
    }
    // Batches that take about a tenth of a second: few round trips, and Cancel answered quickly.
    int batch = std::max(restore.saved, 1000);
    constexpr int kMaxBatch = 200000;
    while (!query.allFetched()) {
        if (!window.step(query.recordCount(), -1))
            return false;
        if (stopAbove >= 0) {
            if (query.recordCount() > stopAbove)
                return true;
            // Asks for just one row past the limit, enough to know it is exceeded. With stopAbove
            // 5000 and 4900 rows held, a batch of 1000 becomes 101; 5001 rows are then held and
            // the next round returns.
            batch = std::min(batch, stopAbove + 1 - query.recordCount());
        }
        query.setBatchSize(batch);
        QElapsedTimer took;
        took.start();
        const int got = query.fetchMore();
        const qint64 ms = took.elapsed();
        // Nothing arrived although the query is not finished: without the break the loop might
        // never end. The last line then returns false unless allFetched() has turned true.
        if (got == 0)
            break;
        // 1000 rows in 30 ms make the next batch 2000; 2000 rows in 250 ms bring it back to 1000.
        // Between 50 and 200 ms the size stays, so it does not swing back and forth.
        if (ms < 50)
            batch = std::min(batch * 2, kMaxBatch);
        else if (ms > 200)
            batch = std::max(batch / 2, 100);
    }
    const qint64 held = query.recordCount();
    window.step(held, held, true);
    return query.allFetched();
}

bool fetchAllRows(db::Query& query, QWidget* parent, const QString& caption)
{
    // Tested here as well, before the window is made, so that none flashes up when there is
    // nothing to read.
    if (!query.isActive() || query.allFetched())
        return true;
    ProgressWindow window(caption, parent);
    return fetchAllRows(query, window);
}

} // namespace ui
