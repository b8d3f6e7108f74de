#pragma once

#include <QDateTime>

#include <functional>

class QWidget;

// Load, the host's calls and shut-down of the module. The exported entry points
// (src/module/entry) only forward here; failures reach the host as std::exceptions.
namespace module {

class ModuleApplication;

// Load steps: the process's QApplication (created only when the host has none), the module's
// application object, the six shared instances in order, the short date format. Throws.
void LibInit();
// LibInit for the library's load hook: a failure is kept and every entry point throws it.
void loadHook() noexcept;
// Ends the module: screens still open, then the six shared instances in creation order, then
// the application object (and the QApplication when the module created it). Safe to repeat.
// Called while module code runs beneath it (from a host handler that a lookup's or a screen's
// nested loop dispatched), it closes the module's windows so their loops end, and the release
// follows once that code has returned: at the end of the entry point the host called, or
// right after the event that ran the code.
void LibExit();

// The entry points run the load steps first when the module is not loaded (an in-process
// caller, or a host that loads the library again after LibExit).

// Installs F_Erro's Translate as the exception handler and hands the host's PGconn* and its
// parameter rows to the data module.
void DBSync(void* handle);
// Creates a new ledger screen and shows it through MostraFormulario.
void Ex_F_Conta_Corrente_Produto(bool modal);
// Reads the server's and the local clock; modal: refuses with a warning when they are more
// than 3 hours apart, else shows the screen modally; destroys it before returning. Non-modal:
// shows it and returns (it is destroyed when it closes). On a failure the screen is destroyed.
void MostraFormulario(QWidget* screen, bool modal);

// True when the two readings are more than 0.125 day apart (exactly 3 hours still passes).
bool clocksDiffer(const QDateTime& server, const QDateTime& local);

// The clock MostraFormulario reads as the local one (the system clock when empty); returns the
// previous one. For tests.
using Clock = std::function<QDateTime()>;
Clock setLocalClock(Clock clock);

// The module's application object (null before load and after LibExit).
ModuleApplication* application();

} // namespace module
