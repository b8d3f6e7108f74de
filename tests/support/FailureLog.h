#pragma once

#include "ui/Guard.h"

#include <exception>
#include <string>
#include <vector>

namespace testsupport {

// Collects what reaches the module's exception handler while it lives, in place of showing it.
class FailureLog {
public:
    FailureLog()
    {
        m_previous = ui::setExceptionHandler([this](QObject*, const std::exception& e) { texts.push_back(e.what()); });
    }
    ~FailureLog() { ui::setExceptionHandler(m_previous); }
    FailureLog(const FailureLog&) = delete;
    FailureLog& operator=(const FailureLog&) = delete;

    std::vector<std::string> texts;

private:
    ui::ExceptionHandler m_previous;
};

} // namespace testsupport
