#pragma once

#include "ui/BusyScope.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace db {
class Query;
}

namespace ui {

// The window of long work: what is being done, "rows done of rows known", a bar and Cancel.
// While it lives, the screens that were open before it keep painting but take no input (a busy
// scope that leaves the window itself free, and application modality), so no command runs in
// the middle of the work (objectName "ProgressWindow"; its button "B_Cancelar"). The work calls step() between pieces;
// step() refreshes the window at most every kRefreshMs and lets every screen repaint then.
// Esc, the close box and Cancel all cancel; the work sees it at its next step().
class ProgressWindow : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(ProgressWindow)
public:
    static constexpr int kRefreshMs = 200;

    // Shows the window at once, captioned `caption` (a default "please wait" text when empty).
    explicit ProgressWindow(const QString& caption = {}, QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // What is being done, shown above the counts ("Lendo as linhas", "Gravando o arquivo").
    void setStage(const QString& text);
    QString stage() const;
    // What the counts count: rows (the default) or pages.
    enum class Unit { Rows, Pages };
    void setUnit(Unit unit) { m_unit = unit; }

    // Records progress (known < 0: the total is not known yet). When kRefreshMs have passed since
    // the last refresh, or force is set, refreshes the window and processes pending events.
    // Returns false once the user has cancelled.
    bool step(qint64 done, qint64 known, bool force = false);
    bool wasCancelled() const { return m_cancelled; }

    // The counts line as shown ("1.234 de 5.678 linhas"); refreshes so far.
    QString countsText() const;
    int refreshCount() const { return m_refreshes; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Called after every refresh with the window (tests press Cancel from here, the benchmark
    // counts refreshes). Returns the observer it replaces.
    using Observer = std::function<void(ProgressWindow&)>;
    static Observer setObserver(Observer observer);
    // Called at every step, with the counts of that step and before Cancel is looked at: a test
    // acts at a count the work reaches, where a refresh comes only when the clock says so.
    static Observer setStepObserver(Observer observer);

public slots:
    void reject() override;   // cancels; the window stays until the work has stopped

private:
    void refresh();
    void showCounts();

    BusyScope m_busy;   // first: it holds the screens open before this window was shown

    QLabel* m_stage;
    QLabel* m_counts;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QElapsedTimer m_sinceRefresh;
    qint64 m_done = 0;
    qint64 m_known = -1;
    int m_refreshes = 0;
    Unit m_unit = Unit::Rows;
    bool m_cancelled = false;
};

// Fetches every remaining row of the load-on-demand data set `query` with `window` showing rows
// read and Cancel; returns true when every row is held, false when the user cancelled (the rows
// read so far stay in the data set). Failures of the fetch propagate. The FETCH size adapts so
// that the window refreshes at least twice a second. With stopAbove >= 0 it stops as soon as more
// than stopAbove rows are held (true: enough is known), for work that refuses larger data sets.
bool fetchAllRows(db::Query& query, ProgressWindow& window, int stopAbove = -1);
// The same with a window of its own, captioned `caption`.
bool fetchAllRows(db::Query& query, QWidget* parent = nullptr, const QString& caption = {});

} // namespace ui
