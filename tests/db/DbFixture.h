#pragma once

// A fresh reference ERP database whose connection plays the host's: the database "Data_Base"
// adopts it, as the module does.

#include "support/DataBaseTest.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"

#include <QLocale>

#include <memory>

class DbTest : public testsupport::DataBaseTest {
protected:
    // A query on the alias, spelled as some of the module's statements spell it.
    std::unique_ptr<db::Query> query(const QStringList& sql)
    {
        auto q = std::make_unique<db::Query>();
        q->setDatabaseName(QStringLiteral("data_base"));
        q->setSql(sql);
        return q;
    }
    void run(const QStringList& sql)
    {
        query(sql)->execSql();
    }
    // A value read on the host's connection, not through the access layer.
    std::string hostScalar(const std::string& sql) { return testsupport::scalar(conn(), sql); }
};
