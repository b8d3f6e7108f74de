/*
 * Shows the recorded accounting inconsistencies in a grid, with the full description of the
 * focused row beneath it, and prints them as a report. One query feeds both the grid and the
 * report; the constructor attaches them, opens the query and then lets FormCreate read the company
 * and period for the report's heading. A change of focused row or the closing of the query
 * refreshes the description, and the tooltip takes its text from the same lookup. Printing first
 * fetches the remaining rows, then goes to the device of a chooser if one is set, else to the
 * default printer or a PDF.
 */
#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"

#include "data/U_TALVO.h"
#include "db/Format.h"
#include "db/Query.h"
#include "errors/ErrorStatements.h"
#include "framework/ToolBand.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/ProgressWindow.h"
#include "ui/Report.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

namespace {

// A function-local static, built on first use and shared by all instances of the screen. While it
// is empty, B_ImprimeClick takes the printer or PDF path.
TF_ProcessarContabilizacaoInconsistencia::OutputChooser& outputChooser()
{
    static TF_ProcessarContabilizacaoInconsistencia::OutputChooser chooser;
    return chooser;
}

// The report's own before-print event, handed to the screen.
class InconsistencyReport : public ui::Report {
public:
    // Takes the handler as a function, so the report can call back into the screen without knowing
    // its type.
    InconsistencyReport(QObject* parent, std::function<void()> onBeforePrint)
        : ui::Report(parent), m_onBeforePrint(std::move(onBeforePrint))
    {
    }

protected:
    void beforePrint() override { m_onBeforePrint(); }

private:
    std::function<void()> m_onBeforePrint;
};

using ui::Report;

// Positions are in millimetres, the size in font points. The height allows 0.5 mm per point, so 9
// points get 4.5 mm against a nominal 3.2 mm, which leaves room for accents and descenders. No
// width is set: a caller that needs a fixed box or right alignment sets the width and turns
// autoSize off.
ui::ReportItem text(const QString& name, const QString& caption, double left, double top, int points,
                    QFont::Style style = QFont::StyleNormal)
{
    ui::ReportItem item;
    item.name = name;
    item.kind = ui::ReportItem::Kind::Text;
    item.text = caption;
    item.left = Report::mm(left);
    item.top = Report::mm(top);
    item.height = Report::mm(points * 0.5);
    item.font = QFont(QStringLiteral("Arial"), points);
    item.font.setStyle(style);
    item.alignment = Qt::AlignLeft | Qt::AlignTop;
    return item;
}

// Sets the vertical position alone; left and width keep the defaults of ReportItem.
ui::ReportItem line(const QString& name, double top)
{
    ui::ReportItem item;
    item.name = name;
    item.kind = ui::ReportItem::Kind::Line;
    item.top = Report::mm(top);
    return item;
}

// The name serves twice, as the item's name and as the query column it prints, so it must match a
// column of the inconsistencies statement. autoSize is off to keep the given width, without which
// right alignment would have no fixed edge.
ui::ReportItem field(const char* name, double left, double width, Qt::Alignment horizontal)
{
    ui::ReportItem item;
    item.name = QString::fromLatin1(name);
    item.kind = ui::ReportItem::Kind::Field;
    item.field = item.name;
    item.left = Report::mm(left);
    item.width = Report::mm(width);
    item.height = Report::mm(3.704);
    item.font = QFont(QStringLiteral("Arial"), 8);
    item.alignment = horizontal | Qt::AlignTop;
    item.autoSize = false;
    return item;
}

void buildLayout(Report& r)
{
    r.setOrientation(Report::Orientation::Portrait);
    r.setMargins(QMarginsF(6.35, 6.35, 6.35, 19.05));

    r.pageHeader.name = QStringLiteral("ppHeaderBand1");
    r.pageHeader.height = Report::mm(38.1);
    ui::ReportItem title
        = text(QStringLiteral("ppLabel1"),
               ui::languageText("Relação Inconsistências Contabilização", "Relación Inconsistencias Contabilización",
                                "Accounting Inconsistencies List"),
               99.748, 11.377, 14);
    title.font.setBold(true);
    // A fixed box with right alignment makes the title end at 99.748 + 97.102 = 196.85 mm, however
    // long it is in the chosen language.
    title.width = Report::mm(97.102);
    title.autoSize = false;
    title.alignment = Qt::AlignRight | Qt::AlignTop;
    r.pageHeader.items.push_back(title);
    r.pageHeader.items.push_back(line(QStringLiteral("ppLine1"), 18.256));
    r.pageHeader.items.push_back(text(QStringLiteral("ppLabel2"), ui::languageText("Empresa:", "Empresa:", "Company:"),
                                      0.794, 20.638, 9, QFont::StyleItalic));
    // The text stays empty here. RelatorioBeforePrint finds this item and pplbPeriodo by name and
    // fills them in, so a renamed item must be renamed there too.
    ui::ReportItem empresa = text(QStringLiteral("pplbEmpresa"), QString(), 15.610, 20.638, 9, QFont::StyleItalic);
    empresa.width = Report::mm(113.242);
    empresa.autoSize = false;
    r.pageHeader.items.push_back(empresa);
    r.pageHeader.items.push_back(text(QStringLiteral("ppLabel3"), ui::languageText("Período:", "Período:", "Period:"),
                                      2.117, 25.400, 9, QFont::StyleItalic));
    ui::ReportItem periodo = text(QStringLiteral("pplbPeriodo"), QString(), 15.610, 25.400, 9, QFont::StyleItalic);
    periodo.width = Report::mm(67.733);
    periodo.autoSize = false;
    r.pageHeader.items.push_back(periodo);
    r.pageHeader.items.push_back(line(QStringLiteral("ppLine2"), 32.808));
    r.pageHeader.items.push_back(line(QStringLiteral("ppLine3"), 37.306));
    struct Heading {
        const char* caption;
        const char* spanish;
        const char* english;
        double left;
    };
    static const Heading headings[] = {
        {"Empresa", "Empresa", "Company", 0.794},
        {"Data", "Fecha", "Date", 13.229},
        {"Chave", "Clave", "Key", 40.217},
        {"Espécie", "Especie", "Kind", 49.477},
        {"Documento", "Documento", "Document", 86.519},
        {"Descrição", "Descripción", "Description", 107.950},
    };
    // Continues after ppLabel1 to ppLabel3: the six headings become ppLabel4 to ppLabel9, and the
    // footer goes on with ppLabel10. Another heading would collide with that name.
    int n = 4;
    for (const Heading& h : headings)
        r.pageHeader.items.push_back(text(QStringLiteral("ppLabel%1").arg(n++),
                                          ui::languageText(h.caption, h.spanish, h.english), h.left, 33.338, 8));

    r.detail.name = QStringLiteral("ppDetailBand1");
    r.detail.height = Report::mm(3.704);
    r.detail.items.push_back(field("CODIGO_EMPRESA", 0.529, 11.113, Qt::AlignRight));
    r.detail.items.push_back(field("DATA", 13.229, 16.933, Qt::AlignLeft));
    // The right-aligned key ends at 30.956 + 17.463 = 48.419 mm, just before the next column at
    // 49.213 mm. Its heading starts at 40.217 mm, so that it stands over the end of the box where
    // the values are.
    r.detail.items.push_back(field("CHAVE", 30.956, 17.463, Qt::AlignRight));
    r.detail.items.push_back(field("ESPECIE", 49.213, 35.983, Qt::AlignLeft));
    r.detail.items.push_back(field("DOCUMENTO", 86.519, 20.638, Qt::AlignLeft));
    // Prints the full description, whereas the grid's DESCRICAO column holds its first 250
    // characters. Wrapping keeps long texts within the 85.461 mm.
    ui::ReportItem descricao = field("DESCRICAO_ERRO", 107.950, 85.461, Qt::AlignLeft);
    descricao.wordWrap = true;
    r.detail.items.push_back(descricao);

    r.pageFooter.name = QStringLiteral("ppFooterBand1");
    r.pageFooter.height = Report::mm(5.027);
    r.pageFooter.items.push_back(line(QStringLiteral("ppLine4"), 0));
    r.pageFooter.items.push_back(text(QStringLiteral("ppLabel10"), QStringLiteral("Talvo - Sistemas Corporativos - RB"),
                                      0, 0.5, 9));
    r.pageFooter.items.push_back(text(QStringLiteral("ppLabel11"), QStringLiteral("Emissão:"), 138.377, 0.5, 9));
    ui::ReportItem date = text(QStringLiteral("ppSystemVariable1"), QString(), 153.723, 0.5, 9);
    date.kind = ui::ReportItem::Kind::SysDateTime;
    date.format = QStringLiteral("dd/MM/yyyy");  // the date alone: the time would run into "Pag.:"
    date.width = Report::mm(22);
    date.autoSize = false;
    r.pageFooter.items.push_back(date);
    r.pageFooter.items.push_back(text(QStringLiteral("ppLabel12"), QStringLiteral("Pag.:"), 178.859, 0.5, 9));
    // Starts at the same left position as the "Pag.:" label and relies on right alignment to keep
    // the number apart from it.
    ui::ReportItem page = text(QStringLiteral("ppSystemVariable2"), QString(), 178.859, 0.5, 9);
    page.kind = ui::ReportItem::Kind::SysPageNumber;
    page.width = r.bandWidth() - page.left;  // right-aligned: the number ends at the band's right edge
    page.autoSize = false;
    page.alignment = Qt::AlignRight | Qt::AlignTop;
    r.pageFooter.items.push_back(page);
}

} // namespace

// The grid, the report and the signal handlers are attached before the query is opened. An
// exception from open() or FormCreate() leaves the constructor; TF_Erro::showInconsistencies
// creates the screen inside its try block, so its reset still runs then.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent),
      ToolButton1(ToolBar1->addSeparator(QStringLiteral("ToolButton1"), 8, true)),
      B_Imprime(ToolBar1->addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), 65,
                                    framework::ToolPicture::Print)),
      Q_Inconsistencia(new db::Query(this)),
      cxGrid1(new ui::GridView(clientArea())),
      Relatorio(new InconsistencyReport(this, [this] { RelatorioBeforePrint(); }))
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);

    siLang_F_Single_Form5->bind(this, "windowTitle", QStringLiteral("Inconsistências Contábeis"),
                                QStringLiteral("Inconsistencias Contables"),
                                QStringLiteral("Accounting Inconsistencies"));
    siLang_F_Single_Form5->bind(B_Imprime, "text", QStringLiteral("&Imprime"), QStringLiteral("&Imprime"),
                                QStringLiteral("&Print"));
    siLang_F_Single_Form5->bind(B_Imprime, "hint", QStringLiteral("Imprimir o relatório"),
                                QStringLiteral("Imprimir el informe"), QStringLiteral("Print the report"));
    Relatorio->setPdfFileName(QStringLiteral("Relacao_Inconsistencias_Contabilizacao.pdf"));
    ui::connect(B_Imprime, &QAbstractButton::clicked, this, [this] { B_ImprimeClick(); });

    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia->setSql(errors::inconsistenciesSql());

    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cxGrid1, 1);
    memDescricao = new QPlainTextEdit(clientArea());
    memDescricao->setObjectName(QStringLiteral("memDescricao"));
    memDescricao->setReadOnly(true);
    memDescricao->setFixedHeight(72);
    memDescricao->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memDescricao->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(memDescricao);
    struct GridColumnLayout {
        const char* caption;
        const char* spanish;
        const char* english;
        const char* field;
        int width;
    };
    // DESCRICAO must stay last: its width of 0 counts on the header stretching the last section.
    // The field names refer to columns of the inconsistencies statement.
    static const GridColumnLayout columns[] = {
        {"Empresa", "Empresa", "Company", "CODIGO_EMPRESA", 76},
        {"Data", "Fecha", "Date", "DATA", 74},
        {"Chave", "Clave", "Key", "CHAVE", 69},
        {"Espécie", "Especie", "Kind", "ESPECIE", 126},
        {"Documento", "Documento", "Document", "DOCUMENTO", 146},
        {"Descrição", "Descripción", "Description", "DESCRICAO", 0},
    };
    for (const GridColumnLayout& c : columns) {
        // Captions contain accented letters and are read as UTF-8; the field names are plain
        // ASCII, for which Latin-1 is enough.
        ui::GridColumn* column = cxGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption),
                                                    c.width);
        // Joins a fixed prefix and the field name, for example cxGrid1DBTableView1DATA, which
        // gives each column a distinct object name.
        column->setObjectName(QStringLiteral("cxGrid1DBTableView1") + QString::fromLatin1(c.field));
        column->setHeaderAlignment(Qt::AlignCenter);
        siLang_F_Single_Form5->bind(column, "caption", QString::fromUtf8(c.caption), QString::fromUtf8(c.spanish),
                                    QString::fromUtf8(c.english));
    }
    // The description takes the rest of the width.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->addFooterItem(0, ui::SummaryKind::Count, QString(), QStringLiteral("Total:,0"));
    cxGrid1->setQuery(Q_Inconsistencia);

    Relatorio->setObjectName(QStringLiteral("Relatorio"));
    buildLayout(*Relatorio);
    Relatorio->setDataSet(Q_Inconsistencia);

    // Qt delivers tooltip events over the cells to the viewport rather than to the grid, so the
    // filter has to sit there.
    cxGrid1->viewport()->installEventFilter(this);
    ui::connect(cxGrid1, &ui::GridView::focusedRowChanged, this, [this] { mostraDescricao(); });
    // Without this, the memo could go on showing the description of a row that the closed query no
    // longer holds, for instance while TF_Erro closes and reopens it.
    ui::connect(Q_Inconsistencia, &db::Query::closed, this, [this] { mostraDescricao(); });

    Q_Inconsistencia->open();
    // Fills the memo for the first time even if opening the query reported no change of the
    // focused row.
    mostraDescricao();
    FormCreate();
}

// viewRow is a row position in the grid as displayed. Anything outside the range gives an empty
// text, which covers an empty grid and the -1 that indexAt() yields away from the rows.
// DESCRICAO_ERRO is not among the grid's columns, so it is asked for by field name.
QString TF_ProcessarContabilizacaoInconsistencia::descricaoCompleta(int viewRow) const
{
    if (viewRow < 0 || viewRow >= cxGrid1->rowCount())
        return {};
    return cxGrid1->displayText(viewRow, QStringLiteral("DESCRICAO_ERRO"));
}

void TF_ProcessarContabilizacaoInconsistencia::mostraDescricao()
{
    // With no focused row (a negative index) the first row stands in. In an empty grid row 0 is
    // out of range as well, so the memo is cleared.
    const int row = cxGrid1->focusedRow() < 0 ? 0 : cxGrid1->focusedRow();
    memDescricao->setPlainText(descricaoCompleta(row));
}

bool TF_ProcessarContabilizacaoInconsistencia::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGrid1->viewport() && event->type() == QEvent::ToolTip) {
        return ui::guard(this, false, [&] {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString text = descricaoCompleta(cxGrid1->indexAt(help->pos()).row());
            // An empty text also takes away a tooltip left over from another row. Otherwise the
            // conversion to rich text escapes characters such as < and lets Qt wrap a long
            // description instead of showing it as one wide line.
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                                   cxGrid1->viewport());
            // Marks the event as handled, so the viewport does not go on to its own tooltip.
            return true;
        });
    }
    return TF_Single_Form5::eventFilter(watched, event);
}

// Qt deletes the child widgets and objects after this body, when the members of this class are
// already gone. A signal or event from them at that point would reach mostraDescricao() or
// eventFilter() on a half-destroyed screen, so connections and filter are removed first.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The query and the grid outlive this part of the screen while the children go.
    QObject::disconnect(Q_Inconsistencia, nullptr, this, nullptr);
    QObject::disconnect(cxGrid1, nullptr, this, nullptr);
    cxGrid1->viewport()->removeEventFilter(this);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    // Read once when the screen is built and kept, so a report printed later still carries the
    // company and period of that moment.
    sEmpresaContabil = BuscaNomeEmpresa(EmpresaAtual().toDouble());
    // Two separate readings of the server clock, as the report has always shown them.
    const QString inicio = db::dateToText(DataHoraServidor().date());
    const QString fim = db::dateToText(DataHoraServidor().date());
    // Both ends are normally the same day; they differ when midnight passes between the two
    // readings.
    sPeriodoContabil = inicio + QStringLiteral(" a ") + fim;
}

// Returns the chooser that was set before, so a caller can put it back afterwards. The setting
// applies to all instances of the screen, and passing an empty function brings back the printer
// path.
TF_ProcessarContabilizacaoInconsistencia::OutputChooser
TF_ProcessarContabilizacaoInconsistencia::setOutputChooser(OutputChooser chooser)
{
    OutputChooser previous = std::move(outputChooser());
    outputChooser() = std::move(chooser);
    return previous;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // Every row is read before the first page, so printing never waits on the database.
    if (!ui::fetchAllRows(*Q_Inconsistencia, this, windowTitle()))
        return;
    // A chooser replaces the printer path entirely: if it returns no device, nothing is printed
    // and there is no fallback to the default printer.
    if (outputChooser()) {
        std::unique_ptr<QPagedPaintDevice> device = outputChooser()();
        if (device)
            Relatorio->print(device.get());
        return;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // No printer installed: the report is saved where the user chooses, as PDF.
        Relatorio->exportPdf(this);
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    ui::ProgressWindow window(windowTitle(), this);
    // A negative result means the run did not complete, so the print job is aborted rather than
    // finished with part of the pages.
    if (Relatorio->print(&printer, &window) < 0)
        printer.abort();
}

// Reached through InconsistencyReport's before-print event, so the heading is filled in anew for
// each run. The items are used without a null test, hence both names must exist in the page header
// that buildLayout makes.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio->pageHeader.item(QStringLiteral("pplbEmpresa"))->text = sEmpresaContabil;
    Relatorio->pageHeader.item(QStringLiteral("pplbPeriodo"))->text = sPeriodoContabil;
}
