#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace db { class Database; }
namespace ui { class LangDispatcher; }
class GridLocalizer;

// The module's data module: the connection Database1 (alias Data_Base) that adopts the host's
// connection, the language dispatcher and the grid suite's localizer.
class TDataModule_Library : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TDataModule_Library)
public:
    // Creates the components and runs DataModuleCreate; touches no database.
    explicit TDataModule_Library(QObject* parent = nullptr);
    // Closes Database1: an adopted connection is only let go, the host's stays open.
    ~TDataModule_Library() override;

    db::Database* const Database1;
    ui::LangDispatcher* const siLangDispatcher_Main;
    GridLocalizer* const cxLocalizer;

    // Parameter lines of Database1 for the module's own login.
    static QStringList defaultParams();

    // The steps of DBSync on the data module: closes Database1, adopts handle, takes over the
    // host's parameter rows and activates their LANGUAGE (1 when absent or not a whole number).
    // Throws on a handle that is not an open connection; later steps then do not run.
    void DBSync(void* handle);

    // Makes codigo_empresa the current company of the database session.
    void SetEmpresa(double codigo_empresa);

    // Loads traducaodevexpress.ini from the host executable's folder into cxLocalizer, when it
    // is there.
    void DataModuleCreate();
    // The same from a given folder.
    void loadGridTranslations(const QString& folder);

    // Runs after every own login of Database1 (not after adoption): role, NLS, company.
    void Database1AfterConnect();
};
