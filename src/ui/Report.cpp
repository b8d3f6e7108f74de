/*
 * Lays out banded reports in pixels at 96 per inch and paints them on a paged device. Every output
 * ends in print(), which fetches the rows, fixes the page count and then paints header, column
 * header, the detail rows that fit and footer page by page. The page count and the painting both
 * take row heights from detailHeight() and must break pages by the same rule. PDF output goes
 * through a temporary file that replaces the target only after the last page. A preview paints on
 * request, and a report too long for it is offered as a PDF.
 */
#include "ui/Report.h"

#include "db/Query.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"
#include "ui/ReplacingFile.h"
#include "ui/SaveFileDialog.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QStyle>
#include <QToolBar>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ui {

namespace {

// One hook shared by all reports, created empty on first use.
Report::PreviewHook& previewHook()
{
    static Report::PreviewHook hook;
    return hook;
}

QString saveAsPdfText()
{
    return languageText("Salvar como PDF", "Guardar como PDF", "Save as PDF");
}

constexpr int kPortraitHeight = 1047;   // 277 mm at 96 pixels per inch
constexpr int kLandscapeHeight = 718;   // 190 mm

bool defaultMargins(const QMarginsF& m)
{
    return m == QMarginsF(10, 10, 10, 10);
}

// The item's font at its point size, sized in pixels at 96 per inch.
QFont pixelFont(const ReportItem& item)
{
    QFont font = item.font;
    // A 10 point font becomes 13 pixels (13.33 rounded). The floor of 1 is there because QFont
    // refuses a pixel size of zero or less, and pointSizeF() is -1 for a font that was sized in
    // pixels.
    font.setPixelSize(std::max(1, int(std::lround(item.font.pointSizeF() * 96.0 / 72.0))));
    return font;
}

// A wrapped text starts at the top of its box, whatever the vertical alignment says.
int wrapFlags(const ReportItem& item)
{
    return int(item.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap;
}

} // namespace

ReportItem* ReportBand::item(const QString& itemName)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const ReportItem& i) { return i.name == itemName; });
    return it == items.end() ? nullptr : &*it;
}

// An item with left 1 and width 50 ends at 51, so the next one starts at 61; an empty band gives
// 1.
int ReportBand::nextLeft() const
{
    int position = 1;
    for (const ReportItem& i : items) {
        if (i.right() > position)
            position = i.right() + 10;
    }
    return position;
}

Report::Report(QObject* parent) : QObject(parent) {}

Report::~Report() = default;

void Report::setOrientation(Orientation orientation)
{
    m_orientation = orientation;
}

int Report::mm(double millimetres)
{
    // For example, 190 mm gives 718, the portrait band width.
    return int(std::lround(millimetres * 96.0 / 25.4));
}

void Report::setMargins(const QMarginsF& millimetres)
{
    m_margins = millimetres;
}

int Report::bandWidth() const
{
    // The default margins use the fixed sizes, so bands designed for 718 or 1047 pixels fit
    // exactly; other margins take the width Qt computes from the page layout.
    if (defaultMargins(m_margins))
        return m_orientation == Orientation::Portrait ? kPortraitWidth : kLandscapeWidth;
    return pageLayout().paintRectPixels(96).width();
}

int Report::bandHeightAvailable() const
{
    if (defaultMargins(m_margins))
        return m_orientation == Orientation::Portrait ? kPortraitHeight : kLandscapeHeight;
    return pageLayout().paintRectPixels(96).height();
}

// Starts from the band's own height and only ever grows it. With no data set or a negative row
// there is no text to measure, so the designed height is returned.
int Report::detailHeight(int row) const
{
    int height = detail.height;
    if (m_dataSet == nullptr || row < 0)
        return height;
    for (const ReportItem& item : detail.items) {
        if (!item.enabled || item.kind != ReportItem::Kind::Field || !item.wordWrap)
            continue;
        const int col = m_dataSet->fieldIndex(item.field);
        if (col < 0)
            continue;
        const QFontMetrics metrics(pixelFont(item));
        // The box is far taller than a text is expected to need, so only the width limits the
        // wrapping. Font and flags are the ones paintBand() draws with; if they differed, the
        // measured height would not match the printed text.
        const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(1, item.width), 1 << 20),
                                                  wrapFlags(item),
                                                  m_dataSet->displayText(row, col));
        // The neediest item decides: with top 2 and a text 48 pixels high, the band becomes at
        // least 51.
        height = std::max(height, item.top + needed.height() + 1);
    }
    return height;
}

void Report::setDataSet(db::Query* query)
{
    m_dataSet = query;
}

int Report::rowCount() const
{
    if (m_dataSet == nullptr || !m_dataSet->isActive())
        return 0;
    return m_dataSet->recordCount();
}

// Simulates the page breaks of print() without painting. With headers of 100 pixels, a footer of
// 47 and rows of 17 on a portrait page, rows run from 100 to 1000: 52 fit, since a 53rd would end
// at 1001, and 100 rows take 2 pages. No rows still give one page, with headers and footer.
int Report::pageCount() const
{
    const int rows = rowCount();
    const int first = pageHeader.height + columnHeader.height;
    const int footerTop = bandHeightAvailable() - pageFooter.height;
    int pages = 1;
    int top = first;
    for (int row = 0; row < rows; ++row) {
        const int height = detailHeight(row);
        // A row taller than a page still prints, alone, rather than never.
        if (top + height > footerTop && top > first) {
            ++pages;
            top = first;
        }
        top += height;
    }
    return pages;
}

QPageLayout Report::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4),
                       m_orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       m_margins, QPageLayout::Millimeter);
}

int Report::print(QPagedPaintDevice* device)
{
    return print(device, nullptr);
}

int Report::print(QPagedPaintDevice* device, ProgressWindow* window)
{
    // The layout has to be on the device before the painter begins, because begin() starts the
    // first page with it.
    device->setPageLayout(pageLayout());
    // The report runs through every row of its data set.
    if (m_dataSet != nullptr && m_dataSet->isActive())
        m_dataSet->fetchAll();
    // Runs after the fetch and before anything is measured, so an override sees the fetched rows,
    // and its changes to the bands count in the page total.
    beforePrint();
    QPainter painter;
    if (!painter.begin(device)) {
        auto* printer = dynamic_cast<QPrinter*>(device);
        if (printer && !printer->outputFileName().isEmpty())
            throw std::runtime_error(ui::languageText("Não foi possível iniciar a impressão no arquivo %1.",
                                                      "No fue posible iniciar la impresión en el archivo %1.",
                                                      "Could not start printing to the file %1.")
                                         .arg(QDir::toNativeSeparators(printer->outputFileName()))
                                         .toStdString());
        throw std::runtime_error("Não foi possível iniciar a impressão.");
    }
    // From here on everything is drawn in 96-per-inch pixels: a 1200 dpi device gets a scale of
    // 12.5.
    const double scale = device->logicalDpiX() / 96.0;
    painter.scale(scale, scale);

    // Rows, pages and footer position are fixed before the loop. A beforePageHeader() override
    // that changed band heights or the rows would put the loop out of step with them.
    const int rows = rowCount();
    const int pages = pageCount();
    const int footerTop = bandHeightAvailable() - pageFooter.height;
    int row = 0;
    if (window)
        window->setUnit(ProgressWindow::Unit::Pages);
    for (int page = 1; page <= pages; ++page) {
        // Reports the pages already finished, so the first call says 0. A cancel is seen here,
        // between pages, never in the middle of one.
        if (window && !window->step(page - 1, pages))
            return -1;
        // begin() has already opened page 1, so only later pages need newPage().
        if (page > 1 && !device->newPage())
            throw std::runtime_error("Falha ao imprimir a página " + std::to_string(page) + ".");
        beforePageHeader(page);
        int top = 0;
        paintBand(painter, pageHeader, top, -1, page);
        top += pageHeader.height;
        paintBand(painter, columnHeader, top, -1, page);
        top += columnHeader.height;
        const int first = top;
        // row carries over from page to page, so each page resumes where the last one stopped.
        while (row < rows) {
            const int height = detailHeight(row);
            // The same test as in pageCount(); change both together, or rows are left over after
            // the last page or pages come out without rows. The second half lets the first row of
            // a page print whatever its height.
            if (top + height > footerTop && top > first)
                break;
            paintBand(painter, detail, top, row, page);
            top += height;
            ++row;
        }
        // The footer sits at a fixed place, however few rows the page holds.
        paintBand(painter, pageFooter, footerTop, -1, page);
    }
    return pages;
}

// row is -1 for bands outside the detail, and their Field items then print as empty text. Items
// are painted in list order, so a later one covers an earlier one where they overlap.
void Report::paintBand(QPainter& painter, const ReportBand& band, int top, int row, int page) const
{
    const int width = bandWidth();
    if (band.background.isValid())
        painter.fillRect(QRect(0, top, width, band.height), band.background);
    for (const ReportItem& item : band.items) {
        if (!item.enabled)
            continue;
        // An item 100 wide in a 718 band is placed at 618.
        const int left = item.rightToBand ? width - item.width : item.left;
        const QRect box(left, top + item.top, item.width, item.height);
        painter.setFont(pixelFont(item));
        painter.setPen(Qt::black);
        if (!item.transparent)
            painter.fillRect(box, Qt::white);
        switch (item.kind) {
        case ReportItem::Kind::Text:
            // An autosized caption may run on to the band's right edge instead of being cut at its
            // own width.
            painter.drawText(item.autoSize ? QRect(left, box.top(), width - left, item.height) : box,
                             int(item.alignment), item.text);
            break;
        case ReportItem::Kind::Field: {
            QString text;
            if (m_dataSet != nullptr && row >= 0) {
                const int col = m_dataSet->fieldIndex(item.field);
                if (col >= 0)
                    text = m_dataSet->displayText(row, col);
            }
            // The tall box keeps the text from being clipped; detailHeight() has already made the
            // row high enough for it.
            if (item.wordWrap)
                painter.drawText(QRect(box.left(), box.top(), box.width(), std::max(box.height(), 1 << 20)),
                                 wrapFlags(item), text);
            else
                painter.drawText(box, int(item.alignment), text);
            break;
        }
        case ReportItem::Kind::Image:
            if (!item.image.isNull())
                painter.drawImage(box, item.image);
            break;
        case ReportItem::Kind::Line:
            // A line spans the whole band; of its position and size only top is used.
            painter.drawLine(0, box.top(), width, box.top());
            break;
        case ReportItem::Kind::SysDateTime:
            painter.drawText(box, int(item.alignment),
                             QLocale().toString(QDateTime::currentDateTime(),
                                               item.format.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm:ss")
                                                                     : item.format));
            break;
        case ReportItem::Kind::SysPageNumber:
            painter.drawText(box, int(item.alignment), QString::number(page));
            break;
        }
    }
}

Report::PreviewHook Report::setPreviewHook(PreviewHook hook)
{
    PreviewHook previous = std::move(previewHook());
    previewHook() = std::move(hook);
    return previous;
}

bool Report::saveAsPdf(const QString& path, ProgressWindow* window)
{
    // Opening the temporary file comes first, so a missing or unwritable folder throws before any
    // page is rendered.
    ReplacingFile output(path);
    {
        QPdfWriter writer(&output.file());
        writer.setTitle(previewTitle());
        writer.setCreator(QStringLiteral("TALVO - Sistemas Corporativos"));
        if (print(&writer, window) < 0)
            return false;   // the temporary file goes, an earlier file stays
    }   // the writer finishes the file here
    // Must follow the block above: the writer completes the PDF when it is destroyed, and renaming
    // earlier would put an unfinished file in place.
    output.commit();
    return true;
}

bool Report::exportPdf(QWidget* parent)
{
    const QString path = choosePdfFile(parent, m_pdfFileName);
    if (path.isEmpty())
        return false;
    {
        // The block closes the progress window before the message appears; while it lives, the
        // other screens take no input.
        ProgressWindow window(saveAsPdfText(), parent);
        window.setStage(languageText("Gravando o arquivo", "Grabando el archivo", "Writing the file"));
        if (!saveAsPdf(path, &window))
            return false;
    }
    messageDlg(languageText("Relatório salvo em %1", "Informe guardado en %1", "Report saved to %1")
                   .arg(QDir::toNativeSeparators(path)),
               DialogKind::Information, Button::Ok);
    return true;
}

void Report::preview(QWidget* parent)
{
    const int pages = pageCount();
    if (pages > kMaxPreviewPages) {
        // A preview holds every page in memory: a report this long goes to a file, or nowhere.
        const Button answer = messageDlg(
            languageText("O relatório tem %1 páginas, demais para visualizar na tela. Deseja salvá-lo em PDF?",
                         "El informe tiene %1 páginas, demasiadas para verlo en pantalla. ¿Desea guardarlo en PDF?",
                         "The report has %1 pages, too many to preview on screen. Do you want to save it as PDF?")
                .arg(QLocale().toString(pages)),
            DialogKind::Confirmation, Button::Yes | Button::No);
        if (answer == Button::Yes)
            exportPdf(parent);
        return;
    }
    // The hook comes after the length check, so a report over the limit asks its question even
    // when a hook is set.
    if (previewHook()) {
        previewHook()(*this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(previewTitle());
    // The dialog asks for painting whenever it rebuilds its pages, so print(), and beforePrint()
    // with it, can run several times for one preview.
    ui::connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { print(target); });
    // The toolbar is looked up among the dialog's children; if none is found, the preview opens
    // without the save button.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        auto* save = new QAction(saveAsPdfText(), &dialog);
        save->setObjectName(QStringLiteral("SalvarPDF"));
        save->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton));
        save->setShortcut(QKeySequence::Save);
        bar->addSeparator();
        bar->addAction(save);
        // Capturing the dialog by reference works because exec() below blocks until it closes, and
        // the action belongs to it.
        ui::connect(save, &QAction::triggered, &dialog, [this, &dialog] { exportPdf(&dialog); });
    }
    if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}

QString choosePdfFile(QWidget* parent, const QString& suggestedName)
{
    SaveFileRequest request;
    request.parent = parent;
    request.title = saveAsPdfText();
    request.types = {{QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")}};
    request.suggestedName = suggestedName;
    return chooseSaveFile(request);
}

QString Report::previewTitle() const
{
    // Serves as both the preview window's caption and the title stored in the PDF.
    return m_previewTitle.isEmpty() ? languageText("Visualização", "Vista Previa", "Preview") : m_previewTitle;
}

} // namespace ui
