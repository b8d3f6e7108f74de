// Grid export to .xlsx and .xls, read back by openpyxl and xlrd.

#include "../ui/StoreBuilder.h"

#include "data/BiffWriter.h"
#include "data/ExportaGridExcel.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Dumps the first sheet as JSON rows of [kind, value]: n number, d date (ISO), s text, e empty.
const char* const kReader = R"PY(
import json, sys, datetime
path = sys.argv[1]
rows = []
def cell(v):
    if v is None or v == '':
        return ['e', None]
    if isinstance(v, datetime.datetime):
        return ['d', v.isoformat()]
    if isinstance(v, bool):
        return ['b', v]
    if isinstance(v, (int, float)):
        return ['n', float(v)]
    return ['s', v]
if path.lower().endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True)
    for r in wb.worksheets[0].iter_rows(values_only=True):
        rows.append([cell(v) for v in r])
else:
    import xlrd
    book = xlrd.open_workbook(path)
    sh = book.sheet_by_index(0)
    for r in range(sh.nrows):
        out = []
        for c in range(sh.ncols):
            x = sh.cell(r, c)
            if x.ctype == xlrd.XL_CELL_DATE:
                out.append(['d', xlrd.xldate_as_datetime(x.value, book.datemode).isoformat()])
            elif x.ctype == xlrd.XL_CELL_NUMBER:
                out.append(['n', float(x.value)])
            elif x.ctype == xlrd.XL_CELL_TEXT:
                out.append(['s', x.value])
            else:
                out.append(['e', None])
        rows.append(out)
json.dump(rows, sys.stdout)
)PY";

QJsonArray readBack(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        throw std::runtime_error("reader failed: " + python.readAllStandardError().toStdString());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QJsonArray c(const char* kind, const QJsonValue& value = QJsonValue()) { return QJsonArray{QString::fromLatin1(kind), value}; }

// Swaps the save dialog for a fixed answer for the test's lifetime.
class ChosenFile {
public:
    explicit ChosenFile(const QString& path)
        : m_previous(data::setExportFileChooser([path] { return path; })) {}
    ~ChosenFile() { data::setExportFileChooser(m_previous); }
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

private:
    data::ExportFileChooser m_previous;
};

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Rows in store order; the view shows them by QTD descending, the hidden column left out.
        store = uitest::makeStore(
            {{"QTD", db::FieldType::Float}, {"NOME", db::FieldType::Text}, {"OCULTA", db::FieldType::Text},
             {"DATA", db::FieldType::DateTime}},
            {{"1.5", "Açúcar mascavo", "x", "2025-01-02 00:00:00"},
             {"-1234567.25", std::nullopt, "y", "2024-02-29 13:45:30"},
             {"42", "Linguiça \"toscana\" <&>", "z", std::nullopt},
             {std::nullopt, "", "w", "1999-12-31 00:00:00"}});
        grid.setRowStore(&store);
        grid.addColumn(QStringLiteral("QTD"), QStringLiteral("Quantidade"));
        grid.addColumn(QStringLiteral("OCULTA"), QStringLiteral("Oculta"))->setVisible(false);
        grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Descrição do produto"));
        grid.addColumn(QStringLiteral("DATA"), QStringLiteral("Data do saldo"));
        grid.setSortOrder(0, ui::SortOrder::Descending);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    db::RowStore store;
    ui::GridView grid;
};

TEST_F(ExportTest, BothFormatsKeepTypesOrderAndVisibleColumnsWhateverTheExtensionCase)
{
    const QJsonArray expected{
        QJsonArray{c("s", "Quantidade"), c("s", "Descrição do produto"), c("s", "Data do saldo")},
        QJsonArray{c("n", 42.0), c("s", "Linguiça \"toscana\" <&>"), c("e")},
        QJsonArray{c("n", 1.5), c("s", "Açúcar mascavo"), c("d", "2025-01-02T00:00:00")},
        QJsonArray{c("n", -1234567.25), c("e"), c("d", "2024-02-29T13:45:30")},
        // Null number sorts last; an empty text is an empty cell.
        QJsonArray{c("e"), c("e"), c("d", "1999-12-31T00:00:00")},
    };
    struct Case {
        const char* name;
        bool exists;
    };
    for (const Case& k : {Case{"grid.xlsx", false}, Case{"Grid.XlSx", true}, Case{"grid.xls", false},
                          Case{"GRID.XLS", true}}) {
        SCOPED_TRACE(k.name);
        const QString file = path(QString::fromLatin1(k.name));
        if (k.exists) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content that is no spreadsheet");
        }
        ChosenFile chosen(file);
        ui::MessageRecorder messages({ui::Button::Yes});
        ExportaGridExcel(&grid);
        ASSERT_EQ(messages.count(), k.exists ? 2 : 1);
        if (k.exists) {
            EXPECT_EQ(messages.requests()[0].kind, ui::DialogKind::Confirmation);
            EXPECT_EQ(messages.requests()[0].text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
            EXPECT_EQ(messages.requests()[0].buttons, ui::Button::Yes | ui::Button::No);
        }
        EXPECT_EQ(messages.last().kind, ui::DialogKind::Information);
        EXPECT_EQ(messages.last().text, QStringLiteral("Exportação do grid concluída."));
        EXPECT_EQ(messages.last().buttons, ui::Buttons(ui::Button::Ok));
        EXPECT_EQ(readBack(file), expected) << QJsonDocument(readBack(file)).toJson().toStdString();
    }
}

TEST_F(ExportTest, OtherExtensionsFailAndWriteNothing)
{
    for (const char* name : {"grid.csv", "grid", "grid.xlsx.bak", "grid.xl"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        ChosenFile chosen(file);
        ui::MessageRecorder messages;
        try {
            ExportaGridExcel(&grid);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Extensão de arquivo não suportada!");
        }
        EXPECT_EQ(messages.count(), 0);
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(ExportTest, WriteFailureReachesTheCallerWithoutTheCompletionMessage)
{
    for (const char* name : {"missing/grid.xlsx", "missing/grid.xls"}) {
        SCOPED_TRACE(name);
        ChosenFile chosen(path(QString::fromLatin1(name)));
        ui::MessageRecorder messages;
        EXPECT_THROW(ExportaGridExcel(&grid), std::exception);
        EXPECT_EQ(messages.count(), 0);
    }
}

TEST_F(ExportTest, CancelOrDecliningToReplaceDoesNothing)
{
    {
        ChosenFile chosen(QString{});
        ui::MessageRecorder messages;
        ExportaGridExcel(&grid);
        EXPECT_EQ(messages.count(), 0);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    const QString file = path(QStringLiteral("existing.xlsx"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    ChosenFile chosen(file);
    ui::MessageRecorder messages({ui::Button::No, ui::Button::No});
    EXPECT_TRUE(EscolheArquivoExportacao().isEmpty());
    ExportaGridExcel(&grid);
    ASSERT_EQ(messages.count(), 2);   // the two questions, nothing else
    EXPECT_EQ(messages.last().kind, ui::DialogKind::Confirmation);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

// Long texts cross the .xls string table's record boundaries; the longest cell is cut to what
// Excel holds. The .xls row limit is reached exactly, and one row more is refused.
TEST(ExportLimitsTest, LongTextsAndTheXlsRowLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::vector<uitest::Cell>> rows;
    std::string longest;
    for (int i = 0; i < 40000; ++i)
        longest += i % 2 ? "ç" : "a";
    rows.push_back({"0", longest});
    for (int i = 1; i < 300; ++i)
        rows.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i * 37 % 9000), "xyzé"[i % 3])});
    db::RowStore texts = uitest::makeStore({{"N", db::FieldType::Float}, {"T", db::FieldType::Text}}, rows);
    ui::GridView grid;
    grid.setRowStore(&texts);
    grid.addColumn(QStringLiteral("N"));
    grid.addColumn(QStringLiteral("T"));
    const QString cut = QString::fromUtf8(longest).left(32767);
    for (const char* name : {"texts.xls", "texts.xlsx"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QString::fromLatin1(name));
        name[std::strlen(name) - 1] == 's' ? data::exportGridToXls(grid, file) : data::exportGridToXlsx(grid, file);
        const QJsonArray back = readBack(file);
        ASSERT_EQ(back.size(), 301);
        EXPECT_EQ(back[1].toArray()[1].toArray()[1].toString(), cut);
        for (int i = 1; i < 300; ++i) {
            const QString expected = QString::fromUtf8(rows[static_cast<std::size_t>(i)][1].value());
            const QJsonArray row = back[i + 1].toArray();
            ASSERT_EQ(row[0].toArray()[1].toDouble(), i);
            ASSERT_EQ(row[1].toArray()[1].toString(), expected) << "row " << i;
        }
    }

    // Past the size where the compound file's sector table needs extra sectors of its own.
    std::vector<std::vector<uitest::Cell>> many(65535, std::vector<uitest::Cell>(7, std::string("3.25")));
    many.back()[0] = "7";
    db::RowStore numbers = uitest::makeStore(
        {{"A", db::FieldType::Float}, {"B", db::FieldType::Float}, {"C", db::FieldType::Float},
         {"D", db::FieldType::Float}, {"E", db::FieldType::Float}, {"F", db::FieldType::Float},
         {"G", db::FieldType::Float}},
        many);
    ui::GridView big;
    big.setRowStore(&numbers);
    for (const char* field : {"A", "B", "C", "D", "E", "F", "G"})
        big.addColumn(QString::fromLatin1(field));
    const QString full = dir.filePath(QStringLiteral("full.xls"));
    data::exportGridToXls(big, full);
    const QJsonArray back = readBack(full);
    ASSERT_EQ(back.size(), 65536);
    EXPECT_EQ(back[65535].toArray()[0], c("n", 7.0));
    EXPECT_EQ(back[65535].toArray()[6], c("n", 3.25));

    numbers.insertRow(0);
    big.setRowStore(&numbers);
    ASSERT_EQ(big.rowCount(), 65536);
    const QString over = dir.filePath(QStringLiteral("over.xls"));
    EXPECT_THROW(data::exportGridToXls(big, over), std::runtime_error);
    EXPECT_FALSE(QFile::exists(over));
}

// A workbook past what the .xls compound file addresses is refused while it is being built,
// before any file is touched, and an existing file stays as it was. The ceiling is lowered
// here; the writer's own is the format's 2 GiB.
TEST(ExportLimitsTest, XlsWorkbookPastTheFileSizeIsRefusedBeforeWriting)
{
    // Distinct texts, so the string table grows with every row.
    class Texts : public data::SheetSource {
    public:
        explicit Texts(int rows) : m_rows(rows) {}
        QStringList header() const override { return {QStringLiteral("T")}; }
        int rowCount() const override { return m_rows; }
        data::CellKind cell(int row, int, double&, std::string_view& text) override
        {
            m_text = std::to_string(row) + std::string(1000, 'x');
            text = m_text;
            ++read;
            return data::CellKind::Text;
        }
        int read = 0;

    private:
        int m_rows;
        std::string m_text;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("big.xls"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    Texts small(50);
    data::writeXls(small, dir.filePath(QStringLiteral("fits.xls")), 200 * 1000);
    EXPECT_EQ(readBack(dir.filePath(QStringLiteral("fits.xls"))).size(), 51);

    Texts large(60000);
    try {
        data::writeXls(large, file, 200 * 1000);
        ADD_FAILURE() << "a workbook past the ceiling was written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A planilha passa de 2 GB, o máximo do formato XLS; exporte em XLSX.");
    }
    EXPECT_LT(large.read, 1000) << "refused as soon as it passed, not after reading every row";
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

} // namespace
