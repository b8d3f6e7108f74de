#include "module/Module.h"

#include "data/TDataModule_Library.h"
#include "data/U_TALVO.h"
#include "db/Format.h"
#include "errors/TF_Erro.h"
#include "framework/TF_EntryGrid5.h"
#include "framework/TF_Listagem5.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "module/Globals.h"
#include "module/ModuleApplication.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace module {

namespace {

struct State {
    QPointer<ModuleApplication> application;
    QApplication* ownQApplication = nullptr;  // only when the host had none
    std::string loadFailure;
    Clock localClock;
    bool exitPending = false;  // LibExit waits for the module's running code to return
};

State& state()
{
    static State s;
    return s;
}

QApplication* createQApplication()
{
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "conta_corrente_produto";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// The library stays mapped after the host unloads it, so a host that loads it again after
// LibExit finds the module finished: its load steps then run again on the first call.
void ensureLoaded()
{
    State& s = state();
    if (!s.loadFailure.empty())
        throw std::runtime_error("Falha ao carregar o módulo: " + s.loadFailure);
    if (s.application.isNull())
        LibInit();
}

// Destroys an object through its owner when it has one.
void destroyScreen(QObject* object)
{
    if (object == nullptr)
        return;
    if (ModuleApplication* app = state().application.data(); app != nullptr && app->owns(object))
        app->destroy(object);
    else
        delete object;
}

// Takes the instance from its variable, clears the variable, then destroys it.
template <typename T>
void release(T*& instance)
{
    T* object = instance;
    instance = nullptr;
    destroyScreen(object);
}

// Ends a nested loop when the watched window is hidden by a close (not by minimising).
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop* loop)
        : m_window(window)
        , m_loop(loop)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            m_loop->quit();
        return false;
    }

private:
    QWidget* m_window;
    QEventLoop* m_loop;
};

// Shows the screen modally and returns once it is closed. Not QDialog::exec: a screen whose show
// handler lets events through can be closed before exec's loop starts, which would then wait
// for a window that is already gone.
void execModal(QWidget* screen)
{
    QPointer<QWidget> window(screen);
    QEventLoop loop;
    CloseWatcher watcher(screen, &loop);
    QObject::connect(screen, &QObject::destroyed, &loop, &QEventLoop::quit);
    screen->setWindowModality(Qt::ApplicationModal);
    screen->show();
    if (!window.isNull() && window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!window.isNull())
        window->removeEventFilter(&watcher);
}

qint64 wallClockMs(const QDateTime& dateTime)
{
    const QDate date = dateTime.isValid() ? dateTime.date() : QDate(1899, 12, 30);
    const QTime time = dateTime.isValid() ? dateTime.time() : QTime(0, 0);
    return date.toJulianDay() * 86'400'000LL + time.msecsSinceStartOfDay();
}

} // namespace

void LibInit()
{
    State& s = state();
    if (!s.application.isNull())
        throw std::logic_error("O módulo já está carregado.");
    s.loadFailure.clear();
    if (QCoreApplication::instance() == nullptr)
        s.ownQApplication = createQApplication();
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw std::runtime_error("A aplicação hospedeira não é uma aplicação gráfica (QApplication).");
    s.application = new ModuleApplication();
    ModuleApplication* app = s.application.data();
    F_PesquisaGlobal = app->own(new TF_PesquisaGlobal());
    F_PesquisaGlobal2 = app->own(new TF_PesquisaGlobal2());
    F_PesquisaGlobal5 = app->own(new TF_PesquisaGlobal5());
    F_PesquisaGlobal5Report = app->own(new TF_PesquisaGlobal5Report());
    F_Erro = app->own(new TF_Erro());
    F_Erro->adoptScreen = [](QWidget* screen) {
        if (ModuleApplication* owner = state().application.data())
            owner->own(screen);
    };
    DataModule_Library = app->own(new TDataModule_Library());
    // The dialogs came before the language dispatcher: link their translation tables to it now.
    for (QObject* dialog : std::initializer_list<QObject*>{F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                                           F_PesquisaGlobal5Report, F_Erro})
        for (ui::TranslationTable* table : dialog->findChildren<ui::TranslationTable*>())
            if (table->dispatcher() == nullptr)
                table->setDispatcher(DataModule_Library->siLangDispatcher_Main);
    // "dd/mm/yyyy": each '/' stands for the locale's date separator.
    db::setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    // The entry grids' Print lists their grid through the generated listing.
    TF_EntryGrid5::setListingPrinter(&TF_Listagem5::Imprime);
}

void loadHook() noexcept
{
    try {
        LibInit();
    } catch (const std::exception& e) {
        state().loadFailure = e.what();
    } catch (...) {
        state().loadFailure = "falha desconhecida";
    }
}

namespace {

void releaseAll()
{
    State& s = state();
    s.exitPending = false;
    ui::whenNotRunning({});  // a deferred release must not outlive this one
    ui::setExceptionHandler({});
    // Nothing of the module outlives LibExit: screens still open go first, while the shared
    // instances and the connection they use still exist.
    if (ModuleApplication* app = s.application.data()) {
        std::vector<QObject*> others = app->ownedObjects();
        const QObject* shared[] = {F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                   F_PesquisaGlobal5Report, F_Erro, DataModule_Library};
        std::erase_if(others, [&shared](QObject* o) {
            return std::find(std::begin(shared), std::end(shared), o) != std::end(shared);
        });
        std::for_each(others.rbegin(), others.rend(), [app](QObject* o) { app->destroy(o); });
    }
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_PesquisaGlobal5Report);
    release(F_Erro);
    release(DataModule_Library);
    F_Conta_Corrente_Produto = nullptr;
    delete s.application.data();
    s.application = nullptr;
    if (s.ownQApplication != nullptr) {
        delete s.ownQApplication;
        s.ownQApplication = nullptr;
    }
    // A host that loads the library again tries afresh.
    s.loadFailure.clear();
}

} // namespace

void LibExit()
{
    State& s = state();
    if (ui::runningDepth() == 0) {
        releaseAll();
        return;
    }
    // Called from inside module code (a host's close handler run by a lookup's or the ledger's
    // nested loop): freeing now would pull screens from under that code. Their loops end now;
    // the release follows as soon as the module's code has returned.
    if (s.exitPending)
        return;
    s.exitPending = true;
    if (ModuleApplication* app = s.application.data()) {
        for (QObject* o : app->ownedObjects()) {
            auto* window = qobject_cast<QWidget*>(o);
            if (window == nullptr || !window->isVisible())
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->hide();
        }
    }
    ui::whenNotRunning([] { releaseAll(); });
}

void DBSync(void* handle)
{
    const ui::RunningScope running(true);
    ensureLoaded();
    ui::setExceptionHandler([](QObject* sender, const std::exception& error) {
        if (F_Erro == nullptr)
            throw std::runtime_error(error.what());
        F_Erro->Translate(sender, error);
    });
    DataModule_Library->DBSync(handle);
}

void Ex_F_Conta_Corrente_Produto(bool modal)
{
    const ui::RunningScope running(true);
    ensureLoaded();
    ModuleApplication* app = state().application.data();
    TF_Conta_Corrente_Produto* screen = app->own(new TF_Conta_Corrente_Produto(F_PesquisaGlobal5, F_PesquisaGlobal5Report));
    F_Conta_Corrente_Produto = screen;
    QObject::connect(screen, &QObject::destroyed, app, [screen] {
        if (F_Conta_Corrente_Produto == screen)
            F_Conta_Corrente_Produto = nullptr;
    });
    MostraFormulario(screen, modal);
}

void MostraFormulario(QWidget* screen, bool modal)
{
    QPointer<QWidget> form(screen);
    QDateTime server;
    QDateTime local;
    try {
        server = DataHoraServidor();
        const Clock& clock = state().localClock;
        local = clock ? clock() : QDateTime::currentDateTime();
    } catch (...) {
        destroyScreen(form.data());
        throw;
    }
    if (!modal) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    const auto destroyAtEnd = qScopeGuard([&form] { destroyScreen(form.data()); });
    if (clocksDiffer(server, local)) {
        ui::messageDlg(ui::languageText("Data/hora do servidor é muito diferente do computador local.",
                                        "La fecha/hora del servidor es muy diferente de la de la computadora local.",
                                        "The server's date and time are very different from the local computer's."),
                       ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    execModal(form.data());
}

bool clocksDiffer(const QDateTime& server, const QDateTime& local)
{
    constexpr qint64 limit = 3 * 3600 * 1000;  // 0.125 day
    const qint64 difference = wallClockMs(server) - wallClockMs(local);
    return difference > limit || -difference > limit;
}

Clock setLocalClock(Clock clock)
{
    Clock previous = std::move(state().localClock);
    state().localClock = std::move(clock);
    return previous;
}

ModuleApplication* application()
{
    return state().application.data();
}

} // namespace module
