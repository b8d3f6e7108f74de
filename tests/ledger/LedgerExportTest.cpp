// The ledger's export button writes the rows the grid holds, read back by openpyxl.

#include "LedgerFixture.h"

#include "data/ExportaGridExcel.h"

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

TEST_F(LedgerTest, ExportWritesTheLoadedRowsWithTheGridsCaptions)
{
    auto* s = new ExportingLedger();
    screen = s;
    s->show();
    selectMarch(QString());
    load(ui::Button::Yes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("razao.xlsx"));
    const auto previous = data::setExportFileChooser([path] { return path; });
    const std::vector<ledgertest::Asked> asked = whileAnswering(ui::Button::Ok, [s] { s->btnExportaExcel->click(); });
    data::setExportFileChooser(previous);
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

} // namespace
