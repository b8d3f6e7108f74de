#include "ui/Guard.h"

#include "ui/Messages.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <stdexcept>

namespace ui {

namespace {

ExceptionHandler& installedHandler()
{
    static ExceptionHandler handler;
    return handler;
}

// The last resort: a plain error box; if even that fails, the log.
void showTechnicalText(const char* text) noexcept
{
    try {
        messageDlg(QString::fromUtf8(text), DialogKind::Error, Button::Ok);
    } catch (...) {
        qCritical("%s", text);
    }
}

void dispatch(QObject* sender, const std::exception& failure) noexcept
{
    // A copy: the handler may replace itself while it runs.
    ExceptionHandler handler;
    try {
        handler = installedHandler();
    } catch (...) {
    }
    if (!handler) {
        showTechnicalText(failure.what());
        return;
    }
    try {
        handler(sender, failure);
    } catch (const SilentAbort&) {
    } catch (...) {
        // The handler could not show the failure (a lost connection cannot translate its own
        // error): the user still sees what went wrong.
        showTechnicalText(failure.what());
    }
}

struct Running {
    int depth = 0;
    std::function<void()> pending;
};

Running& running()
{
    static Running r;
    return r;
}

void runPending() noexcept
{
    Running& r = running();
    if (r.depth != 0 || !r.pending)
        return;
    const std::function<void()> f = std::move(r.pending);
    r.pending = nullptr;
    guard(nullptr, f);
}

} // namespace

RunningScope::RunningScope(bool entryPoint) noexcept
    : m_entryPoint(entryPoint)
{
    ++running().depth;
}

RunningScope::~RunningScope()
{
    Running& r = running();
    if (--r.depth != 0 || !r.pending)
        return;
    if (m_entryPoint) {
        runPending();
        return;
    }
    // Checked again when it runs: module code may have started meanwhile, and then its own end
    // runs it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { runPending(); }, Qt::QueuedConnection);
}

int runningDepth() noexcept
{
    return running().depth;
}

void whenNotRunning(std::function<void()> f)
{
    running().pending = std::move(f);
    if (running().depth == 0)
        runPending();
}

const char* SilentAbort::what() const noexcept
{
    return "Operation aborted";
}

void silentAbort()
{
    throw SilentAbort();
}

ExceptionHandler setExceptionHandler(ExceptionHandler handler)
{
    ExceptionHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

ExceptionHandler exceptionHandler()
{
    return installedHandler();
}

void handleException(QObject* sender, std::exception_ptr failure) noexcept
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        dispatch(sender, error);
    } catch (...) {
        const std::runtime_error unknown("Unknown failure");
        dispatch(sender, unknown);
    }
}

} // namespace ui
