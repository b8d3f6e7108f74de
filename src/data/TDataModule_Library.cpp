/*
 * Holds one database connection, a language dispatcher and a grid localizer together and brings
 * them into a working state. The connection opens in one of two ways: DBSync takes over the host's
 * open handle along with the settings the host left in session rows, while an own login sets role,
 * NLS and company through the afterConnect callback. Queries reach the connection by the alias
 * Data_Base, not by pointer, so the alias is set in the constructor before any of them can run.
 */
#include "data/TDataModule_Library.h"

#include "data/DataStatements.h"
#include "data/GridLocalizer.h"
#include "data/ModuleSettings.h"
#include "data/U_TALVO.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <libpq-fe.h>

TDataModule_Library::TDataModule_Library(QObject* parent)
    : QObject(parent)
    , Database1(new db::Database(this))
    , siLangDispatcher_Main(new ui::LangDispatcher(this))
    , cxLocalizer(new GridLocalizer(this))
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setAliasName(QStringLiteral("Data_Base"));
    Database1->setParams(defaultParams());
    // Set before any login can happen, because an own login without it would run with no role, NLS
    // or company set.
    Database1->afterConnect = [this](db::Database&) { Database1AfterConnect(); };
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    ui::LangDispatcher::setCurrent(siLangDispatcher_Main);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // Brings the built-in grid texts back while this object is still whole; the components are its
    // children and are deleted later, by the QObject destructor.
    cxLocalizer->setActive(false);
    Database1->close();
}

QStringList TDataModule_Library::defaultParams()
{
    // SERVER NAME, USER NAME and PASSWORD belong to the deployment: empty here, so an own login
    // takes libpq's standard settings (PGHOST, PGDATABASE, PGUSER, PGPASSWORD, PGSERVICE...).
    return {
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("DEFAULT COMPANY=1"),
        QStringLiteral("SERVER NAME="),
        QStringLiteral("USER NAME="),
        QStringLiteral("PASSWORD="),
    };
}

// Adopts the handle twice: first so that LeParametrosSessao can query through the alias, then
// again once the parameters it read are in place. That read also deletes the host's rows, so a
// repeated call relies on the host having written them again.
void TDataModule_Library::DBSync(void* handle)
{
    PGconn* connection = static_cast<PGconn*>(handle);
    Database1->closeDataSets();
    Database1->close();
    Database1->adoptHandle(connection);
    const QString text = LeParametrosSessao();
    // The parameter list cannot change while connected.
    Database1->releaseHandle();
    QStringList lines = text.split(QLatin1Char('\n'));
    // The text ends with a line break, so "A=1\nB=2\n" splits into three parts, the last one
    // empty. An empty text splits into a single empty part, which leaves no lines at all.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    Database1->setParams(lines);
    Database1->adoptHandle(connection);
    bool ok = false;
    int language = Database1->paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    // The flag is tested and not the number, because toInt also returns 0 on failure and a real 0
    // must pass through.
    if (!ok)
        language = ui::LangDispatcher::Portuguese;
    siLangDispatcher_Main->setActiveLanguage(language);
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    // Changes the session only: the DEFAULT COMPANY parameter stays as it is, and a later own
    // login starts from that one again.
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql(data::setCompanySql());
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSql();
}

void TDataModule_Library::DataModuleCreate()
{
    loadGridTranslations(QCoreApplication::applicationDirPath());
}

void TDataModule_Library::loadGridTranslations(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("traducaodevexpress.ini"));
    // Without the file the grids keep their built-in texts.
    if (!QFileInfo::exists(path) || !cxLocalizer->loadFromFile(path))
        return;
    const int count = static_cast<int>(cxLocalizer->languages().size());
    // Three languages give index 1 and a single one gives 0. An empty list gives -1, which means
    // no selection, so the built-in texts stay even though the localizer is activated.
    cxLocalizer->setLanguageIndex(count > 1 ? 1 : count - 1);
    cxLocalizer->setActive(true);
}

void TDataModule_Library::Database1AfterConnect()
{
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // rolePassword() throws before anything is sent when the password is missing or refused; the
    // NLS and company steps are then skipped as well.
    q.setSql(data::setRoleSql(ModuleSettings::rolePassword()));
    q.execSql();
    q.setSql(data::setNlsSql());
    q.execSql();
    q.setSql(data::setCompanySql());
    bool ok = false;
    // Read by the number rules of the default locale; a blank or non-numeric value clears ok and
    // company 1 is used.
    double company = QLocale().toDouble(Database1->paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed(), &ok);
    if (!ok)
        company = 1;
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
}
