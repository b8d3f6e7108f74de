#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;

namespace db {

class Query;

// A named connection (alias matched without regard to case). It either adopts a connection
// handle that belongs to the host (never opened or closed here) or logs in by itself from its
// parameter lines, after which the after-connect hook runs.
class Database : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(Database)
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    QString aliasName() const;
    void setAliasName(const QString& alias);
    // The database registered under alias (any case), or nullptr.
    static Database* findByAlias(const QString& alias);

    // Parameter lines "NAME=value". Changing them while connected throws.
    QStringList params() const;
    void setParams(const QStringList& lines);
    // Value of the first line whose name matches (any case): everything after the first '='.
    QString paramValue(const QString& name) const;

    // Runs every statement on the host's handle from now on. Throws DatabaseError when the
    // handle is null, not an open connection, or in a client encoding the layer cannot convert.
    void adoptHandle(PGconn* handle);
    // Lets go of an adopted handle (the host's connection stays open).
    void releaseHandle();
    bool isAdopted() const;

    // Own login from the parameters: "SERVER NAME" is a libpq connection string (or service),
    // "USER NAME" and "PASSWORD" the login. Runs afterConnect. No-op when connected.
    void open();
    // Closes every query on this database, then releases or finishes the connection.
    void close();
    void closeDataSets();
    bool isConnected() const;
    // The live connection: adopted handle or own login (opens the own login when closed).
    PGconn* connection();

    bool inTransaction() const;
    void startTransaction();
    void commit();
    void rollback();

    // Runs after every own login (not after adoption); a failure there fails the login.
    std::function<void(Database&)> afterConnect;

    // Bookkeeping of the open queries on this database (closeDataSets closes them).
    void attach(Query* query);
    void detach(Query* query);
    // A server cursor that could not be closed now (the transaction in progress had failed);
    // it is closed before the next statement that a query of this database runs.
    void closeCursorLater(const std::string& cursorName);
    void closePendingCursors();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
