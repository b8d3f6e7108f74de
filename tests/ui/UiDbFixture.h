#pragma once

// A fresh reference ERP database behind the alias Data_Base, for grid tests on real queries;
// failures of guarded code are collected instead of shown.

#include "support/DataBaseTest.h"
#include "support/FailureLog.h"

#include "db/Database.h"
#include "db/Query.h"
#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QLocale>

#include <memory>
#include <string>
#include <vector>

class UiDbTest : public testsupport::DataBaseTest {
protected:
    std::unique_ptr<db::Query> query(const QString& sql)
    {
        auto q = std::make_unique<db::Query>();
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->setSql({sql});
        return q;
    }

    // Ledger-shaped rows 1..n: every 3rd an exit ("S"), every 10th quantity null, every 7th
    // name null, dates cycling through January 2025.
    static QString sampleSql(int n)
    {
        return QStringLiteral(
                   "select g as sequencial_material, "
                   "case when g % 3 = 0 then 'S' else 'E' end as operacao, "
                   "case when g % 10 = 0 then null else g * 1.5 end as quantidade, "
                   "case when g % 7 = 0 then null else 'Produto ' || chr(65 + (g * 7) % 26) end as descricao_material, "
                   "date '2025-01-01' + (g % 31) as data_saldo, "
                   "0 as sel "
                   "from generate_series(1, %1) g order by g")
            .arg(n);
    }

    testsupport::FailureLog failureLog;
    std::vector<std::string>& failures = failureLog.texts;
};
