#include "ui/Report.h"

#include "db/Query.h"

#include <QDateTime>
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

namespace ui {

namespace {

Report::PreviewHook& previewHook()
{
    static Report::PreviewHook hook;
    return hook;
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
    return int(std::lround(millimetres * 96.0 / 25.4));
}

void Report::setMargins(const QMarginsF& millimetres)
{
    m_margins = millimetres;
}

int Report::bandWidth() const
{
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
        const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(1, item.width), 1 << 20),
                                                  wrapFlags(item),
                                                  m_dataSet->displayText(row, col));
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
    device->setPageLayout(pageLayout());
    // The report runs through every row of its data set.
    if (m_dataSet != nullptr && m_dataSet->isActive())
        m_dataSet->fetchAll();
    beforePrint();
    QPainter painter(device);
    if (!painter.isActive())
        return 0;
    const double scale = device->logicalDpiX() / 96.0;
    painter.scale(scale, scale);

    const int rows = rowCount();
    const int pages = pageCount();
    const int footerTop = bandHeightAvailable() - pageFooter.height;
    int row = 0;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            device->newPage();
        beforePageHeader(page);
        int top = 0;
        paintBand(painter, pageHeader, top, -1, page);
        top += pageHeader.height;
        paintBand(painter, columnHeader, top, -1, page);
        top += columnHeader.height;
        const int first = top;
        while (row < rows) {
            const int height = detailHeight(row);
            if (top + height > footerTop && top > first)
                break;
            paintBand(painter, detail, top, row, page);
            top += height;
            ++row;
        }
        paintBand(painter, pageFooter, footerTop, -1, page);
    }
    return pages;
}

void Report::paintBand(QPainter& painter, const ReportBand& band, int top, int row, int page) const
{
    const int width = bandWidth();
    if (band.background.isValid())
        painter.fillRect(QRect(0, top, width, band.height), band.background);
    for (const ReportItem& item : band.items) {
        if (!item.enabled)
            continue;
        const int left = item.rightToBand ? width - item.width : item.left;
        const QRect box(left, top + item.top, item.width, item.height);
        painter.setFont(pixelFont(item));
        painter.setPen(Qt::black);
        if (!item.transparent)
            painter.fillRect(box, Qt::white);
        switch (item.kind) {
        case ReportItem::Kind::Text:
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

void Report::preview(QWidget* parent)
{
    if (previewHook()) {
        previewHook()(*this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(m_previewTitle);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { print(target); });
    if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}

} // namespace ui
