#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// The exception guard. Qt must never see an exception: every slot, event override and timer
// callback of the module runs its body through guard(), which hands any failure to the
// installed exception handler.
namespace ui {

// The silent abort: a command that has told the user already, or has nothing more to do, ends
// with it. The guard ignores it.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override;
};

// Throws SilentAbort.
[[noreturn]] void silentAbort();

// Handler of every failure that escapes a guarded body. sender is the object on whose behalf
// the failure was dispatched (may be null).
using ExceptionHandler = std::function<void(QObject* sender, const std::exception& error)>;

// Installs the handler (an empty function uninstalls it); returns the one it replaces.
ExceptionHandler setExceptionHandler(ExceptionHandler handler);
// The installed handler (empty when none).
ExceptionHandler exceptionHandler();

// Routes a caught failure: SilentAbort is ignored; without a handler an error box shows the
// failure's text; a handler that fails itself (other than by SilentAbort) is followed by an
// error box with the ORIGINAL failure's text. Never throws.
void handleException(QObject* sender, std::exception_ptr failure) noexcept;

// Module code on the stack: every guarded body and every entry point counts itself here, so
// that shut-down can tell whether freeing a screen would pull it from under running code.
class RunningScope {
public:
    // entryPoint: called by the host directly, so nothing of the module lies beneath it.
    explicit RunningScope(bool entryPoint = false) noexcept;
    ~RunningScope();
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool m_entryPoint;
};
// How many running scopes are open.
int runningDepth() noexcept;
// Runs f once no module code runs: now when none does; else when the outermost scope ends,
// at once after an entry point, and posted after a guarded body (the toolkit code that called
// it is still on the stack then). A later call replaces a pending one.
void whenNotRunning(std::function<void()> f);

// Runs f(); any failure goes to handleException. Never throws.
template <typename F>
void guard(QObject* sender, F&& f) noexcept
{
    const RunningScope running;
    try {
        std::invoke(std::forward<F>(f));
    } catch (...) {
        handleException(sender, std::current_exception());
    }
}

// Runs f() and returns its result; on a failure hands it on and returns fallback.
template <typename R, typename F>
R guard(QObject* sender, R fallback, F&& f) noexcept
{
    const RunningScope running;
    try {
        return std::invoke(std::forward<F>(f));
    } catch (...) {
        handleException(sender, std::current_exception());
    }
    return fallback;
}

namespace detail {

template <typename F, typename Tuple, std::size_t N>
constexpr bool invocableWithPrefix()
{
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
    }(std::make_index_sequence<N>{});
}

template <typename T>
inline constexpr bool alwaysFalse = false;

// Calls f with the longest prefix of the signal's arguments it accepts, as Qt does for slots.
template <std::size_t N, typename F, typename Tuple>
void invokePrefix(F& f, Tuple& args)
{
    if constexpr (invocableWithPrefix<F, Tuple, N>()) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(f, std::get<I>(args)...);
        }(std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        invokePrefix<N - 1>(f, args);
    } else {
        static_assert(alwaysFalse<F>, "slot cannot be called with the signal's arguments");
    }
}

} // namespace detail

// QObject::connect of a signal to a functor that runs inside the guard (sender reported to the
// handler). The connection ends when context is destroyed.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connect(const Sender* sender, Signal signal, const QObject* context, Slot&& slot,
                                Qt::ConnectionType type = Qt::AutoConnection)
{
    QObject* origin = const_cast<Sender*>(sender);
    return QObject::connect(
        sender, signal, context,
        [origin, f = std::forward<Slot>(slot)](auto&&... args) mutable -> void {
            guard(origin, [&] {
                auto tuple = std::forward_as_tuple(args...);
                detail::invokePrefix<sizeof...(args)>(f, tuple);
            });
        },
        type);
}

// The same with sender as the context.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connect(const Sender* sender, Signal signal, Slot&& slot)
{
    return ui::connect(sender, signal, sender, std::forward<Slot>(slot));
}

// QTimer::singleShot running f inside the guard; dropped when context is destroyed first.
template <typename F>
void singleShot(int msec, QObject* context, F&& f)
{
    QTimer::singleShot(msec, context, [context, g = std::forward<F>(f)]() mutable { guard(context, g); });
}

} // namespace ui
