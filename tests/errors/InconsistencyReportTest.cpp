// The printed inconsistency report: header texts filled before printing, the long description
// printed whole with the detail band grown, and the output device the print button uses.
#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"

#include "support/ChosenFile.h"
#include "support/FailureLog.h"
#include "support/DataBaseTest.h"
#include "db/Database.h"
#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QPrinter>
#include <QDir>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Owns the screen under test and a temporary folder for what it prints. Tests record their rows
// first and build the screen afterwards, because they read the report's rows right after
// construction without any refresh.
class InconsistencyReportTest : public testsupport::DataBaseTest {
protected:
    void SetUp() override
    {
        DataBaseTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test prints into a
        // folder that could not be created.
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        // The chooser is static and outlives the test. Left in place, it would send the next
        // test's output to a path in this test's folder. The screen is then destroyed before the
        // base fixture is taken down.
        TF_ProcessarContabilizacaoInconsistencia::setOutputChooser({});
        screen.reset();
        DataBaseTest::TearDown();
    }

    void record(int chave, const QString& descricao)
    {
        // The key is passed once and used twice, as the numeric chave and inside the document
        // name: 1001 gives DOC-1001.
        testsupport::exec(conn(),
                          "INSERT INTO talvo_fis.inconsistencia_contabilizacao_sessao "
                          "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                          "VALUES (9, '2025-02-10', $1::numeric, 'NF', 'DOC-' || $1, $2)",
                          {std::to_string(chave), descricao.toStdString()});
    }

    // Clicks B_Imprime with the output sent to a PDF file; returns the file's bytes.
    QByteArray printToPdf()
    {
        // The path is captured by value because the chooser stays installed after this method
        // returns. A file that cannot be opened gives an empty array, so the caller's check for
        // %PDF fails instead of reading nothing unnoticed.
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        TF_ProcessarContabilizacaoInconsistencia::setOutputChooser(
            [path] { return std::make_unique<QPdfWriter>(path); });
        screen->B_Imprime->performClick();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> screen;
    QTemporaryDir dir;
};

TEST_F(InconsistencyReportTest, PrintFillsTheHeaderAndGrowsTheDetailForTheWholeDescription)
{
    QString longText;
    // The sentence has 67 characters, so nine copies are appended and the text ends at 603, well
    // past the grid's 250.
    while (longText.size() < 600)
        longText += QStringLiteral("Conta contábil sem correspondência para o histórico do lançamento. ");
    record(1001, QStringLiteral("Curta"));
    record(1002, longText);
    // The company must be current before the screen is built, since the screen looks it up while
    // it is being created.
    testsupport::exec(conn(), "CALL talvo.pkg_talvo__set_empresa(9)");
    screen = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    ui::Report& r = *screen->Relatorio;
    ASSERT_EQ(r.rowCount(), 2);

    // The click comes before the header checks because printing is what fills those labels.
    const QByteArray pdf = printToPdf();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(r.pageHeader.item(QStringLiteral("pplbEmpresa"))->text,
              QStringLiteral("EMPRESA DE TESTES DO CONTA CORRENTE LTDA"));
    EXPECT_EQ(r.pageHeader.item(QStringLiteral("pplbPeriodo"))->text, screen->sPeriodoContabil);
    EXPECT_FALSE(screen->sPeriodoContabil.isEmpty());
    EXPECT_EQ(r.pageFooter.item(QStringLiteral("ppSystemVariable1"))->format, QStringLiteral("dd/MM/yyyy"));

    // The report prints the whole description, not the grid's 250 characters, and its band grows.
    const ui::ReportItem* descricao = r.detail.item(QStringLiteral("DESCRICAO_ERRO"));
    // The pointer is dereferenced next, so a missing item has to stop the test here.
    ASSERT_NE(descricao, nullptr);
    EXPECT_TRUE(descricao->wordWrap);
    EXPECT_EQ(screen->Q_Inconsistencia->displayText(1, screen->Q_Inconsistencia->fieldIndex(QStringLiteral("DESCRICAO_ERRO"))),
              longText);
    // The short description keeps the band at its designed height; only the 603-character row
    // makes it grow.
    EXPECT_EQ(r.detailHeight(0), r.detail.height);
    EXPECT_GT(r.detailHeight(1), 4 * r.detail.height);
    EXPECT_EQ(r.pageCount(), 1);

    // Page geometry: A4 portrait with the report's own margins.
    const QMarginsF m = r.pageLayout().margins(QPageLayout::Millimeter);
    EXPECT_NEAR(m.left(), 6.35, 0.01);
    EXPECT_NEAR(m.bottom(), 19.05, 0.01);
    // The width is the 210 mm page less both side margins, 197.3 mm, with one unit of tolerance
    // for rounding.
    EXPECT_NEAR(r.bandWidth(), ui::Report::mm(210 - 2 * 6.35), 1);
}

TEST_F(InconsistencyReportTest, ManyGrownRowsBreakIntoPagesAndEveryRowPrints)
{
    QString longText(1500, QLatin1Char('x'));
    // Spaces at positions 10, 21, 32 and so on leave words of ten letters, so the text can wrap
    // between words.
    for (int i = 10; i < longText.size(); i += 11)
        longText[i] = QLatin1Char(' ');
    for (int k = 0; k < 40; ++k)
        record(2000 + k, longText);
    screen = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    ui::Report& r = *screen->Relatorio;
    // All 40 rows carry the same text, so the height of row 0 stands for each of them.
    const int rowHeight = r.detailHeight(0);
    const int room = r.bandHeightAvailable() - r.pageHeader.height - r.pageFooter.height;
    // Rounds up over whole rows per page: if three rows fit, (40 + 3 - 1) / 3 gives 14 pages. The
    // page must have room for at least one row, or the divisor is zero.
    const int expected = (40 + room / rowHeight - 1) / (room / rowHeight);
    // Without this the page count could match while everything sat on a single page.
    EXPECT_GT(expected, 1);
    EXPECT_EQ(r.pageCount(), expected);
    EXPECT_TRUE(printToPdf().startsWith("%PDF"));
}

// Without a printer the report goes to a PDF file the user chooses (suggested in the documents
// folder), and the user is told where; Cancel in the dialog writes nothing and says nothing.
TEST_F(InconsistencyReportTest, WithoutAPrinterThePrintButtonAsksWhereToSaveThePdf)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a default printer is installed";
    record(1001, QStringLiteral("Curta"));
    screen = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    testsupport::FailureLog failures;
    // The name has spaces and an accented letter, which must survive into both the file and the
    // message.
    const QString path = dir.filePath(QStringLiteral("inconsistências de hoje.pdf"));
    testsupport::ChosenFile chooser;
    // These are references into the chooser: assigning answer changes what the next click
    // receives. The first click runs before any assignment and stands for Cancel.
    QString& answer = chooser.answer;
    const QString& suggested = chooser.suggested;
    {
        // Each click gets its own recorder and scope, so the counts start again at zero.
        ui::MessageRecorder messages;
        screen->B_Imprime->performClick();
        EXPECT_EQ(messages.count(), 0);
        EXPECT_FALSE(QFile::exists(path));
    }
    // Qt returns an empty path when it cannot determine the documents folder; the expected
    // suggestion then falls back to the home folder.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    EXPECT_EQ(suggested, QDir(documents).filePath(QStringLiteral("Relacao_Inconsistencias_Contabilizacao.pdf")));
    answer = path;
    {
        ui::MessageRecorder messages;
        screen->B_Imprime->performClick();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().kind, ui::DialogKind::Information);
        EXPECT_EQ(messages.last().text, QStringLiteral("Relatório salvo em %1").arg(path));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    // A folder that is not there: the error reaches the handler.
    answer = dir.filePath(QStringLiteral("nada/aqui.pdf"));
    screen->B_Imprime->performClick();
    // Exactly one text in the log also shows that the two earlier clicks raised no failure.
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(failures.texts[0]),
              QStringLiteral("A pasta \"%1\" não existe.").arg(dir.filePath(QStringLiteral("nada"))));
}

// A device that cannot start printing is an error for the handler, never nothing at all.
TEST_F(InconsistencyReportTest, APrintThatCannotStartReachesTheHandler)
{
    record(1001, QStringLiteral("Curta"));
    screen = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    testsupport::FailureLog failures;
    // This folder is never created, so the printer cannot open its output file.
    const QString path = dir.filePath(QStringLiteral("sem pasta/relatorio.pdf"));
    TF_ProcessarContabilizacaoInconsistencia::setOutputChooser([path] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    });
    screen->B_Imprime->performClick();
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(failures.texts[0]),
              QStringLiteral("Não foi possível iniciar a impressão no arquivo %1.").arg(path));
}

} // namespace
