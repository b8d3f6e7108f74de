#pragma once

#include "ui/ProgressWindow.h"

#include <utility>

namespace testsupport {

// Installs a progress window observer for the scope's lifetime, restoring the previous one.
// At Refresh it runs when the window repaints (at most every kRefreshMs), at Step at every
// step of the work: a test that acts at a count reached uses Step, so a fast machine cannot
// finish the work between two refreshes.
class ProgressObserver {
public:
    enum class At { Refresh, Step };
    explicit ProgressObserver(ui::ProgressWindow::Observer observer, At at = At::Refresh)
        : m_at(at)
        , m_previous(install(m_at, std::move(observer))) {}
    ~ProgressObserver() { install(m_at, std::move(m_previous)); }
    ProgressObserver(const ProgressObserver&) = delete;
    ProgressObserver& operator=(const ProgressObserver&) = delete;

private:
    static ui::ProgressWindow::Observer install(At at, ui::ProgressWindow::Observer observer)
    {
        return at == At::Step ? ui::ProgressWindow::setStepObserver(std::move(observer))
                              : ui::ProgressWindow::setObserver(std::move(observer));
    }

    At m_at;
    ui::ProgressWindow::Observer m_previous;
};

}  // namespace testsupport
