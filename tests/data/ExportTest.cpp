// Grid export to .xlsx and .xls, read back by openpyxl and xlrd: every row in both data modes,
// Cancel at any moment, and failures that leave an earlier file as it was.

#include "support/ProgressObserver.h"
#include "support/SheetLook.h"
#include "../ui/StoreBuilder.h"
#include "../ui/UiDbFixture.h"

#include "data/BiffWriter.h"
#include "data/ExportaGridExcel.h"
#include "support/ChosenFile.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "db/Format.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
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

// Runs the reader script in a separate process with the path as its argument and returns one array
// per sheet row, the header included, whose cells are [kind, value] pairs. A process that does not
// start, exits with an error or takes longer than five minutes throws, with the reader's error
// output in the message, so an unreadable file does not pass for an empty sheet.
QJsonArray readBack(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        throw std::runtime_error("reader failed: " + python.readAllStandardError().toStdString());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Builds an expected cell in the shape the reader emits. Left out, the value is a JSON null, which
// is what the reader gives for an empty cell, so c("e") compares equal to one.
QJsonArray c(const char* kind, const QJsonValue& value = QJsonValue()) { return QJsonArray{QString::fromLatin1(kind), value}; }

using testsupport::ChosenFile;

// A file that cannot be opened gives a marker text rather than an empty array, so the tests can
// tell a missing file from an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A short write counts as a failure too, because the tests later compare the file byte for byte
// with what was meant to be here.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Takes from this thread, while it lives, the capabilities that let root write where the
// permissions say no (tests run as root here), so a read-only folder is read-only for it too.
class NoPermissionOverride {
public:
    // Saves the thread's capability sets and then installs a copy without the three. Two
    // structures are needed because version 3 of the interface splits each 64-bit set into two
    // 32-bit halves; the three capabilities have numbers below 32, so the first half holds them.
    NoPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            throw std::runtime_error("capget failed");
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective set is reduced. The permitted set keeps the three, which is what
        // allows the destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        if (syscall(SYS_capset, &m_header, reduced) != 0)
            throw std::runtime_error("capset failed");
    }
    ~NoPermissionOverride() { syscall(SYS_capset, &m_header, m_saved); }
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
};

// Limits the size of any file this process writes while it lives, as a full disk would: the
// write that passes it fails (EFBIG) instead of the process getting a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal is ignored before the limit drops, since its default action would end the
        // process at the first write past the limit.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Lowering the soft limit alone leaves the hard one as the ceiling, so the destructor may
        // raise it back without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse: the limit goes up first, so no write meets the old signal handling
        // while the limit is still low.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

using Observe = testsupport::ProgressObserver;

// Fixture with a small sheet of awkward values: an absent number, an absent text, an empty text, a
// date with a time, accents, quotes and XML characters. The tests drive the export through
// ExportaGridExcel, with ChosenFile supplying the path the user would pick and MessageRecorder
// collecting the messages and answering the questions, and then inspect the temporary folder.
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
        // Sorting by QTD descending turns the stored order 1.5, -1234567.25, 42, null into 42,
        // 1.5, -1234567.25, null, so an export in store order would be noticed.
        grid.setSortOrder(0, ui::SortOrder::Descending);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // The grid is given a pointer to the store, so the store is declared first and is destroyed
    // after it.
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
            // No spreadsheet reader would accept this text, so a file that reads back shows the
            // old content was replaced as a whole.
            old.write("old content that is no spreadsheet");
        }
        ChosenFile chosen(file);
        ui::MessageRecorder messages({ui::Button::Yes});
        ExportaGridExcel(&grid);
        // Over an existing file the question comes first and the completion message second; a new
        // file gets just the completion.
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
    // The last suffix decides, and it must match whole: .bak after .xlsx is refused, and so is .xl
    // although it begins a supported one.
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

TEST_F(ExportTest, NamesWithSpacesAccentsAndAnyCaseAreWrittenAMissingFolderIsRefused)
{
    // The names have leading spaces, a space before the extension and accented capitals, and must
    // be used exactly as chosen: the file is read back under the same name.
    for (const char* name : {"relatório de março.XLSX", "  Ações 2025 .xls", "ÇÃO.xLsX"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromUtf8(name));
        ChosenFile chosen(file);
        ui::MessageRecorder messages;
        ExportaGridExcel(&grid);
        EXPECT_EQ(messages.count(), 1);
        EXPECT_EQ(readBack(file).size(), 5);
    }
    for (const char* name : {"missing/grid.xlsx", "missing/grid.xls"}) {
        SCOPED_TRACE(name);
        ChosenFile chosen(path(QString::fromLatin1(name)));
        ui::MessageRecorder messages;
        try {
            ExportaGridExcel(&grid);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("A pasta \"%1\" não existe.").arg(path(QStringLiteral("missing"))));
        }
        EXPECT_EQ(messages.count(), 0);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing"))));
    }
}

// A folder the user may not write to, and a disk that fills up as the writer ends, leave the
// earlier file byte for byte and no temporary file behind; the error reaches the caller.
TEST_F(ExportTest, AnUnwritableFolderOrAWriterFailingAtTheEndLeavesTheEarlierFile)
{
    // Both formats go through two failures in turn on the same file: one that stops the writer
    // from creating anything in the folder and one that cuts off its output.
    const QByteArray old("the earlier export, byte for byte\n");
    for (const char* name : {"old.xlsx", "old.xls"}) {
        const QString file = path(QString::fromLatin1(name));
        writeBytes(file, old);
        ChosenFile chosen(file);
        {
            SCOPED_TRACE(std::string(name) + " in a read-only folder");
            // Without write permission on the folder no new file can be created in it and no
            // existing entry replaced. The earlier file itself stays writable, so an export that
            // overwrote it in place would still get through and be caught by the byte comparison.
            ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            ui::MessageRecorder messages({ui::Button::Yes});
            {
                // The object lives just for this one call, so the capabilities are back before the
                // permissions are restored.
                NoPermissionOverride asAUser;
                EXPECT_THROW(ExportaGridExcel(&grid), std::runtime_error);
            }
            // Write permission comes back for the second half, for the removal of the file and for
            // the cleanup of the temporary folder.
            ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner));
            EXPECT_EQ(messages.count(), 1);   // the replace question, no completion
        }
        {
            SCOPED_TRACE(std::string(name) + " on a full disk");
            ui::MessageRecorder messages({ui::Button::Yes});
            try {
                // Declared inside the try, so unwinding lifts the limit before the handler runs.
                // 1024 bytes is less than either workbook needs.
                FileSizeLimit full(1024);
                ExportaGridExcel(&grid);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Falha ao gravar o arquivo ") + file))
                    << e.what();
            }
            EXPECT_EQ(messages.count(), 1);
        }
        EXPECT_EQ(bytesOf(file), old);
        // Hidden files are listed too, so a temporary file whose name starts with a dot would be
        // found.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(name)});
        QFile::remove(file);
    }
}

TEST_F(ExportTest, CancelWhileWritingWritesNothingAndSaysNothing)
{
    const QByteArray old("keep me as I am");
    for (const char* name : {"cancel.xlsx", "cancel.xls", "new.xlsx"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        // Names that begin with cancel get an earlier file; new.xlsx does not, so no question is
        // asked and nothing may exist afterwards.
        const bool existed = QString::fromLatin1(name).startsWith(QStringLiteral("cancel"));
        if (existed)
            writeBytes(file, old);
        ChosenFile chosen(file);
        ui::MessageRecorder messages({ui::Button::Yes});
        int refreshes = 0;
        // The observer is called while the export runs and presses Cancel at each call, from the
        // first on. The counter proves that the progress window was reached; otherwise an export
        // that stopped earlier would pass as cancelled.
        Observe cancel([&](ui::ProgressWindow& w) {
            ++refreshes;
            w.cancelButton()->click();
        });
        ExportaGridExcel(&grid);
        EXPECT_GT(refreshes, 0);
        EXPECT_EQ(messages.count(), existed ? 1 : 0);   // the replace question only
        EXPECT_EQ(bytesOf(file), existed ? old : QByteArray("<missing>"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existed ? 1 : 0);
        QFile::remove(file);
    }
}

TEST_F(ExportTest, CancelOrDecliningToReplaceDoesNothing)
{
    {
        // An empty path stands for a save dialog that was closed without a choice.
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
    // Two refusals are scripted because each of the two calls below asks once. A declined
    // replacement makes EscolheArquivoExportacao return an empty path, the same result as a
    // cancelled dialog.
    ui::MessageRecorder messages({ui::Button::No, ui::Button::No});
    EXPECT_TRUE(EscolheArquivoExportacao().isEmpty());
    ExportaGridExcel(&grid);
    ASSERT_EQ(messages.count(), 2);   // the two questions, nothing else
    EXPECT_EQ(messages.last().kind, ui::DialogKind::Confirmation);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

// The real save dialog (title, both file types, .xlsx first) and the progress window, grabbed to
// CCP_SHOT_DIR when it is set.
TEST_F(ExportTest, TheSaveDialogAndTheProgressWindowAsShown)
{
    const QString shots = qEnvironmentVariable("CCP_SHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    bool dialogSeen = false;
    // The dialog runs its own event loop inside EscolheArquivoExportacao and the test's next line
    // waits for it, so a timer served by that loop does the looking and closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Before the dialog appears the cast gives null, and the timer tries again 20 ms later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        dialogSeen = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exportar dados do grid"));
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Excel XLSX (*.xlsx)", "Excel XLS (*.xls)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Excel XLSX (*.xlsx)"));
        if (!shots.isEmpty())
            dialog->grab().save(shots + QStringLiteral("/export_save_dialog.png"));
        dialog->reject();
    });
    poll.start(20);
    {
        ui::MessageRecorder messages;
        EXPECT_TRUE(EscolheArquivoExportacao().isEmpty());
        EXPECT_EQ(messages.count(), 0);
    }
    EXPECT_TRUE(dialogSeen);

    std::vector<std::vector<uitest::Cell>> rows(3000, std::vector<uitest::Cell>{std::string("1.5"), std::string("x")});
    db::RowStore many = uitest::makeStore({{"N", db::FieldType::Float}, {"T", db::FieldType::Text}}, rows);
    ui::GridView big;
    big.setRowStore(&many);
    big.addColumn(QStringLiteral("N"), QStringLiteral("Número"));
    big.addColumn(QStringLiteral("T"), QStringLiteral("Texto"));
    ChosenFile chosen(path(QStringLiteral("janela.xlsx")));
    ui::MessageRecorder messages;
    bool windowSeen = false;
    Observe grab([&](ui::ProgressWindow& w) {
        if (windowSeen)
            return;
        windowSeen = true;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Exportar dados do grid"));
        EXPECT_EQ(w.stage(), QStringLiteral("Gravando o arquivo"));
        // The expected count is formatted with the default locale, so the test does not depend on
        // which thousands separator it has.
        EXPECT_EQ(w.countsText(), QStringLiteral("0 de %1 linhas").arg(QLocale().toString(3000)));
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.isModal());
        if (!shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/export_progress_window.png"));
    });
    ExportaGridExcel(&big);
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(messages.count(), 1);
}

// A format code without its quoting and escapes: what it shows.
QString shownText(QString code)
{
    // Applied to LibreOffice's codes and to the expected ones before they are compared:
    // "Total:"#,##0 becomes Total:#,##0, and a code that escapes each letter with a backslash
    // gives the same text.
    code.remove(QLatin1Char('"'));
    code.remove(QLatin1Char('\\'));
    return code;
}

// The sheet reads like the screen: each column as wide as on screen in digits of the grid's font,
// numbers and dates keeping their values but shown with the column's display format, and a bold
// header row that stays in view. Both formats store the same widths; LibreOffice, where it is
// installed, reads the .xls the same way.
TEST(ExportLookTest, WidthsFormatsAndABoldFrozenHeaderAsOnScreen)
{
    struct Look {
        const char* field;
        db::FieldType type;
        const char* pattern;   // the grid's display format
        const char* value;
        int pixels;
        const char* code;      // the sheet's format code
        const char* kind;
    };
    // Surplus placeholders collapse: ##,###,##0.00 becomes #,##0.00. Literal text is quoted, and
    // so is the percent sign, because a bare one makes a spreadsheet show the value times 100:
    // 12.5 would appear as 1250%. Without a display format a date column gets the date alone when
    // its value is at midnight, as in DIA, and date and time when it is not, as in MOMENTO.
    const Look looks[] = {
        {"QTD", db::FieldType::Float, "##,###,##0.00", "-1234567.25", 89, "#,##0.00", "n"},
        {"PESO", db::FieldType::Float, "###,##0.00000", "12345.6789", 102, "#,##0.00000", "n"},
        {"SALDO", db::FieldType::Float, "#,##0.00;(#,##0.00);'zero'", "-2.5", 73,
         "#,##0.00;\"(\"#,##0.00\")\";\"zero\"", "n"},
        {"TOTAL", db::FieldType::Float, "Total:,0", "1500", 60, "\"Total:\"#,##0", "n"},
        {"PCT", db::FieldType::Float, "0.0#%", "12.5", 50, "0.0#\"%\"", "n"},
        {"N", db::FieldType::Float, "", "3.25", 45, "General", "n"},
        {"DIA", db::FieldType::DateTime, "", "2025-01-02 00:00:00", 91, "dd/mm/yyyy", "d"},
        {"MOMENTO", db::FieldType::DateTime, "", "2024-02-29 13:45:30", 139, "dd/mm/yyyy hh:mm:ss", "d"},
        {"HORA", db::FieldType::DateTime, "dd/MM/yyyy hh:mm", "2024-02-29 13:45:30", 120, "dd/mm/yyyy hh:mm", "d"},
        {"MES", db::FieldType::DateTime, "MMM 'de' yyyy", "2024-02-29 00:00:00", 100, "mmm \"de\" yyyy", "d"},
        {"NOME", db::FieldType::Text, "", "Linguiça", 233, "General", "s"},
    };
    std::vector<db::RowStore::ColumnInfo> columns;
    std::vector<uitest::Cell> row;
    QStringList formats;
    for (const Look& l : looks) {
        columns.push_back({l.field, l.type});
        row.emplace_back(std::string(l.value));
        formats << QString::fromLatin1(l.pattern);
    }
    db::RowStore store = uitest::makeStore(columns, {row});
    ui::GridView grid;
    grid.setRowStore(&store, formats);
    for (const Look& l : looks)
        grid.addColumn(QString::fromLatin1(l.field), QString::fromLatin1(l.field), l.pixels);
    // A hidden column leaves no trace among the widths.
    grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Oculta"), 400)->setVisible(false);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::map<QString, QJsonObject> read;
    for (const char* name : {"look.xlsx", "look.xls"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        // The last letter picks the writer: s for .xls, x for .xlsx. The writers are called
        // directly here, without the dialog or its messages.
        name[std::strlen(name) - 1] == 's' ? data::exportGridToXls(grid, file) : data::exportGridToXlsx(grid, file);
        read[QString::fromLatin1(name)] = testsupport::readLook(file);
    }
    // The .xls is our own writer's: LibreOffice's reading of it, converted to .xlsx.
    const QString office =
        testsupport::convertedByLibreOffice(dir.filePath(QStringLiteral("look.xls")), dir.filePath(QStringLiteral("office")));
    // The path is empty when there is no conversion to read, and the loop below then has two
    // readings instead of three.
    if (!office.isEmpty())
        read[QStringLiteral("LibreOffice look.xls")] = testsupport::readLook(office);
    const QJsonArray xlsxColumns = read[QStringLiteral("look.xlsx")][QStringLiteral("columns")].toArray();
    for (const auto& [reader, look] : read) {
        SCOPED_TRACE(reader.toStdString());
        EXPECT_EQ(look[QStringLiteral("frozen")].toArray(), (QJsonArray{1, 0}))
            << QJsonDocument(look[QStringLiteral("frozen")].toArray()).toJson().toStdString();
        const QJsonArray columns = look[QStringLiteral("columns")].toArray();
        // Fatal on purpose: the loop indexes columns by position in looks. The count also shows
        // that the hidden column is not there.
        ASSERT_EQ(columns.size(), static_cast<qsizetype>(std::size(looks)));
        for (std::size_t i = 0; i < std::size(looks); ++i) {
            SCOPED_TRACE(looks[i].field);
            const QJsonObject column = columns[static_cast<qsizetype>(i)].toObject();
            // LibreOffice spells a code its own way: literals escaped rather than quoted.
            const bool office = reader.startsWith(u'L');
            EXPECT_EQ(office ? shownText(column[QStringLiteral("format")].toString())
                             : column[QStringLiteral("format")].toString(),
                      office ? shownText(QString::fromLatin1(looks[i].code)) : QString::fromLatin1(looks[i].code));
            EXPECT_EQ(column[QStringLiteral("kind")].toString(), QString::fromLatin1(looks[i].kind));
            EXPECT_TRUE(column[QStringLiteral("bold")].toBool());
            EXPECT_FALSE(column[QStringLiteral("dataBold")].toBool());
            // The same stored width in both files, LibreOffice's rounding aside.
            const double width = column[QStringLiteral("width")].toDouble();
            const double xlsxWidth = xlsxColumns[static_cast<qsizetype>(i)][QStringLiteral("width")].toDouble();
            // A tolerance of 0.0 demands equality, so the .xls and .xlsx widths must be the same
            // number; LibreOffice's may differ by up to 0.3.
            EXPECT_NEAR(width, xlsxWidth, office ? 0.3 : 0.0);
            // Wider on screen, wider in the sheet.
            for (std::size_t j = 0; j < std::size(looks); ++j) {
                // The pixel widths are all different, so each pair has a strict order. Even close
                // ones, such as QTD at 89 and DIA at 91, must still differ in the sheet.
                if (looks[j].pixels < looks[i].pixels) {
                    EXPECT_LT(columns[static_cast<qsizetype>(j)][QStringLiteral("width")].toDouble(), width)
                        << looks[j].field;
                }
            }
        }
    }

    // A column fitted to its text on screen holds the same digits in the sheet, where the digit
    // is wider than the grid's.
    grid.fitColumnsToContent();
    const QString fitted = dir.filePath(QStringLiteral("fitted.xlsx"));
    data::exportGridToXlsx(grid, fitted);
    const QJsonArray fit = testsupport::readLook(fitted)[QStringLiteral("columns")].toArray();
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        // A text column is fitted to letters, for which a count of digits says nothing.
        if (looks[i].type == db::FieldType::Text)
            continue;
        const QString shown = grid.displayText(0, static_cast<int>(i));
        // Separators and signs are left out, which makes this a lower bound: -1234567.25 shown
        // with two decimals counts as 9 digits.
        const auto digits = std::count_if(shown.begin(), shown.end(), [](QChar ch) { return ch.isDigit(); });
        // Stored widths carry 5 pixels of padding on a 7-pixel digit.
        EXPECT_GE(fit[static_cast<qsizetype>(i)][QStringLiteral("width")].toDouble() - 5.0 / 7, double(digits))
            << looks[i].field << " shows " << shown.toStdString();
    }
}

// A load-on-demand grid over a real query: the export reads the rest of the data set first.
class LoadOnDemandExportTest : public UiDbTest {
protected:
    // Wires the view to the query before opening it. The assertion on allFetched guards the tests:
    // if opening had read the whole data set, the export would have nothing left to fetch.
    void make(int rows)
    {
        q = query(sampleSql(rows));
        view = std::make_unique<ui::GridView>();
        view->setDataMode(ui::DataMode::LoadOnDemand);
        view->setQuery(q.get());
        view->addColumn(QStringLiteral("SEQUENCIAL_MATERIAL"), QStringLiteral("Sequencial"));
        view->addColumn(QStringLiteral("DESCRICAO_MATERIAL"), QStringLiteral("Material"));
        view->addColumn(QStringLiteral("DATA_SALDO"), QStringLiteral("Data"));
        q->open();
        ASSERT_FALSE(q->allFetched());
        ASSERT_TRUE(dir.isValid());
    }

    // The view is given a pointer to the query, so it is declared after it and destroyed first.
    std::unique_ptr<db::Query> q;
    std::unique_ptr<ui::GridView> view;
    QTemporaryDir dir;
};

TEST_F(LoadOnDemandExportTest, EveryRowOfTheDataSetInItsOrder)
{
    make(6000);
    for (const char* name : {"todas.xlsx", "todas.xls"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QString::fromLatin1(name));
        ChosenFile chosen(file);
        ui::MessageRecorder messages;
        ExportaGridExcel(view.get());
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("Exportação do grid concluída."));
        const QJsonArray back = readBack(file);
        ASSERT_EQ(back.size(), 6001);
        // Row r of the sheet holds sequence number r, because the header takes index 0; a lost,
        // doubled or displaced row shows at the first mismatch.
        for (int r = 1; r <= 6000; ++r) {
            const QJsonArray row = back[r].toArray();
            ASSERT_EQ(row[0], c("n", double(r))) << "row " << r;
            // The pattern the sample query gives: each seventh row has no text, the others end in
            // a letter that depends on the row. Row 1 gives 7 % 26 = 7, the letter H; row 4 gives
            // 28 % 26 = 2, the letter C.
            ASSERT_EQ(row[1], r % 7 ? c("s", QStringLiteral("Produto %1").arg(QChar(u'A' + (r * 7) % 26))) : c("e"))
                << "row " << r;
        }
    }
}

TEST_F(LoadOnDemandExportTest, CancelWhileReadingTheRowsLeavesTheEarlierFileByteForByte)
{
    make(60000);
    const QString file = dir.filePath(QStringLiteral("razao.xlsx"));
    const QByteArray old("an earlier export");
    writeBytes(file, old);
    ChosenFile chosen(file);
    ui::MessageRecorder messages({ui::Button::Yes});
    int held = 0;
    Observe cancel(
        [&](ui::ProgressWindow& w) {
            // Cancel waits until more than 2000 rows are held, so it falls in the middle of the
            // reading and not at its start. The test on held makes it a single click.
            if (held == 0 && q->recordCount() > 2000) {
                held = q->recordCount();
                w.cancelButton()->click();
            }
        },
        Observe::At::Step);
    ExportaGridExcel(view.get());
    ASSERT_GT(held, 0);
    // The count has not moved since the click: no further rows were read.
    EXPECT_EQ(q->recordCount(), held);
    EXPECT_EQ(messages.count(), 1);   // the replace question only
    EXPECT_EQ(bytesOf(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("razao.xlsx")});
}

// The .xls limit is decided on the whole data set before anything is written, reading no more
// than one row past it.
TEST_F(LoadOnDemandExportTest, TheXlsLimitCountsTheRowsNotYetRead)
{
    make(70000);
    const QString file = dir.filePath(QStringLiteral("grande.xls"));
    ChosenFile chosen(file);
    ui::MessageRecorder messages;
    try {
        ExportaGridExcel(view.get());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "O grid tem linhas demais para o formato XLS (máximo de 65.535); exporte em XLSX.");
    }
    // 65536 is the limit of 65535 data rows plus the one that proves it is passed; the other 4464
    // of the 70000 stay unread.
    EXPECT_EQ(q->recordCount(), 65536);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

// Long texts cross the .xls string table's record boundaries; the longest cell is cut to what
// Excel holds. The .xls row limit is reached exactly, and one row more is refused.
TEST(ExportLimitsTest, LongTextsAndTheXlsRowLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::vector<uitest::Cell>> rows;
    // The odd positions hold a letter of two bytes in UTF-8, so 40000 characters take 60000 bytes
    // and a cut counted in bytes would end elsewhere than one counted in characters.
    std::string longest;
    for (int i = 0; i < 40000; ++i)
        longest += i % 2 ? "ç" : "a";
    rows.push_back({"0", longest});
    // The lengths rise by 37 and wrap at 9000: row 243 has 8991 characters and row 244 has 28, so
    // texts end at many different places in the string table.
    for (int i = 1; i < 300; ++i)
        rows.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i * 37 % 9000), "xyzé"[i % 3])});
    db::RowStore texts = uitest::makeStore({{"N", db::FieldType::Float}, {"T", db::FieldType::Text}}, rows);
    ui::GridView grid;
    grid.setRowStore(&texts);
    grid.addColumn(QStringLiteral("N"));
    grid.addColumn(QStringLiteral("T"));
    // Counted in UTF-16 units, of which each letter here takes one, and not in UTF-8 bytes.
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
    // A different value in the last row shows that the end of the sheet is in its place and is not
    // a copy of another row.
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
    // 65535 data rows and the header fill the 65536 rows an .xls sheet has.
    ASSERT_EQ(back.size(), 65536);
    EXPECT_EQ(back[65535].toArray()[0], c("n", 7.0));
    EXPECT_EQ(back[65535].toArray()[6], c("n", 3.25));

    // One more row makes 65536. The store is handed over again so that the view takes in the
    // insertion, and the assertion confirms it before the refusal is tested.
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
        // The text is handed out as a view of m_text, which the next call overwrites, so the
        // writer has to use it before it asks for another cell. The text is the row number
        // followed by 1000 letters, which keeps the rows distinct.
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
    // 50 texts of about 1000 characters come to some 50000 bytes, or 100000 at two bytes each, and
    // stay under the ceiling of 200000.
    Texts small(50);
    data::writeXls(small, dir.filePath(QStringLiteral("fits.xls")), 200 * 1000);
    EXPECT_EQ(readBack(dir.filePath(QStringLiteral("fits.xls"))).size(), 51);

    // 60000 rows are below the row limit, so the size is what gets this workbook refused.
    Texts large(60000);
    try {
        data::writeXls(large, file, 200 * 1000);
        ADD_FAILURE() << "a workbook past the ceiling was written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A planilha passa de 2 GB, o máximo do formato XLS; exporte em XLSX.");
    }
    // At one byte per character some 200 rows reach the ceiling of 200000 bytes, so 1000 leaves
    // ample room without letting the full 60000 through.
    EXPECT_LT(large.read, 1000) << "refused as soon as it passed, not after reading every row";
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

} // namespace
