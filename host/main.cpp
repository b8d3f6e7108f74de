// Development host: loads the module the way the ERP does. It connects with libpq's standard
// settings, prepares its session (role, NLS, company), leaves its parameters for the module in
// talvo.talvo_session, loads the library by path, hands over its connection with DBSync, opens
// the ledger from its menu (or at once, for scripts) and calls LibExit before unloading.
#include "HostSession.h"
#include "HostWindow.h"
#include "ModuleLibrary.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

// The command line after checking: main uses these values without testing them again.
struct Options {
    QString module;
    QString conninfo;
    bool openLedger = false;
    bool modal = false;
    int language = 1;
    double company = 1;
    QString locale;
    QString screenshot;
    int screenshotDelay = 1000;
    // -1 means no automatic quit; 0 is a valid delay and quits as soon as the event loop gets to
    // it.
    int quitAfter = -1;
    // Headless demo: load this selection once the ledger shows, answer the dynamic-filter
    // question, and write a picture and a summary.
    struct DemoLoad {
        double warehouse = 0;
        double product = 0;
        QDate first, last;
        bool answerYes = true;
        QString summary;
    };
    // Left empty unless the demo is asked for; its presence alone selects the demo branch in main.
    std::optional<DemoLoad> demoLoad;
};

void say(const QString& line)
{
    std::printf("host: %s\n", line.toLocal8Bit().constData());
    // Output to a pipe is normally held in a buffer; flushing lets a script see each step as it
    // happens, and keeps the lines if the module crashes later.
    std::fflush(stdout);
}

// Returns nothing after printing the reason for a bad value, which main turns into exit code 2.
// The application object must exist already, because the default module path is taken from the
// executable's directory.
std::optional<Options> parseOptions(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loads the Conta Corrente Produto module as the ERP does."));
    parser.addHelpOption();
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Path of the module library."),
                                    QStringLiteral("path"),
                                    QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libconta_corrente_produto.so")));
    const QCommandLineOption conninfo(QStringLiteral("conninfo"),
                                      QStringLiteral("libpq connection string added to the PG* settings (no password here: use PGPASSWORD or ~/.pgpass)."),
                                      QStringLiteral("conninfo"));
    const QCommandLineOption openLedger(QStringLiteral("open-ledger"), QStringLiteral("Open the ledger at once."));
    const QCommandLineOption modal(QStringLiteral("modal"), QStringLiteral("Open it modally."));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("LANGUAGE parameter: 1 Portuguese, 2 Spanish, 3 English."),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Current company of the session (DEFAULT COMPANY)."),
                                     QStringLiteral("code"), QStringLiteral("1"));
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("Locale of dates and numbers, e.g. pt_BR (default: the system's)."),
                                    QStringLiteral("name"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the ledger into this file."),
                                        QStringLiteral("file"));
    const QCommandLineOption screenshotDelay(QStringLiteral("screenshot-delay"), QStringLiteral("Milliseconds between opening and the picture."),
                                             QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Close the ledger and quit after this many milliseconds."),
                                       QStringLiteral("ms"));
    const QCommandLineOption demoLoad(QStringLiteral("demo-load"),
                                      QStringLiteral("Load WAREHOUSE,PRODUCT,FIRST,LAST,yes|no (dates dd/mm/yyyy) in the "
                                                     "ledger once it shows; the picture goes to --screenshot."),
                                      QStringLiteral("selection"));
    const QCommandLineOption demoSummary(QStringLiteral("demo-summary"),
                                         QStringLiteral("File for the summary of --demo-load."), QStringLiteral("file"));
    parser.addOptions({demoLoad, demoSummary});
    parser.addOptions({module, conninfo, openLedger, modal, language, company, locale, screenshot, screenshotDelay,
                       quitAfter});
    // This call ends the process itself for --help and for an unknown option, so the code below
    // sees only options that parsed.
    parser.process(app);

    Options o;
    // One flag serves all the conversions, and each one overwrites it, so it has to be tested
    // right after the call that set it.
    bool ok = true;
    o.module = parser.value(module);
    o.conninfo = parser.value(conninfo);
    o.openLedger = parser.isSet(openLedger);
    o.modal = parser.isSet(modal);
    o.language = parser.value(language).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "host: --language takes a number\n");
        return std::nullopt;
    }
    o.company = parser.value(company).toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "host: --company takes a number\n");
        return std::nullopt;
    }
    o.locale = parser.value(locale);
    // QLocale falls back to the C locale for a name it doesn't know. A C result is therefore an
    // error, unless "C" itself was asked for.
    if (!o.locale.isEmpty() && QLocale(o.locale) == QLocale::c() && o.locale != QLatin1String("C")) {
        std::fprintf(stderr, "host: unknown locale %s\n", o.locale.toLocal8Bit().constData());
        return std::nullopt;
    }
    o.screenshot = parser.value(screenshot);
    if (parser.isSet(demoLoad)) {
        const QStringList parts = parser.value(demoLoad).split(u',');
        Options::DemoLoad d;
        bool okWarehouse = false, okProduct = false;
        // With any other number of parts the flags stay false and the dates invalid, so the test
        // below fails before it reaches parts[4].
        if (parts.size() == 5) {
            d.warehouse = parts[0].toDouble(&okWarehouse);
            // The product may be left out: "1,,01/02/2024,29/02/2024,yes" gives warehouse 1 and
            // product 0, with okProduct set by hand because nothing was converted.
            d.product = parts[1].isEmpty() ? 0 : parts[1].toDouble(&okProduct);
            if (parts[1].isEmpty())
                okProduct = true;
            d.first = QDate::fromString(parts[2], QStringLiteral("dd/MM/yyyy"));
            d.last = QDate::fromString(parts[3], QStringLiteral("dd/MM/yyyy"));
            d.answerYes = parts[4] == QLatin1String("yes");
        }
        // The order of the tests matters: parts[4] is read only after the warehouse flag has
        // proved that there are five parts.
        if (!okWarehouse || !okProduct || !d.first.isValid() || !d.last.isValid()
            || (parts[4] != QLatin1String("yes") && parts[4] != QLatin1String("no"))) {
            std::fprintf(stderr, "host: --demo-load takes WAREHOUSE,PRODUCT,dd/mm/yyyy,dd/mm/yyyy,yes|no\n");
            return std::nullopt;
        }
        d.summary = parser.value(demoSummary);
        o.demoLoad = d;
    }
    o.screenshotDelay = parser.value(screenshotDelay).toInt(&ok);
    if (!ok || o.screenshotDelay < 0) {
        std::fprintf(stderr, "host: --screenshot-delay takes a number of milliseconds\n");
        return std::nullopt;
    }
    // This option has no default, and converting its empty value would fail, so it is read only
    // when given.
    if (parser.isSet(quitAfter)) {
        o.quitAfter = parser.value(quitAfter).toInt(&ok);
        if (!ok || o.quitAfter < 0) {
            std::fprintf(stderr, "host: --quit-after takes a number of milliseconds\n");
            return std::nullopt;
        }
    }
    return o;
}

// Finds a visible ledger by its object name, since the host has no access to the module's widget
// class. The result is null when none is showing, and callers must test it.
QWidget* ledgerWindow()
{
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_Conta_Corrente_Produto") && w->isVisible())
            found = w;  // the latest one
    return found;
}

void closeLedgers()
{
    // The loop walks a copy of Qt's list of windows, so a close that changes the list doesn't
    // disturb it. Hidden ledgers are left alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_Conta_Corrente_Produto") && w->isVisible())
            w->close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ccp_host"));
    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return 2;
    const Options& o = *options;
    // The ERP's users run it with their regional settings; the module follows the default locale.
    if (!o.locale.isEmpty())
        QLocale::setDefault(QLocale(o.locale));

    int rc = 0;
    try {
        // Declared before the module, so it is destroyed after it: if an exception leaves this
        // block, the library exits and unloads while the connection is still open.
        HostSession session(o.conninfo);
        say(QStringLiteral("connected as %1").arg(session.description()));
        // The password comes from the environment, which keeps it out of the argument list that
        // other processes can read.
        const QString rolePassword = qEnvironmentVariable("TALVO_ROLE_PASSWORD");
        if (rolePassword.isEmpty())
            throw std::runtime_error("TALVO_ROLE_PASSWORD is not set: the ERP session needs the application role");
        // The role and company are set before the parameter rows are written and before the module
        // gets the connection, so both steps run in the prepared session.
        session.prepare(rolePassword, o.company);
        PGconn* c = session.handle();
        // Host, port and database are read from the live connection, so they include the values
        // libpq took from its own settings.
        const QString server = QStringLiteral("host=%1 port=%2 dbname=%3")
                                   .arg(QString::fromUtf8(PQhost(c)), QString::fromUtf8(PQport(c)), QString::fromUtf8(PQdb(c)));
        // The ERP's own password is not handed over: the module adopts the connection and never
        // logs in by itself while it has one.
        session.writeParameterRows({
            {QStringLiteral("SERVER NAME"), server},
            {QStringLiteral("USER NAME"), QString::fromUtf8(PQuser(c))},
            {QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS")},
            {QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE")},
            {QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT")},
            {QStringLiteral("ENABLE BCD"), QStringLiteral("FALSE")},
            {QStringLiteral("LANGDRIVER"), QStringLiteral("BLLT1PT0")},
            {QStringLiteral("DEFAULT COMPANY"), QString::number(o.company, 'g', 15)},
            {QStringLiteral("LANGUAGE"), QString::number(o.language)},
        });
        say(QStringLiteral("session prepared: role TALVO_USER, NLS, company %1").arg(o.company));

        ModuleLibrary module(o.module);
        say(QStringLiteral("module loaded: %1").arg(o.module));
        try {
            // The module receives the raw connection pointer, while the session object keeps
            // ownership and closes it at the end.
            module.dbSync(c);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "host: DBSync failed: %s\n", e.what());
            module.unload();
            return 1;
        }
        say(QStringLiteral("DBSync done (language %1)").arg(o.language));

        {
            // The inner block destroys the window before the library is unloaded, because the
            // window keeps a reference to the module and its menu can call into it.
            HostWindow window(module, session.description());
            window.show();

            // The demo takes precedence over the plain picture, since it passes the picture's file
            // name on itself. Neither opens the ledger: one must be showing when the delay ends,
            // through --open-ledger or the menu.
            if (o.demoLoad) {
                // The host sees the module only through its three entry points; the screen's
                // demo step is reached by name through Qt's meta-object system.
                QTimer::singleShot(o.screenshotDelay, &app, [&app, &o, &rc] {
                    // The demo ends once the load has run, whatever its outcome.
                    const auto finish = qScopeGuard([&app] {
                        closeLedgers();
                        // The quit waits for the next turn of the event loop, so that a modal
                        // ledger just closed can return from its call first.
                        QTimer::singleShot(0, &app, &QApplication::quit);
                    });
                    const Options::DemoLoad& d = *o.demoLoad;
                    QWidget* ledger = ledgerWindow();
                    bool loaded = false;
                    // Two failures are kept apart: called is false when there is no ledger or no
                    // matching runDemo, and loaded is the method's own answer. The direct
                    // connection runs it at once in this thread, which the return value needs.
                    const bool called = ledger != nullptr
                        && QMetaObject::invokeMethod(ledger, "runDemo", Qt::DirectConnection, Q_RETURN_ARG(bool, loaded),
                                                     Q_ARG(double, d.warehouse), Q_ARG(double, d.product),
                                                     Q_ARG(QDate, d.first), Q_ARG(QDate, d.last), Q_ARG(bool, d.answerYes),
                                                     Q_ARG(QString, o.screenshot), Q_ARG(QString, d.summary));
                    if (!called || !loaded) {
                        std::fprintf(stderr, "host: the demo load of the ledger failed\n");
                        // Sets only the exit code; the guard above still closes the ledger and
                        // quits on this return.
                        rc = 1;
                        return;
                    }
                    say(QStringLiteral("ledger loaded; picture %1, summary %2").arg(o.screenshot, d.summary));
                });
            } else if (!o.screenshot.isEmpty()) {
                QTimer::singleShot(o.screenshotDelay, &app, [&o, &rc] {
                    QWidget* ledger = ledgerWindow();
                    // The picture is drawn from the widget itself, not from the screen. Saving
                    // also fails when the file's suffix names no image format Qt can write.
                    if (ledger == nullptr || !ledger->grab().save(o.screenshot)) {
                        std::fprintf(stderr, "host: no picture of the ledger could be saved to %s\n",
                                     o.screenshot.toLocal8Bit().constData());
                        rc = 1;
                        return;
                    }
                    say(QStringLiteral("screenshot saved: %1").arg(o.screenshot));
                });
            }
            if (o.quitAfter >= 0) {
                // This delay runs independently of the picture's: with 500 here and 1000 there,
                // the program quits before any picture is taken.
                QTimer::singleShot(o.quitAfter, &app, [&app] {
                    // A modal ledger returns from its call once closed; quit after that.
                    closeLedgers();
                    QTimer::singleShot(0, &app, &QApplication::quit);
                });
            }
            if (o.openLedger) {
                // The zero delay postpones the opening until the event loop runs. Called directly,
                // a modal ledger would block here and app.exec() would not start until it was
                // closed.
                QTimer::singleShot(0, &window, [&window, &o] {
                    say(QStringLiteral("opening the ledger (%1)").arg(o.modal ? "modal" : "non-modal"));
                    window.openLedger(o.modal);
                    if (o.modal)
                        say(QStringLiteral("the modal ledger was closed"));
                });
            }
            const int loop = app.exec();
            // A failure recorded by a timer wins: rc 1 stays 1 even though the loop ended normally
            // with 0.
            if (rc == 0)
                rc = loop;
        }

        // Unloading explicitly, rather than in the destructor, lets a failing exit reach the
        // handler below. The line after it then shows whether the connection survived the module.
        module.unload();
        say(QStringLiteral("LibExit done, module unloaded; host connection usable: %1")
                .arg(session.isUsable() ? QStringLiteral("yes") : QStringLiteral("no")));
    } catch (const std::exception& e) {
        // By now the module and then the session have been destroyed, so the handler has only to
        // report and choose the exit code.
        std::fprintf(stderr, "host: %s\n", e.what());
        return 1;
    }
    return rc;
}
