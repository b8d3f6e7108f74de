// The ledger's export button writes every row of the ledger, read back by openpyxl, and its
// failures reach the error handler; Print on a ledger whose session is gone shows the error.

#include "LedgerFixture.h"

#include "data/ExportaGridExcel.h"
#include "support/ChosenFile.h"
#include "support/SheetLook.h"
#include "ui/ProgressWindow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ledgertest::joined;
using ledgertest::LedgerTest;
using ledgertest::TestLedger;

namespace {

// The ledger with its real export command.
class ExportingLedger : public TestLedger {
protected:
    void ExportaGrid() override { TF_Conta_Corrente_Produto::ExportaGrid(); }
};

// First column of every row of the first sheet, one per line.
constexpr const char* kReader = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
for row in ws.iter_rows(values_only=True):
    v = row[0]
    print(int(v) if isinstance(v, float) and v.is_integer() else v)
)PY";

QStringList firstColumn(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        ADD_FAILURE() << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

using testsupport::ChosenFile;

// A warehouse of several thousand movements, loaded without the dynamic filters (the grid holds
// the first batch only).
class LargeLedgerTest : public LedgerTest {
protected:
    void SetUp() override
    {
        LedgerTest::SetUp();
        testsupport::PgConn owner = db().connect();
        testsupport::exec(owner.get(), "CALL talvo_mat.gera_movimentos(902, 5000)");
        screen = new ExportingLedger();
        screen->show();
        select(902, QString(), QDate(2026, 1, 1), QDate(2026, 12, 31));
        load(ui::Button::No);
        ASSERT_TRUE(screen->MainTable->isActive());
        ASSERT_FALSE(screen->MainTable->allFetched());
    }
};

TEST_F(LargeLedgerTest, ExportWritesEveryRowOfTheLedgerInItsOrder)
{
    const int before = screen->MainTable->recordCount();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("razão completo.xlsx"));
    ChosenFile chosen(path);
    const auto asked = whileAnswering(ui::Button::Ok, [this] { screen->btnExportaExcel->click(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, QStringLiteral("Exportação do grid concluída."));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    EXPECT_TRUE(screen->MainTable->allFetched());
    const QStringList all = entries();
    EXPECT_GT(all.size(), before);
    EXPECT_EQ(all.size(), std::stoi(hostScalar(
                              "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902")));
    EXPECT_EQ(firstColumn(path), QStringList{QStringLiteral("ID Conta Corrente")} + all);
}

TEST_F(LargeLedgerTest, CancelledOrFailedExportsLeaveTheEarlierFileAndFailuresReachTheHandler)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("razao.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier export");
    old.close();
    ChosenFile chosen(path);
    {
        // Cancel at the first step past 1000 rows held, however fast the rows come.
        ui::ProgressWindow::Observer previous = ui::ProgressWindow::setStepObserver([this](ui::ProgressWindow& w) {
            if (screen->MainTable->recordCount() > 1000)
                w.cancelButton()->click();
        });
        const auto asked = whileAnswering(ui::Button::Yes, [this] { screen->btnExportaExcel->click(); });
        ui::ProgressWindow::setStepObserver(previous);
        ASSERT_EQ(asked.size(), 1u);   // the replace question, nothing after the cancel
        EXPECT_FALSE(screen->MainTable->allFetched());
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier export"));
    old.close();

    // A folder that is not there: the error reaches the handler, nothing else is said.
    ChosenFile missing(dir.filePath(QStringLiteral("não existe/razao.xlsx")));
    const auto asked = whileAnswering(ui::Button::Ok, [this] { screen->btnExportaExcel->click(); });
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(failures->texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(failures->texts[0]),
              QStringLiteral("A pasta \"%1\" não existe.").arg(dir.filePath(QStringLiteral("não existe"))));
}

// The real Print path (no preview hook): the rows are read before the preview opens, so a lost
// session is an error shown by the handler, and the screen lives on.
TEST_F(LargeLedgerTest, CtrlPAfterTheSessionWasTerminatedShowsTheErrorAndTheScreenLivesOn)
{
    QApplication::setActiveWindow(screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen, 2000));
    testsupport::PgConn admin = db().connect();
    testsupport::exec(admin.get(), "SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(conn())) + ")");
    // Should a preview open after all, it is closed and the test fails rather than hangs.
    bool previewOpened = false;
    QTimer guardTimer;
    QObject::connect(&guardTimer, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            previewOpened = true;
            preview->reject();
        }
    });
    guardTimer.start(50);
    whileAnswering(ui::Button::Ok, [this] { QTest::keyClick(screen, Qt::Key_P, Qt::ControlModifier); });
    guardTimer.stop();
    EXPECT_FALSE(previewOpened);
    ASSERT_EQ(failures->texts.size(), 1u) << joined(failures->texts);
    EXPECT_FALSE(failures->texts[0].empty());
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(LedgerTest, ExportWritesTheLoadedRowsWithTheGridsCaptions)
{
    auto* s = new ExportingLedger();
    screen = s;
    s->show();
    selectMarch(QString());
    load(ui::Button::Yes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("razao.xlsx"));
    std::vector<ledgertest::Asked> asked;
    {
        ChosenFile chosen(path);
        asked = whileAnswering(ui::Button::Ok, [s] { s->btnExportaExcel->click(); });
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text, QStringLiteral("Exportação do grid concluída."));
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"ID Conta Corrente", "1004", "1005", "1006", "1007", "1008", "1011"}));
}


// The ledger's spreadsheet reads like its grid: each column's display format on values that stay
// numbers and dates, the widths in the grid's order, and a bold header row that stays in view.
TEST_F(LedgerTest, ExportShowsTheGridsFormatsWidthsAndAFrozenHeader)
{
    auto* s = new ExportingLedger();
    screen = s;
    s->show();
    selectMarch(QString());
    load(ui::Button::Yes);
    struct Shown {
        const char* caption;
        const char* code;
        const char* kind;
    };
    const Shown shown[] = {
        {"ID Conta Corrente", "General", "n"}, {"Nome", "General", "s"},
        {"Data Saldo", "dd/mm/yyyy", "d"},     {"Quantidade", "#,##0.00000", "n"},
        {"Valor Unitário", "#,##0.000000", "n"}, {"Valor Total", "#,##0.00", "n"},
        {"Saldo Quantidade", "#,##0.000", "n"}, {"Peso/Unidade", "#,##0.000", "n"},
    };
    QTemporaryDir dir;
    for (const char* name : {"razao.xlsx", "razao.xls"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ChosenFile chosen(path);
        const auto asked = whileAnswering(ui::Button::Ok, [s] { s->btnExportaExcel->click(); });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
        const QJsonObject look = testsupport::readLook(path);
        EXPECT_EQ(look[QStringLiteral("frozen")], (QJsonArray{1, 0}));
        QMap<QString, QJsonObject> byCaption;
        for (const QJsonValue& column : look[QStringLiteral("columns")].toArray()) {
            byCaption[column[QStringLiteral("caption")].toString()] = column.toObject();
            EXPECT_TRUE(column[QStringLiteral("bold")].toBool());
        }
        EXPECT_EQ(byCaption.size(), 25);   // the visible columns
        for (const Shown& c : shown) {
            SCOPED_TRACE(c.caption);
            const QJsonObject column = byCaption.value(QString::fromUtf8(c.caption));
            EXPECT_EQ(column[QStringLiteral("format")].toString(), QString::fromLatin1(c.code));
            EXPECT_EQ(column[QStringLiteral("kind")].toString(), QString::fromLatin1(c.kind));
        }
        auto width = [&](const char* caption) {
            return byCaption.value(QString::fromUtf8(caption))[QStringLiteral("width")].toDouble();
        };
        EXPECT_GT(width("Nome"), width("Documento"));
        EXPECT_GT(width("Documento"), width("Quantidade"));
        EXPECT_GT(width("Quantidade"), width("Op."));
        EXPECT_GT(width("Op."), 0);
    }
}

} // namespace
