/*
 * Fills the page header and footer that derived reports share, then puts a logo in the header when
 * printing starts. Items are stored in the bands under fixed names, and derived reports find and
 * adjust them by those names. The logo comes from one replaceable source shared by the whole
 * process, while the flag that stops a second load belongs to the single report.
 */
#include "framework/TF_Relatorio_Default5.h"

#include "data/U_TALVO.h"
#include "ui/Language.h"

#include <cmath>

namespace {

// The static is created on first use with the default loader, and setLogoSource keeps it from ever
// being empty.
TF_Relatorio_Default5::LogoSource& logoSource()
{
    static TF_Relatorio_Default5::LogoSource source = [] { return CarregaLogotipo(); };
    return source;
}

// Converts at 96 pixels per inch and rounds to the nearest: 6.88 mm gives 26 and 12.96 mm gives
// 49.
int px(double millimetres)
{
    return int(std::lround(millimetres * 96.0 / 25.4));
}

ui::ReportItem text(const QString& name, const QString& caption, int left, int top, int width)
{
    ui::ReportItem item;
    item.name = name;
    item.text = caption;
    item.left = left;
    item.top = top;
    item.width = width;
    return item;
}

} // namespace

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject* parent) : ui::Report(parent)
{
    pageHeader.name = QStringLiteral("QRBand2");
    pageHeader.height = 56;
    ui::ReportItem image;
    image.name = QStringLiteral("QRImage1");
    image.kind = ui::ReportItem::Kind::Image;
    image.left = 4;
    image.top = 2;
    image.width = 145;
    image.height = 47;
    pageHeader.items.push_back(image);
    ui::ReportItem title = text(QStringLiteral("QRLabel1"), QStringLiteral("Título do Relatório"), 0, px(6.88), 560);
    title.font.setPointSize(14);
    title.height = 24;
    title.autoSize = false;
    title.rightToBand = true;
    title.alignment = Qt::AlignRight | Qt::AlignVCenter;
    pageHeader.items.push_back(title);
    ui::ReportItem headerLine;
    headerLine.name = QStringLiteral("QRShape2");
    headerLine.kind = ui::ReportItem::Kind::Line;
    headerLine.top = px(12.96);
    headerLine.height = 1;
    pageHeader.items.push_back(headerLine);

    pageFooter.name = QStringLiteral("QRBand4");
    pageFooter.height = px(8.73);
    // Copying the header line keeps its kind and its height of 1, so only name and position
    // change.
    ui::ReportItem footerLine = headerLine;
    footerLine.name = QStringLiteral("ShapeRodape");
    footerLine.top = px(1.06);
    pageFooter.items.push_back(footerLine);
    const int top = px(2.12);
    pageFooter.items.push_back(text(QStringLiteral("QRLabel4"), QStringLiteral(" TALVO - Sistemas Corporativos"), 0, top, 300));
    pageFooter.items.push_back(text(QStringLiteral("QRLabel5"), ui::languageText("Emissão:", "Emisión:", "Issued:"), px(102.66),
                                    top, 56));
    ui::ReportItem date = text(QStringLiteral("QRSysData1"), {}, px(118.00), top, 160);
    date.kind = ui::ReportItem::Kind::SysDateTime;
    pageFooter.items.push_back(date);
    pageFooter.items.push_back(text(QStringLiteral("QRLabel6"), ui::languageText("Página:", "Página:", "Page:"), px(165.10), top,
                                    50));
    // Left plus width equals kPortraitWidth, so the number ends at the right edge of a portrait
    // page.
    ui::ReportItem page = text(QStringLiteral("QRSysData2"), {}, kPortraitWidth - 40, top, 40);
    page.kind = ui::ReportItem::Kind::SysPageNumber;
    page.alignment = Qt::AlignRight | Qt::AlignVCenter;
    pageFooter.items.push_back(page);
}

TF_Relatorio_Default5::~TF_Relatorio_Default5() = default;

// The returned source lets a caller put the old one back later. An empty function selects the
// default loader. Reports that have already loaded their logo keep it.
TF_Relatorio_Default5::LogoSource TF_Relatorio_Default5::setLogoSource(LogoSource source)
{
    LogoSource previous = std::move(logoSource());
    logoSource() = source ? std::move(source) : [] { return CarregaLogotipo(); };
    return previous;
}

// The lookup result is dereferenced unchecked, so a derived report may disable this item but must
// not rename or remove it.
ui::ReportItem& TF_Relatorio_Default5::QRImage1()
{
    return *pageHeader.item(QStringLiteral("QRImage1"));
}

ui::ReportItem& TF_Relatorio_Default5::QRLabel1()
{
    return *pageHeader.item(QStringLiteral("QRLabel1"));
}

void TF_Relatorio_Default5::beforePrint()
{
    AtualizaLogotipo();
}

// Repeats the call made before printing. It costs nothing once the logo is loaded, and still loads
// it if the image was disabled then and has been enabled since.
void TF_Relatorio_Default5::beforePageHeader(int)
{
    AtualizaLogotipo();
}

void TF_Relatorio_Default5::AtualizaLogotipo()
{
    ui::ReportItem& image = QRImage1();
    if (!image.enabled || m_logoLoaded)
        return;
    // Set before loading, so a failed load is not repeated for this report.
    m_logoLoaded = true;
    try {
        std::optional<QImage> logo = logoSource()();
        // A source that returns no image is treated like one that throws: the box stays empty and
        // no retry follows.
        image.image = logo ? *logo : QImage();
    } catch (...) {
        image.image = QImage();  // the report prints without a logo
    }
}
