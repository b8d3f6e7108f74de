#pragma once

// Fixture of the lookup tests: a fresh reference database behind the alias Data_Base, failures
// of guarded handlers recorded instead of shown, and a way to act on a modal dialog from inside
// its own loop.

#include "support/FailureLog.h"
#include "support/PgCluster.h"
#include "support/WhenShown.h"

#include "db/Database.h"
#include "db/Query.h"
#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QHeaderView>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lookuptest {

using testsupport::failIfStillOpen;
using testsupport::whenShown;

template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no child " << name;
    return found;
}

// Every value of a column of an open query (fetches it whole; the current row stays).
inline QStringList columnTexts(db::Query& query, const QString& field)
{
    QStringList texts;
    if (!query.isActive())
        return texts;
    query.fetchAll();
    const int col = query.fieldIndex(field);
    for (int row = 0; row < query.rows().rowCount(); ++row)
        texts << query.rows().value(row, col).toString();
    return texts;
}

// Saves a picture of widget as <name>.png in $CCP_SHOTS_DIR (a temporary folder when unset);
// returns the path.
inline QString saveShot(QWidget* widget, const QString& name)
{
    QString dir = qEnvironmentVariable("CCP_SHOTS_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/ccp-shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap shot = widget->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    return path;
}

// Clicks the title of a column of a table view.
inline void clickTitle(QAbstractItemView* view, QHeaderView* header, int column)
{
    Q_UNUSED(view);
    const int x = header->sectionViewportPosition(column) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

class LookupTest : public testsupport::ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        database_ = std::make_unique<db::Database>();
        database_->setAliasName(QStringLiteral("Data_Base"));
        database_->adoptHandle(conn());
    }

    void TearDown() override
    {
        database_->releaseHandle();
        database_.reset();
        ErpTest::TearDown();
    }

    // Runs a statement on the test's database as the cluster owner.
    void sql(const std::string& statement) { testsupport::exec(conn(), statement); }
    std::string scalar(const std::string& statement) { return testsupport::scalar(conn(), statement); }

    testsupport::FailureLog failureLog;
    // Failures that reached the module's exception handler.
    std::vector<std::string>& errors = failureLog.texts;

private:
    std::unique_ptr<db::Database> database_;
};

}  // namespace lookuptest
