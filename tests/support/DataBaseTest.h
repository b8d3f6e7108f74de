#pragma once

// A fresh reference ERP database whose connection the alias Data_Base adopts, as the module
// adopts the host's session; numbers and dates read and shown as in Brazil.

#include "support/PgCluster.h"

#include "db/Database.h"

#include <QLocale>

#include <memory>

namespace testsupport {

class DataBaseTest : public ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        database = std::make_unique<db::Database>();
        database->setAliasName(QStringLiteral("Data_Base"));
        database->adoptHandle(conn());
    }
    void TearDown() override
    {
        database.reset();
        ErpTest::TearDown();
    }

    std::unique_ptr<db::Database> database;
};

} // namespace testsupport
