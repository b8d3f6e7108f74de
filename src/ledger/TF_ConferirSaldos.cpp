/*
 * Compares the ledger's balances with the stock table's and lists the materials that differ. The
 * constructor builds the window and prepares the query without opening it; Confere() must run
 * before the dialog is shown, because it binds the ledger's load, fills the grid and returns
 * whether there is a list. From the list, B_AtualizaEstoqueClick() picks the start day and
 * AtualizaEstoque() opens the recalculation dialog, which Confere() also offers when the stock
 * table has no balances. The load identifier, read from the ledger's query, ties both database
 * calls to the same data.
 */
#include "ledger/TF_ConferirSaldos.h"

#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_AtualizaEstoque.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"

#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The code compares this number with 2 for Spanish and 3 for English; any other value falls
// through to Portuguese.
int idioma()
{
    return ui::LangDispatcher::currentLanguage();
}

// The recalculation dialog starting on the days the check chose.
class AtualizaEstoqueDoPeriodo : public TF_AtualizaEstoque {
public:
    // The days are only stored here. Setting the boxes now would be lost, since the base class
    // writes today's date into them when the dialog is shown.
    AtualizaEstoqueDoPeriodo(const QDate& first, const QDate& last, QWidget* parent)
        : TF_AtualizaEstoque(parent), m_first(first), m_last(last) {}

protected:
    void FormShow() override
    {
        // The base goes first because it puts today's date in both boxes; the chosen days then
        // replace it. In the reverse order the dialog would open on today.
        TF_AtualizaEstoque::FormShow();
        AdrockDateTimeEdit1->setDate(m_first);
        AdrockDateTimeEdit2->setDate(m_last);
    }

private:
    QDate m_first;
    QDate m_last;
};

// One grid column: the query field it shows, its caption in the three languages and its width in
// pixels. The captions are read as UTF-8 and the field name as Latin-1.
struct Coluna {
    const char* field;
    const char* pt;
    const char* es;
    const char* en;
    int width;
};

// Short captions: the seven columns fit side by side on a 1024-pixel screen. Widths are the
// least each column gets; the header text and the rows widen them.
const Coluna kColunas[] = {
    {"CODIGO_PRODUTO", "Produto", "Producto", "Product", 70},
    {"DESCRICAO_MATERIAL", "Nome", "Nombre", "Name", 200},
    {"DIA", "Difere desde", "Difiere desde", "Differs from", 90},
    {"RAZAO_UN", "Unid. Conta Corrente", "Unid. Cuenta Corriente", "Ledger Units", 90},
    {"ESTOQUE_UN", "Unid. Estoque", "Unid. Stock", "Stock Units", 90},
    {"RAZAO_KG", "Qtde. Conta Corrente", "Cant. Cuenta Corriente", "Ledger Quantity", 90},
    {"ESTOQUE_KG", "Qtde. Estoque", "Cant. Stock", "Stock Quantity", 90},
};

}  // namespace

// The ledger pointer must not be null, as its database name is read here. It is kept without
// ownership, so the query has to live until Confere() has used it. The differences query is a
// child of the dialog and goes with it.
TF_ConferirSaldos::TF_ConferirSaldos(db::Query* ledger, const QDate& first, const QDate& last, QWidget* parent)
    : QDialog(parent), Q_Diferencas(new db::Query(this)), m_ledger(ledger), m_first(first), m_last(last)
{
    setObjectName(QStringLiteral("F_ConferirSaldos"));
    setWindowTitle(idioma() == 2 ? QStringLiteral("Verificar Saldos")
                   : idioma() == 3 ? QStringLiteral("Check Balances")
                                   : QStringLiteral("Conferir Saldos"));
    resize(900, 420);

    ToolBar1 = new framework::ToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    B_AtualizaEstoque = ToolBar1->addButton(QStringLiteral("B_AtualizaEstoque"),
                                            idioma() == 3 ? QStringLiteral("&Update Stock")
                                                          : QStringLiteral("A&tualiza Estoque"),
                                            150, framework::ToolPicture::Ok);
    B_Fechar = ToolBar1->addButton(QStringLiteral("B_Fechar"),
                                   idioma() == 3 ? QStringLiteral("&Close") : QStringLiteral("&Fechar"), 70,
                                   framework::ToolPicture::Exit);
    lblResumo = new QLabel(this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setTextFormat(Qt::PlainText);
    lblResumo->setFont(framework::screenFont(8, true));
    lblResumo->setContentsMargins(6, 4, 6, 4);

    Q_Diferencas->setObjectName(QStringLiteral("Q_Diferencas"));
    Q_Diferencas->setDatabaseName(ledger->databaseName());
    // Each row of the table function is one line of the list. The :carga parameter gets its value
    // in Confere(), so the query must not be opened before that. CODIGO_MATERIAL is selected
    // although kColunas gives it no column.
    Q_Diferencas->setSql({
        QStringLiteral("SELECT /*PRG 6238*/ CODIGO_MATERIAL, CODIGO_PRODUTO, DESCRICAO_MATERIAL, DIA, RAZAO_UN,"),
        QStringLiteral("       RAZAO_KG, ESTOQUE_UN, ESTOQUE_KG"),
        QStringLiteral("  FROM TABLE(talvo_pcp.pkg_consulta_estoque.confere_saldos(:carga))"),
    });

    cxGridDiferencas = new ui::GridView(this);
    cxGridDiferencas->setObjectName(QStringLiteral("cxGridDiferencas"));
    cxGridDiferencas->setQuery(Q_Diferencas);
    for (const Coluna& c : kColunas) {
        const int lang = idioma();
        ui::GridColumn* column = cxGridDiferencas->addColumn(
            QString::fromLatin1(c.field),
            QString::fromUtf8(lang == 2 ? c.es : lang == 3 ? c.en : c.pt), c.width);
        column->setHeaderAlignment(Qt::AlignCenter);
        // The same figure serves as starting width and as lower limit, so fitting the columns to
        // their content can widen them but not squeeze them below it.
        column->setMinWidth(c.width);
    }
    // Nothing here is summed.
    cxGridDiferencas->setFooterVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(lblResumo);
    layout->addWidget(cxGridDiferencas, 1);

    // The click goes through a lambda to the public method, which can therefore also be called
    // directly.
    ui::connect(B_AtualizaEstoque, &QAbstractButton::clicked, this, [this] { B_AtualizaEstoqueClick(); });
    ui::connect(B_Fechar, &QAbstractButton::clicked, this, [this] { reject(); });
}

TF_ConferirSaldos::~TF_ConferirSaldos() = default;

QString TF_ConferirSaldos::textoConfere()
{
    switch (idioma()) {
    case 2: return QStringLiteral("Los saldos del período coinciden con la tabla de saldos de stock.");
    case 3: return QStringLiteral("The period's balances agree with the stock balance table.");
    default: return QStringLiteral("Os saldos do período conferem com a tabela de saldos de estoque.");
    }
}

// Ends in a question because Confere() shows it with Yes and No; textoConfere() is a plain
// statement shown with Ok.
QString TF_ConferirSaldos::textoSemSaldos()
{
    switch (idioma()) {
    case 2:
        return QStringLiteral("La tabla de saldos de stock no tiene saldos para el período. "
                              "¿Desea recalcular el stock del período?");
    case 3:
        return QStringLiteral("The stock balance table has no balances for the period. "
                              "Recalculate the stock of the period?");
    default:
        return QStringLiteral("A tabela de saldos de estoque não tem saldos para o período. "
                              "Deseja recalcular o estoque do período?");
    }
}

bool TF_ConferirSaldos::Confere()
{
    // Read once and bound to both queries, so the test for balances and the list of differences
    // refer to the same load.
    const QString carga = m_ledger->readContext();
    {
        const ui::WaitCursor wait;
        db::Query count;
        count.setDatabaseName(m_ledger->databaseName());
        count.setSql({QStringLiteral("SELECT /*PRG 6238*/ talvo_pcp.pkg_consulta_estoque.saldos_estoque_periodo(:carga) "
                                     "FROM DUAL")});
        count.paramByName(QStringLiteral("carga")).setAsString(carga);
        count.open();
        // No row or a zero means there is nothing to compare with. The differences are then not
        // queried, and the recalculation of the whole period is offered instead.
        if (count.isEmpty() || count.field(0).asFloat() == 0) {
            // Closed first, so this query is not left open while the question and the
            // recalculation run.
            count.close();
            if (ui::messageDlg(textoSemSaldos(), ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No)
                == ui::Button::Yes)
                AtualizaEstoque(m_first, m_last);
            // False whatever the answer was: even after a recalculation there is no list to show,
            // and the check is not repeated here.
            return false;
        }
        // Closing before the parameter is set lets Confere() be called again on the same dialog
        // with a new load.
        Q_Diferencas->close();
        Q_Diferencas->paramByName(QStringLiteral("carga")).setAsString(carga);
        Q_Diferencas->open();
        // All rows are fetched here because recordCount() below supplies the number shown in the
        // summary.
        Q_Diferencas->fetchAll();
    }
    if (Q_Diferencas->isEmpty()) {
        ui::messageDlg(textoConfere(), ui::DialogKind::Information, ui::Button::Ok);
        return false;
    }
    const int count = Q_Diferencas->recordCount();
    // Portuguese has its own singular: 1 gives "1 material difere", 3 gives "3 materiais diferem".
    // The other two languages cover both cases with one wording.
    lblResumo->setText(idioma() == 3 ? QStringLiteral("%1 material(s) differ from the stock balance table").arg(count)
                       : idioma() == 2
                           ? QStringLiteral("%1 material(es) difieren de la tabla de saldos de stock").arg(count)
                           : (count == 1 ? QStringLiteral("1 material difere da tabela de saldos de estoque")
                                         : QStringLiteral("%1 materiais diferem da tabela de saldos de estoque")
                                               .arg(count)));
    for (const char* f : {"RAZAO_KG", "ESTOQUE_KG"})
        Q_Diferencas->fieldByName(QString::fromLatin1(f)).setDisplayFormat(QStringLiteral("##,###,##0.000"));
    // A row is focused from the start, so the update button has a day to begin from without a
    // click in the grid.
    cxGridDiferencas->setFocusedRow(0);
    // Comes after the rows and the number format, since both decide how wide the columns must be.
    ajustaTamanho();
    return true;
}

void TF_ConferirSaldos::ajustaTamanho()
{
    // Every caption and figure whole; as wide as that needs, within the window it was opened
    // from (or the screen), where a scroll bar takes the rest.
    cxGridDiferencas->fitColumnsToContent();
    int columns = 0;
    for (int i = 0; i < cxGridDiferencas->columnCount(); ++i)
        if (cxGridDiferencas->column(i)->isVisible())
            columns += cxGridDiferencas->column(i)->width();
    // Besides the columns, the width has to hold the grid's frame on both sides, the vertical
    // scroll bar and 4 spare pixels; otherwise the last column would be cut.
    const int wanted = columns + 2 * cxGridDiferencas->frameWidth() + cxGridDiferencas->verticalScrollBar()->sizeHint().width() + 4;
    // Without a screen, 1024 by 768 is assumed; an owner window, if there is one, replaces either
    // size. With an owner of 1000 by 700 and 1100 wanted, the width is held to 984 (1000 - 16),
    // while a wanted 500 is raised to 600. The height becomes 420, the smaller of 420 and 684.
    QSize room = screen() ? screen()->availableSize() : QSize(1024, 768);
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        room = owner->size();
    // Shown, it centres itself over that window.
    resize(std::clamp(wanted, std::min(600, room.width()), std::max(room.width() - 16, 200)),
           std::min(420, std::max(room.height() - 16, 200)));
}

void TF_ConferirSaldos::B_AtualizaEstoqueClick()
{
    // With no focused row the first one is used.
    const int row = cxGridDiferencas->focusedRow() < 0 ? 0 : cxGridDiferencas->focusedRow();
    if (!Q_Diferencas->isActive() || Q_Diferencas->isEmpty())
        return;
    const QDate first = cxGridDiferencas->value(row, QStringLiteral("DIA")).toDateTime().date();
    // If the check covered 1 to 31 March and the row first differs on the 12th, the recalculation
    // runs from the 12th to the 31st. A row without a valid day falls back to the start of the
    // period.
    AtualizaEstoque(first.isValid() ? first : m_first, m_last);
}

void TF_ConferirSaldos::AtualizaEstoque(const QDate& first, const QDate& last)
{
    // The same command, checks and messages as the ledger's "Atualiza Estoque".
    const std::unique_ptr<TF_AtualizaEstoque> dialog = std::make_unique<AtualizaEstoqueDoPeriodo>(first, last, this);
    // Blocks until the dialog is closed. Its result is not looked at, and the pointer deletes the
    // dialog on return although this window is its parent.
    dialog->exec();
}
