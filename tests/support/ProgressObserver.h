#pragma once

#include "ui/ProgressWindow.h"

#include <utility>

namespace testsupport {

// Installs a progress window observer for the scope's lifetime, restoring the previous one.
class ProgressObserver {
public:
    explicit ProgressObserver(ui::ProgressWindow::Observer observer)
        : m_previous(ui::ProgressWindow::setObserver(std::move(observer))) {}
    ~ProgressObserver() { ui::ProgressWindow::setObserver(m_previous); }
    ProgressObserver(const ProgressObserver&) = delete;
    ProgressObserver& operator=(const ProgressObserver&) = delete;

private:
    ui::ProgressWindow::Observer m_previous;
};

}  // namespace testsupport
