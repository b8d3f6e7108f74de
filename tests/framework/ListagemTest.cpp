// The generated listing: column placement and the turn to landscape, alignment by field type and
// grid kind, the logo fetched once per report, a real PDF, and Print on an entry-grid screen.

#include "support/ChosenFile.h"
#include "support/ProgressObserver.h"
#include "FrameworkFixture.h"

#include "db/ClauseMarkers.h"
#include "framework/TF_EntryGrid5.h"
#include "framework/TF_Listagem5.h"
#include "framework/ToolBand.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Item = ui::ReportItem;

// The three columns are a numeric, a text and a timestamp, so one query covers the alignment by
// field type. With rows = 0 the series runs from 1 to 0, which PostgreSQL answers with no rows:
// that is how the empty listing is made.
QStringList rowsSql(int rows)
{
    return {QStringLiteral("SELECT g::numeric AS num, 'item ' || g AS texto, timestamp '2025-03-14 10:00' AS quando "
                           "FROM generate_series(1, %1) g ORDER BY g")
                .arg(rows)};
}

// Counts the logo fetches while alive.
class LogoCounter {
public:
    // Setting a source returns the one it replaces, which the destructor puts back. The installed
    // lambda holds this object's address, hence the deleted copies, and the counter must outlive
    // every report that may still ask for a logo.
    LogoCounter()
    {
        m_previous = TF_Relatorio_Default5::setLogoSource([this]() -> std::optional<QImage> {
            ++fetches;
            QImage logo(20, 10, QImage::Format_RGB32);
            logo.fill(Qt::red);
            return logo;
        });
    }
    ~LogoCounter() { TF_Relatorio_Default5::setLogoSource(m_previous); }
    LogoCounter(const LogoCounter&) = delete;
    LogoCounter& operator=(const LogoCounter&) = delete;
    int fetches = 0;

private:
    TF_Relatorio_Default5::LogoSource m_previous;
};

// Takes the preview's place while alive, keeping what each preview showed.
class PreviewSpy {
public:
    struct Shown {
        QString title;
        QStringList captions;
        int pages = 0;
        bool allRead = false;   // the data set held every row when the preview opened
    };
    // With the hook in place a print ends here instead of opening a dialog, so tests can check the
    // result right after the click. The values are copied out while the report exists. The cast to
    // a reference throws std::bad_cast if another kind of report arrives.
    PreviewSpy()
    {
        m_previous = ui::Report::setPreviewHook([this](ui::Report& report) {
            auto& listing = dynamic_cast<TF_Listagem5&>(report);
            shown.push_back({listing.QRLabel1().text, listing.captions(), listing.pageCount(),
                             listing.dataSet() && listing.dataSet()->allFetched()});
        });
    }
    ~PreviewSpy() { ui::Report::setPreviewHook(m_previous); }
    PreviewSpy(const PreviewSpy&) = delete;
    PreviewSpy& operator=(const PreviewSpy&) = delete;
    std::vector<Shown> shown;

private:
    ui::Report::PreviewHook m_previous;
};

// The name must be that of an item in the footer band: the pointer found is used unchecked.
int footerLeft(TF_Listagem5& report, const char* name)
{
    return report.pageFooter.item(QLatin1String(name))->left;
}

// Gives the tests that need the database their suite name. The ListagemLayout tests are plain
// TESTs, as they build reports without any query.
class ListagemTest : public fwtest::DbTest {};

TEST(ListagemLayout, ColumnsStandSideBySideAndTurnThePageOnce)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        bool landscape;
        QStringList listed;
        std::vector<int> lefts;
    };
    // The first column starts at 1 and the next one 10 after the previous end: 1 + 300 + 10 = 311.
    // A width of 407 then ends at 718 and stays portrait, while 408 ends at 719 and turns the
    // page. A column that passes 1047 as well is left out and takes no room: after C1 (1 to 101),
    // C2 would end at 111 + 1100 = 1211, so C3 gets the left of 111. C2 has turned the page all
    // the same.
    const std::vector<Case> cases = {
        {"ends exactly at 718", {300, 407}, false, {"C1", "C2"}, {1, 311}},
        {"one pixel beyond 718", {300, 408}, true, {"C1", "C2"}, {1, 311}},
        {"beyond landscape too", {300, 408, 400}, true, {"C1", "C2"}, {1, 311}},
        {"too wide for any page", {100, 1100, 200}, true, {"C1", "C3"}, {1, 111}},
    };
    for (const Case& c : cases) {
        TF_Listagem5 report;
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            report.AdicionaColuna(QStringLiteral("C%1").arg(i + 1), c.widths[i], QStringLiteral("F%1").arg(i + 1), false);
        EXPECT_EQ(report.orientation() == ui::Report::Orientation::Landscape, c.landscape) << c.name;
        EXPECT_EQ(report.bandWidth(), c.landscape ? 1047 : 718) << c.name;
        EXPECT_EQ(report.captions(), c.listed) << c.name;
        // Stops the test on a wrong count, since the loop below indexes the items by the expected
        // positions.
        ASSERT_EQ(report.detail.items.size(), c.lefts.size()) << c.name;
        for (std::size_t i = 0; i < c.lefts.size(); ++i) {
            const Item& caption = report.columnHeader.items[i];
            const Item& field = report.detail.items[i];
            EXPECT_EQ(caption.left, c.lefts[i]) << c.name;
            EXPECT_EQ(field.left, caption.left) << c.name;
            EXPECT_EQ(field.width, caption.width) << c.name;
            EXPECT_EQ(field.kind, Item::Kind::Field) << c.name;
            EXPECT_TRUE(caption.font.bold()) << c.name;
            EXPECT_FALSE(caption.autoSize) << c.name;
        }
        // The items on the right of the footer move by 328 when the page turns, so QRLabel5 goes
        // from 393 to 721. This is one less than the gain in band width, 1047 - 718 = 329.
        // QRLabel4, at the left edge, stays at 0.
        const int shift = c.landscape ? 328 : 0;
        EXPECT_EQ(footerLeft(report, "QRLabel5"), 393 + shift) << c.name;
        EXPECT_EQ(footerLeft(report, "QRSysData1"), 451 + shift) << c.name;
        EXPECT_EQ(footerLeft(report, "QRLabel6"), 624 + shift) << c.name;
        EXPECT_EQ(footerLeft(report, "QRLabel4"), 0) << c.name;
    }
}

TEST(ListagemLayout, BandsOfTheListing)
{
    TF_Listagem5 report;
    EXPECT_EQ(report.pageHeader.height, 66);
    EXPECT_EQ(report.columnHeader.height, 20);
    EXPECT_EQ(report.detail.height, 17);
    const Item& logo = report.QRImage1();
    EXPECT_EQ(QRect(logo.left, logo.top, logo.width, logo.height), QRect(4, 2, 145, 61));
    EXPECT_EQ(report.QRLabel1().top, 40);
    EXPECT_EQ(report.QRLabel1().font.pointSize(), 14);
    EXPECT_FALSE(report.pageHeader.item("QRShape2")->enabled);
    EXPECT_FALSE(report.pageFooter.item("ShapeRodape")->enabled);
    EXPECT_EQ(report.pageFooter.item("QRLabel4")->text, " TALVO - Sistemas Corporativos");
    EXPECT_EQ(report.pageFooter.item("QRLabel5")->text, "Emissão:");
    EXPECT_EQ(report.pageFooter.item("QRLabel6")->text, "Página:");
    for (const Item& item : report.pageFooter.items) {
        // Lines keep their own height; the other footer items share one top, so that labels and
        // system data read as one row.
        if (item.kind != Item::Kind::Line) {
            EXPECT_EQ(item.top, 4) << item.name.toStdString();
        }
    }
}

TEST_F(ListagemTest, ColumnsAndAlignmentFollowTheKindOfGrid)
{
    auto q = query(rowsSql(2));
    ui::GridView view;
    view.setDataMode(ui::DataMode::LoadOnDemand);
    view.setQuery(q.get());
    view.addColumn("NUM", "Número", 60);
    view.addColumn("TEXTO", "Texto", 120)->setVisible(false);
    view.addColumn("QUANDO", "Quando", 140);
    ui::DataGrid grid;
    grid.setQuery(q.get());
    // No column is added to the plain grid by hand: it takes them from the query's fields. The
    // query is therefore opened before column 1 can be hidden.
    q->open();
    grid.setColumnVisible(1, false);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    auto alignments = [](const TF_Listagem5& r) {
        std::vector<Qt::Alignment> result;
        for (const Item& item : r.detail.items)
            result.push_back(item.alignment);
        return result;
    };
    {
        TF_Listagem5 table;
        table.CriaRelatorio(&view);
        EXPECT_EQ(table.captions(), QStringList({"Número", "Texto", "Quando"}));  // hidden listed
        // For this kind of grid each field is right aligned, the text and the timestamp too: the
        // field type plays no part.
        EXPECT_EQ(alignments(table), std::vector<Qt::Alignment>({right, right, right}));
        EXPECT_EQ(table.detail.items[1].field, "TEXTO");
        EXPECT_EQ(table.columnHeader.items[1].width, 120);
        EXPECT_EQ(table.dataSet(), q.get());
    }
    {
        TF_Listagem5 banded;
        // With true as second argument the hidden column is left out; without it, as above, it is
        // listed.
        banded.CriaRelatorio(&view, true);
        EXPECT_EQ(banded.captions(), QStringList({"Número", "Quando"}));
    }
    {
        TF_Listagem5 plain;
        plain.CriaRelatorio(&grid);
        ASSERT_EQ(plain.captions().size(), 3);  // hidden listed
        EXPECT_EQ(plain.captions()[1], grid.columnTitle(1));
        // Here the field type decides: the numeric goes right, the text and the timestamp left.
        EXPECT_EQ(alignments(plain), std::vector<Qt::Alignment>({right, left, left}));
    }
    {
        // No data set: no column, header and footer only.
        ui::GridView bareView;
        // This view does have a column, yet without a query it is not listed. The report still
        // counts one page.
        bareView.addColumn("NUM", "Número", 60);
        ui::DataGrid bareGrid;
        TF_Listagem5 a;
        a.CriaRelatorio(&bareView);
        TF_Listagem5 b;
        b.CriaRelatorio(&bareGrid);
        EXPECT_TRUE(a.captions().isEmpty());
        EXPECT_TRUE(b.captions().isEmpty());
        EXPECT_EQ(a.pageCount(), 1);
    }
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

// Pages of a PDF, counted by its page objects.
int pdfPages(const QByteArray& pdf)
{
    // The character after "Page" matters: it keeps the page tree's "/Type /Pages" out of the
    // count. The three spellings exclude each other, so no object counts twice. The search runs
    // over the raw bytes and sees only page objects stored uncompressed.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type/Page\n"));
}

TEST_F(ListagemTest, ThreePagesFetchTheLogoOnceAndAnEmptyGridPrintsOnePage)
{
    LogoCounter logo;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto q = query(rowsSql(120));
    ui::GridView view;
    view.setDataMode(ui::DataMode::LoadOnDemand);
    view.setQuery(q.get());
    view.addColumn("NUM", "Número", 60);
    view.addColumn("TEXTO", "Texto", 200);
    q->open();

    TF_Listagem5 report;
    report.CriaRelatorio(&view);
    const QString path = dir.filePath("listagem.pdf");
    {
        // The writer's block ends before the file is read, because the writer closes its file when
        // destroyed.
        QPdfWriter pdf(path);
        EXPECT_EQ(report.print(&pdf), 3);
    }
    EXPECT_EQ(report.rowCount(), 120);
    EXPECT_EQ(logo.fetches, 1);
    EXPECT_TRUE(report.logoLoaded());
    EXPECT_FALSE(report.QRImage1().image.isNull());
    {
        QPdfWriter again(dir.filePath("again.pdf"));  // a preview renders more than once
        report.print(&again);
    }
    // The second print used the picture the report already holds: the count would be 2 if each
    // rendering fetched it.
    EXPECT_EQ(logo.fetches, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(pdfPages(bytes), 3);

    // No rows: header, captions and footer on one page.
    auto none = query(rowsSql(0));
    ui::GridView emptyView;
    emptyView.setDataMode(ui::DataMode::LoadOnDemand);
    emptyView.setQuery(none.get());
    emptyView.addColumn("NUM", "Número", 60);
    none->open();
    TF_Listagem5 empty;
    empty.CriaRelatorio(&emptyView);
    EXPECT_EQ(empty.captions(), QStringList({"Número"}));
    const QString emptyPath = dir.filePath("vazio.pdf");
    {
        QPdfWriter pdf(emptyPath);
        EXPECT_EQ(empty.print(&pdf), 1);
    }
    QFile emptyFile(emptyPath);
    ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPages(emptyFile.readAll()), 1);
    EXPECT_EQ(logo.fetches, 2);  // its own report, its own fetch
}

TEST_F(ListagemTest, NoLogoLeavesTheBoxEmpty)
{
    // A source that throws must not stop the report. The source is put back by hand at the end, as
    // no counter guards it here.
    auto previous = TF_Relatorio_Default5::setLogoSource([]() -> std::optional<QImage> { throw std::runtime_error("x"); });
    TF_Listagem5 report;
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("a.pdf"));
    EXPECT_EQ(report.print(&pdf), 1);
    EXPECT_TRUE(report.QRImage1().image.isNull());
    // True although there is no picture: the flag tells that the fetch has been tried, not that it
    // brought an image.
    EXPECT_TRUE(report.logoLoaded());
    TF_Relatorio_Default5::setLogoSource(previous);
}

class ProductScreen : public TF_EntryGrid5 {
public:
    ProductScreen()
    {
        setWindowTitle(QStringLiteral("Produtos"));
        MainTable->setSql({"SELECT codigo_produto, descricao FROM talvo_ven.produto WHERE codigo_produto >= 90000",
                           db::kWhereMarker, db::kOrderByMarker, "ORDER BY codigo_produto"});
        auto* layout = new QVBoxLayout(clientArea());
        view = new ui::GridView(clientArea());
        view->setDataMode(ui::DataMode::LoadOnDemand);
        view->setQuery(MainTable);
        view->addColumn("CODIGO_PRODUTO", "Produto", 80);
        view->addColumn("DESCRICAO", "Nome", 200);
        layout->addWidget(view);
        // Hands the grid to the base screen, whose Print button lists it: the captions expected in
        // the test are those of the columns added above.
        cxGridTV = view;
    }
    ui::GridView* view;
};

TEST_F(ListagemTest, PrintOnAnEntryGridReachesThePreviewWithTheTitle)
{
    LogoCounter logo;
    PreviewSpy preview;
    auto previous = TF_EntryGrid5::setListingPrinter(&TF_Listagem5::Imprime);
    {
        ProductScreen screen;
        screen.show();
        screen.B_Print->click();
        ASSERT_EQ(preview.shown.size(), 1u);
        // The title is "Listagem " followed by the screen's window title.
        EXPECT_EQ(preview.shown[0].title, "Listagem Produtos");
        EXPECT_EQ(preview.shown[0].captions, QStringList({"Produto", "Nome"}));
        EXPECT_EQ(preview.shown[0].pages, 1);
    }
    TF_EntryGrid5::setListingPrinter(previous);
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

// An entry grid over many rows in load-on-demand mode.
class RowsScreen : public TF_EntryGrid5 {
public:
    explicit RowsScreen(int rows)
    {
        setWindowTitle(QStringLiteral("Itens"));
        MainTable->setSql({QStringLiteral("SELECT g::numeric AS num, 'item ' || g AS texto FROM generate_series(1, %1) g")
                               .arg(rows),
                           db::kWhereMarker, db::kOrderByMarker, "ORDER BY 1"});
        auto* layout = new QVBoxLayout(clientArea());
        view = new ui::GridView(clientArea());
        view->setDataMode(ui::DataMode::LoadOnDemand);
        view->setQuery(MainTable);
        view->addColumn("NUM", "Número", 80);
        view->addColumn("TEXTO", "Texto", 200);
        layout->addWidget(view);
        cxGridTV = view;
    }
    ui::GridView* view;
};

using Observe = testsupport::ProgressObserver;

using PdfChooser = testsupport::ChosenFile;

// The preview's pages are painted from rows already read: the rest of a load-on-demand data set
// is read first, with a progress window whose Cancel leaves the preview unopened.
TEST_F(ListagemTest, PrintReadsEveryRowBeforeThePreviewAndCancelStopsThere)
{
    LogoCounter logo;
    PreviewSpy preview;
    auto previous = TF_EntryGrid5::setListingPrinter(&TF_Listagem5::Imprime);
    {
        RowsScreen screen(3000);
        screen.show();
        // The test means something only while rows remain unread: otherwise Print would have
        // nothing to read and no progress to cancel.
        ASSERT_FALSE(screen.MainTable->allFetched());
        {
            // The observer lives for this one click only, so the second print below runs to its
            // end.
            Observe cancel([](ui::ProgressWindow& w) { w.cancelButton()->click(); });
            screen.B_Print->click();
        }
        EXPECT_TRUE(preview.shown.empty());
        // Printing again on the same screen shows that a cancelled read leaves the data set able
        // to go on to the last row.
        screen.B_Print->click();
        ASSERT_EQ(preview.shown.size(), 1u);
        EXPECT_TRUE(preview.shown[0].allRead);
        EXPECT_EQ(screen.MainTable->recordCount(), 3000);
        // 120 rows filled three pages in the test above, so a page holds 40 to 59 rows. At 59 a
        // page, 3000 rows still need 51 pages.
        EXPECT_GT(preview.shown[0].pages, 50);
    }
    TF_EntryGrid5::setListingPrinter(previous);
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

// A listing too long to hold as a preview is offered as a PDF file (with progress and Cancel)
// or nothing; it never reaches the preview.
TEST_F(ListagemTest, AListingTooLongToPreviewOffersAPdfFileOrGoingBack)
{
    LogoCounter logo;
    PreviewSpy preview;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("listagem.pdf"));
    auto previous = TF_EntryGrid5::setListingPrinter(&TF_Listagem5::Imprime);
    {
        // At 40 to 59 rows a page this makes between 1017 and 1500 pages.
        RowsScreen screen(60000);
        screen.show();
        PdfChooser chooser(file);
        {
            ui::MessageRecorder messages({ui::Button::No});
            screen.B_Print->click();
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().kind, ui::DialogKind::Confirmation);
            // Only the text around the page count is compared, as the number itself depends on how
            // many rows fit a page.
            EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("O relatório tem ")));
            EXPECT_TRUE(messages.last().text.endsWith(
                QStringLiteral(" páginas, demais para visualizar na tela. Deseja salvá-lo em PDF?")));
        }
        {
            ui::MessageRecorder messages({ui::Button::Yes});
            int pagesSeen = 0;
            // At the first page written, before the file can be finished.
            Observe cancel(
                [&](ui::ProgressWindow& w) {
                    // Steps whose counts do not speak of pages are let pass, so Cancel falls into
                    // the writing of the PDF and not into a reading of rows.
                    if (w.countsText().contains(QStringLiteral("páginas"))) {
                        pagesSeen = 1;
                        w.cancelButton()->click();
                    }
                },
                Observe::At::Step);
            screen.B_Print->click();
            EXPECT_EQ(pagesSeen, 1);
            EXPECT_EQ(messages.count(), 1);   // the offer only: a cancelled file says nothing
        }
        EXPECT_TRUE(chooser.suggested.endsWith(QStringLiteral("/Listagem Itens.pdf"))) << chooser.suggested.toStdString();
    }
    TF_EntryGrid5::setListingPrinter(previous);
    EXPECT_TRUE(preview.shown.empty());
    EXPECT_FALSE(QFile::exists(file));
    // Hidden files are listed as well, so a partial file left under another name would also fail
    // the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
}

TEST_F(ListagemTest, PreviewOpensMaximisedAndFitsThePage)
{
    LogoCounter logo;
    TF_Listagem5 report;
    // One column from 1 to 801 passes 718 but fits in 1047, so it is listed on a landscape page.
    report.AdicionaColuna("Coluna", 800, "F", false);  // turns the page
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("visualização salva.pdf"));
    PdfChooser chooser(file);
    bool seen = false;
    // Must be set up before preview(), which blocks in the dialog's own loop; the action runs
    // inside that loop. A failed ASSERT in it leaves the lambda only, not the test.
    fwtest::onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Visualização");
        EXPECT_TRUE(dialog->windowState() & Qt::WindowMaximized);
        auto* view = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitInView);
        EXPECT_EQ(view->pageCount(), 1);
        EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        // The preview saves as PDF: where the user chooses, then it says where.
        auto* save = dialog->findChild<QAction*>(QStringLiteral("SalvarPDF"));
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(dialog->findChild<QToolBar*>()->actions().contains(save));
        // Catches the message that follows the save; a real box would wait for an answer.
        ui::MessageRecorder messages;
        save->trigger();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("Relatório salvo em %1").arg(file));
        // Ends the dialog's loop, so that preview() returns and the checks after it run.
        dialog->reject();
    });
    report.preview();
    // Without this check the test could pass with none of the lambda's checks having run.
    EXPECT_TRUE(seen);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_TRUE(failures->texts.empty()) << fwtest::joined(failures->texts);
    // Showing the preview and saving the PDF share a single fetch.
    EXPECT_EQ(logo.fetches, 1);
}

} // namespace
