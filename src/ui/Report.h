#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace db {
class Query;
}

namespace ui {

class ProgressWindow;

// One printable item of a band; positions and sizes in pixels at 96 per inch from the band's
// top left.
struct ReportItem {
    enum class Kind { Text, Field, Image, Line, SysDateTime, SysPageNumber };
    QString name;
    Kind kind = Kind::Text;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 17;
    QString text;        // Text: caption
    QString field;       // Field: the data set's field
    QImage image;        // Image: stretched to the box; null prints an empty box
    QFont font = QFont(QStringLiteral("Arial"), 10);
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool autoSize = true;     // Text: width follows the text
    bool transparent = true;
    bool enabled = true;
    bool rightToBand = false; // placed against the band's right edge, whatever left says
    QString format;           // SysDateTime: date/time format; empty: "dd/MM/yyyy HH:mm:ss"
    bool wordWrap = false;    // Field: wraps within its width; the band grows to show it whole

    int right() const { return left + width; }
};

// A horizontal strip of the page; the detail band prints once per row.
struct ReportBand {
    QString name;
    int height = 0;
    QColor background;        // invalid: none
    std::vector<ReportItem> items;

    ReportItem* item(const QString& itemName);   // null when missing
    // Left for a new item: 1, or 10 past the rightmost right edge of the items added so far.
    int nextLeft() const;
};

// A small banded report: page header, column header, detail per row of a data set, page footer,
// on A4 pages with 10 mm margins, portrait or landscape, printed or previewed.
class Report : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(Report)
public:
    enum class Orientation { Portrait, Landscape };
    static constexpr int kPortraitWidth = 718;    // band width in pixels
    static constexpr int kLandscapeWidth = 1047;
    static int mm(double millimetres);            // millimetres to pixels at 96 per inch


    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    ReportBand pageHeader;
    ReportBand columnHeader;
    ReportBand detail;
    ReportBand pageFooter;

    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation);
    int bandWidth() const;                        // in pixels, by orientation
    int bandHeightAvailable() const;              // printable height of a page, in pixels

    db::Query* dataSet() const { return m_dataSet; }
    void setDataSet(db::Query* query);            // null: no detail rows
    int rowCount() const;                         // rows the detail prints (all fetched)
    int pageCount() const;                        // pages of the current layout and rows
    QPageLayout pageLayout() const;               // A4, orientation, margins
    QMarginsF margins() const { return m_margins; }
    void setMargins(const QMarginsF& millimetres);  // 10 mm on every side by default
    int detailHeight(int row) const;              // detail band height for row, grown by wrapping

    // Renders every page on device; returns the pages printed. Calls beforePrint first. Throws
    // std::runtime_error when the device cannot start (no printer, a file that cannot be opened).
    int print(QPagedPaintDevice* device);
    // The same, counting pages in window with Cancel; returns -1 when the user cancelled (the
    // device then holds part of the report, for the caller to discard).
    int print(QPagedPaintDevice* device, ProgressWindow* window);
    // Writes the report as a PDF file that replaces path only once complete, pages counted in
    // window with Cancel. Returns false when cancelled (nothing written); throws when the file
    // cannot be written.
    bool saveAsPdf(const QString& path, ProgressWindow* window = nullptr);
    // Asks where to save the report as PDF (suggesting pdfFileName() in the user's documents
    // folder), writes it with progress and Cancel and says where it was saved. Returns whether
    // it was saved.
    bool exportPdf(QWidget* parent);
    QString pdfFileName() const { return m_pdfFileName; }
    void setPdfFileName(const QString& name) { m_pdfFileName = name; }

    // Reports of more pages than this are not rendered into a preview (every page is held in
    // memory there): the user is offered a PDF file instead.
    static constexpr int kMaxPreviewPages = 1000;

    // Shows the preview window modally (maximised, fit to page, with "save as PDF"); the hook,
    // when set, takes the window's place (tests). A report too long to preview offers the PDF
    // file instead, or going back.
    void preview(QWidget* parent = nullptr);
    using PreviewHook = std::function<void(Report& report)>;
    static PreviewHook setPreviewHook(PreviewHook hook);   // returns the previous one

    QString previewTitle() const;
    void setPreviewTitle(const QString& title) { m_previewTitle = title; }

protected:
    virtual void beforePrint() {}            // once per generation, before the first page
    virtual void beforePageHeader(int) {}    // before each page header (page is 1-based)

private:
    Orientation m_orientation = Orientation::Portrait;
    db::Query* m_dataSet = nullptr;
    QMarginsF m_margins{10, 10, 10, 10};
    QString m_previewTitle;  // "": "Visualização" in the module's language
    QString m_pdfFileName = QStringLiteral("Relatorio.pdf");

    void paintBand(QPainter& painter, const ReportBand& band, int top, int row, int page) const;
};

// Asks for the PDF file to save a report to (chooseSaveFile): a save dialog in the user's
// documents folder with suggestedName, and the replace question for an existing file. Returns ""
// when the user cancelled or declined to replace.
QString choosePdfFile(QWidget* parent, const QString& suggestedName);

} // namespace ui
