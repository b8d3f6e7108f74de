/*
 * Dialog that takes a new unit value and a note for the ledger entries of a product. The caller
 * supplies the ledger's rows through setDataSet() and their period through setPeriodo(); both end
 * in showRecord(), which copies the current row into the read-only fields. Each time the program
 * shows the window, PreparaCampos() clears the two inputs and looks up the warehouse name.
 * SpeedButton2Click() asks for consent, and a second time for a zero value, before handing over to
 * TFilter5; getValorUnitario() and getHistorio() deliver what was typed.
 */
#include "ledger/TF_ContaCorrenteProdutoAjutarValorCusto.h"

#include "controls/TNumEdit.h"
#include "data/U_TALVO.h"
#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ledger/MaskedDateEdit.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

namespace {

// Compared with QString::size(), which counts UTF-16 units: a character outside the basic plane,
// such as an emoji, uses up two.
constexpr int kHistoricoMax = 500;

QLabel* boldNavy(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Filled from the database: shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(framework::screenFont(8, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, framework::navyColor());
    label->setPalette(pal);
    return label;
}

// Read-only stops typing, not setText(), so showRecord() can still fill the field. The parent owns
// the widget.
QLineEdit* shownField(QWidget* parent, const QString& name, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    // Bound fields only show the row.
    edit->setReadOnly(true);
    return edit;
}

// Base is the background colour of text fields. Taking the button colour from the widget's own
// palette makes a field that cannot be edited look like part of the form, whatever the colour
// scheme.
void paintButtonFace(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    w->setPalette(pal);
}

}  // namespace

TF_ContaCorrenteProdutoAjutarValorCusto::TF_ContaCorrenteProdutoAjutarValorCusto(QWidget* parent) : TFilter5(parent)
{
    setObjectName(QStringLiteral("F_ContaCorrenteProdutoAjutarValorCusto"));

    QWidget* area = clientArea();
    // The Portuguese caption given here is the starting text; the language binding further down
    // supplies the captions for all three languages.
    auto label = [area](const QString& name, const QString& caption) {
        auto* l = new QLabel(caption, area);
        l->setObjectName(name);
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Produto"));
    edtProduto = shownField(area, QStringLiteral("edtProduto"), 64);
    txtProduto = boldNavy(area, QStringLiteral("txtProduto"));
    txtProduto->setFixedWidth(331);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Almoxarifado"));
    edtAlmoxarifado = shownField(area, QStringLiteral("edtAlmoxarifado"), 91);
    lblDescAlmoxarifado = boldNavy(area, QStringLiteral("lblDescAlmoxarifado"));
    lblDescAlmoxarifado->setFixedWidth(302);
    // Stands until the first show, when PreparaCampos() replaces it with the warehouse name or
    // with nothing.
    lblDescAlmoxarifado->setText(QStringLiteral("< Nenhum >"));
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Data"));
    edtDataInicial = new MaskedDateEdit(area);
    edtDataInicial->setObjectName(QStringLiteral("edtDataInicial"));
    edtDataInicial->setFixedWidth(118);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("à"));
    edtDataFinal = new MaskedDateEdit(area);
    edtDataFinal->setObjectName(QStringLiteral("edtDataFinal"));
    edtDataFinal->setFixedWidth(118);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("Tipo Movimentação"));
    edtTipoMovimentacao = shownField(area, QStringLiteral("edtTipoMovimentacao"), 260);
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("Op."));
    edtOperacao = shownField(area, QStringLiteral("edtOperacao"), 91);
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("Espécie"));
    edtEspecie = shownField(area, QStringLiteral("edtEspecie"), 91);
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("Valor Unitário"));
    edtValorUnitario = new TNumEdit(area);
    edtValorUnitario->setObjectName(QStringLiteral("edtValorUnitario"));
    edtValorUnitario->setFixedWidth(92);
    edtValorUnitario->setDecimals(2);
    edtValorUnitario->setShowSeparator(true);
    edtValorUnitario->setAlignment(Qt::AlignRight);
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("Documento"));
    edtDocumento = shownField(area, QStringLiteral("edtDocumento"), 91);
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("Histórico"));
    edtHistorico = new QPlainTextEdit(area);
    edtHistorico->setObjectName(QStringLiteral("edtHistorico"));
    edtHistorico->setFixedSize(398, 63);
    // Tab leaves the note instead of putting a tab character into it.
    edtHistorico->setTabChangesFocus(true);
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Usuário"));
    txtUsuario = boldNavy(area, QStringLiteral("txtUsuario"));
    txtUsuario->setFixedWidth(287);

    // Each entry names the widget, the property to set and its Portuguese, Spanish and English
    // texts. It comes after the widgets are created because it needs their pointers.
    siLang_F_Filter5->bind({
        {this, "windowTitle", "Conta Corrente Produto Ajuste do Valor Unitário",
         "Cuenta Corriente Producto Ajuste del Valor Unitario", "Product Ledger Unit Value Adjustment"},
        {SpeedButton2, "text", "&Processar", "&Procesar", "&Process"},
        {Label1, "text", "Produto", "Producto", "Product"},
        {Label2, "text", "Almoxarifado", "Almacén", "Warehouse"},
        {Label3, "text", "Data", "Fecha", "Date"},
        {Label4, "text", "à", "a", "to"},
        {Label5, "text", "Tipo Movimentação", "Tipo Movimiento", "Movement Type"},
        {Label6, "text", "Op.", "Op.", "Op."},
        {Label7, "text", "Espécie", "Especie", "Kind"},
        {Label8, "text", "Valor Unitário", "Valor Unitario", "Unit Value"},
        {Label9, "text", "Documento", "Documento", "Document"},
        {Label10, "text", "Histórico", "Histórico", "History"},
        {Label11, "text", "Usuário", "Usuario", "User"},
    });

    // The note holds at most 500 characters.
    connect(edtHistorico, &QPlainTextEdit::textChanged, this, [this] {
        // The limit is applied after the change, so it covers pasted text as well as typing: of
        // 503 characters the first 500 stay and the last 3 are dropped, wherever the insertion was
        // made.
        const QString text = edtHistorico->toPlainText();
        if (text.size() <= kHistoricoMax)
            return;
        // Setting the text would emit textChanged and enter this handler again; the blocker holds
        // the signal back until the handler returns.
        QSignalBlocker block(edtHistorico);
        edtHistorico->setPlainText(text.left(kHistoricoMax));
        // setPlainText() puts the cursor at the start, so it is moved to the end, where typing can
        // go on.
        edtHistorico->moveCursor(QTextCursor::End);
    });

    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    // Puts the caption in the first column and the widgets side by side in the second. The stretch
    // at the end of the line keeps them to the left at their own widths.
    auto row = [grid](int r, QLabel* caption, std::initializer_list<QWidget*> widgets) {
        grid->addWidget(caption, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        for (QWidget* w : widgets)
            line->addWidget(w);
        line->addStretch(1);
        grid->addLayout(line, r, 1);
    };
    row(0, Label1, {edtProduto, txtProduto});
    row(1, Label2, {edtAlmoxarifado, lblDescAlmoxarifado});
    row(2, Label3, {edtDataInicial, Label4, edtDataFinal});
    row(3, Label5, {edtTipoMovimentacao});
    row(4, Label6, {edtOperacao});
    row(5, Label7, {edtEspecie});
    row(6, Label8, {edtValorUnitario});
    row(7, Label9, {edtDocumento});
    row(8, Label10, {edtHistorico});
    row(9, Label11, {txtUsuario});
    // Row 10 holds no widget; it takes the spare height so that the ten rows above stay together.
    grid->setRowStretch(10, 1);

    // Each call places its second widget directly after its first, so the calls form a chain and
    // have to stay in this order. The read-only fields are part of it, which lets the user reach
    // and copy their text by keyboard.
    setTabOrder(edtProduto, edtAlmoxarifado);
    setTabOrder(edtAlmoxarifado, edtDataInicial);
    setTabOrder(edtDataInicial, edtDataFinal);
    setTabOrder(edtDataFinal, edtTipoMovimentacao);
    setTabOrder(edtTipoMovimentacao, edtOperacao);
    setTabOrder(edtOperacao, edtEspecie);
    setTabOrder(edtEspecie, edtValorUnitario);
    setTabOrder(edtValorUnitario, edtDocumento);
    setTabOrder(edtDocumento, edtHistorico);

    // The client area is the whole window, toolbar band included.
    resize(641, 396);
}

TF_ContaCorrenteProdutoAjutarValorCusto::~TF_ContaCorrenteProdutoAjutarValorCusto() = default;

// Accepts null, which detaches the dialog and empties the fields. The data set is not owned.
void TF_ContaCorrenteProdutoAjutarValorCusto::setDataSet(db::Query* dataSet)
{
    // Drops only the connections between the old data set and this dialog. Without it the old one
    // would go on refreshing the fields, and setting the same one twice would refresh them twice
    // for each change.
    if (dsDetalhe)
        QObject::disconnect(dsDetalhe, nullptr, this, nullptr);
    dsDetalhe = dataSet;
    if (dsDetalhe) {
        ui::connect(dsDetalhe.data(), &db::Query::currentChanged, this, [this] { showRecord(); });
        ui::connect(dsDetalhe.data(), &db::Query::closed, this, [this] { showRecord(); });
    }
    // The signals report later changes only, so the row that is already current is shown here.
    showRecord();
}

// Gives an empty string when there is no data set, when it is closed or has no rows, or when it
// lacks the field. The tests run in that order, so the data set is not touched before it is known
// to exist, and callers need no checks of their own.
QString TF_ContaCorrenteProdutoAjutarValorCusto::fieldText(const char* name) const
{
    const QString field = QString::fromLatin1(name);
    if (!dsDetalhe || !dsDetalhe->isActive() || dsDetalhe->isEmpty() || !dsDetalhe->hasField(field))
        return QString();
    return dsDetalhe->fieldByName(field).asString();
}

// Touches only what comes from the row and the period. The unit value and the note are left alone,
// so a change of the current row does not wipe what the user has typed.
void TF_ContaCorrenteProdutoAjutarValorCusto::showRecord()
{
    edtProduto->setText(fieldText("CODIGO_PRODUTO"));
    txtProduto->setText(fieldText("DESCRICAO_PRODUTO"));
    edtAlmoxarifado->setText(fieldText("CODIGO_ALMOXARIFADO"));
    edtTipoMovimentacao->setText(fieldText("DESCRICAO_TIPO_MOVIMENTACAO"));
    edtOperacao->setText(fieldText("OPERACAO"));
    edtEspecie->setText(fieldText("ESPECIE"));
    edtDocumento->setText(fieldText("DOCUMENTO"));
    txtUsuario->setText(fieldText("USUARIO"));
    // The ledger row carries no period of its own: the boxes show the period it was loaded for.
    auto showDate = [this](MaskedDateEdit* edit, const char* name, const QDate& loaded) {
        const QString field = QString::fromLatin1(name);
        // Three cases: a row that has the named field shows that field's date, a row without it
        // shows the loaded period, and without a row the box gets an invalid date.
        const bool row = dsDetalhe && dsDetalhe->isActive() && !dsDetalhe->isEmpty();
        if (row && dsDetalhe->hasField(field))
            edit->setDate(dsDetalhe->fieldByName(field).asDateTime().date());
        else
            edit->setDate(row ? loaded : QDate());
    };
    showDate(edtDataInicial, "P_DATA_INICIAL", m_first);
    showDate(edtDataFinal, "P_DATA_FINAL", m_last);
}

// May be called before or after setDataSet(): the days are stored and the fields refreshed each
// time, so the order of the two calls does not change the result.
void TF_ContaCorrenteProdutoAjutarValorCusto::setPeriodo(const QDate& first, const QDate& last)
{
    m_first = first;
    m_last = last;
    showRecord();
}

double TF_ContaCorrenteProdutoAjutarValorCusto::getValorUnitario() const
{
    // An emptied box counts as zero, so SpeedButton2Click() treats it like a typed zero and asks
    // the second question.
    if (edtValorUnitario->text().isEmpty())
        return 0;
    return static_cast<double>(edtValorUnitario->Value());
}

QString TF_ContaCorrenteProdutoAjutarValorCusto::getHistorio() const
{
    // Blanks and control characters at either end go, as the ERP's trim does.
    const QString text = edtHistorico->toPlainText();
    // For two blanks, "ajuste", a blank and a line break (10 characters), first stops at 2 and
    // last at 8, giving the 6 characters of "ajuste". Blanks and line breaks inside the note stay.
    // QString::trimmed() would differ: it also removes a no-break space, which is above 0x20, and
    // keeps control characters that are not white space.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    // The lower bound is first, not 0: in a note made of blanks only, both ends meet and the
    // result is empty.
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

void TF_ContaCorrenteProdutoAjutarValorCusto::showEvent(QShowEvent* event)
{
    TFilter5::showEvent(event);
    // A show event sent by the window system, such as a restore after minimising, must not run
    // FormShow(), because that would clear the value and the note being typed.
    if (!event->spontaneous())
        ui::guard(this, [this] { FormShow(); });
}

void TF_ContaCorrenteProdutoAjutarValorCusto::FormShow()
{
    PreparaCampos();
}

// Brings the form back to its starting state on each show, so a dialog that is kept and opened
// again does not offer the previous value and note.
void TF_ContaCorrenteProdutoAjutarValorCusto::PreparaCampos()
{
    // The two date boxes become read-only here, not at creation. They are cast because all
    // elements of the braced list must have the same pointer type.
    for (QLineEdit* edit : {edtProduto, edtAlmoxarifado, edtTipoMovimentacao, edtOperacao, edtEspecie, edtDocumento,
                            static_cast<QLineEdit*>(edtDataInicial), static_cast<QLineEdit*>(edtDataFinal)}) {
        edit->setReadOnly(true);
        paintButtonFace(edit);
    }
    edtValorUnitario->setValue(0);
    edtHistorico->clear();
    showRecord();

    QString name;
    if (dsDetalhe && dsDetalhe->isActive() && !dsDetalhe->isEmpty()) {
        // Looks up the warehouse's NOME by the code in the current row. This runs only with a row
        // present, since fieldByName() is called here without the checks that fieldText() makes.
        const QVariant found =
            BuscaCampo(QStringLiteral("TALVO_MAT.ALMOXARIFADO"), QStringLiteral("NOME"),
                       QStringLiteral("CODIGO_ALMOXARIFADO"), QString(),
                       dsDetalhe->fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).value());
        // A lookup that finds nothing leaves the name empty, and the label is then cleared rather
        // than keeping the name from an earlier show.
        if (found.isValid() && !found.isNull())
            name = found.toString();
    }
    lblDescAlmoxarifado->setText(name);

    // Starts the user on the unit value; the focus is requested only when the box can take it.
    if (edtValorUnitario->isEnabled() && edtValorUnitario->isVisible())
        edtValorUnitario->setFocus();
}

// Builds the second question of SpeedButton2Click(), which calls it with at least one entry. The
// singular has a sentence of its own, as verb and noun change with the number in all three
// languages.
QString TF_ContaCorrenteProdutoAjutarValorCusto::perguntaValorZero(int entries) const
{
    const QString product = fieldText("CODIGO_PRODUTO") + QStringLiteral(" - ") + fieldText("DESCRICAO_PRODUTO");
    if (entries == 1)
        return ui::languageText("O valor unitário informado é zero: 1 movimentação de entrada do produto %1 ficará "
                                "com valor unitário 0,00. Deseja mesmo zerar o custo?",
                                "El valor unitario informado es cero: 1 movimiento de entrada del producto %1 quedará "
                                "con valor unitario 0,00. ¿Desea realmente poner el costo en cero?",
                                "The unit value entered is zero: 1 entry movement of product %1 will get the unit "
                                "value 0.00. Do you really want to set its cost to zero?")
            .arg(product);
    // The number is filled in first and the product last. A product name that contains something
    // like %1 is therefore not taken for a placeholder, as it would be if it went in before the
    // number.
    return ui::languageText("O valor unitário informado é zero: %1 movimentações de entrada do produto %2 ficarão "
                            "com valor unitário 0,00. Deseja mesmo zerar o custo?",
                            "El valor unitario informado es cero: %1 movimientos de entrada del producto %2 quedarán "
                            "con valor unitario 0,00. ¿Desea realmente poner el costo en cero?",
                            "The unit value entered is zero: %1 entry movements of product %2 will get the unit "
                            "value 0.00. Do you really want to set their cost to zero?")
        .arg(entries)
        .arg(product);
}

// Each refusal returns before the base class is called, so nothing is processed until the
// questions that apply have been answered with Yes.
void TF_ContaCorrenteProdutoAjutarValorCusto::SpeedButton2Click()
{
    const QString text
        = ui::languageText(
              "Deseja ajustar o valor unitário de todos registros exibidos na grade para o produto ",
              "¿Desea ajustar el valor unitario de todos los registros mostrados en la grilla para el producto ",
              "Do you want to adjust the unit value of every record shown in the grid for product ")
        + fieldText("CODIGO_PRODUTO") + QStringLiteral(" - ") + fieldText("DESCRICAO_PRODUTO") + QStringLiteral(" ?");
    // Enter on the question must not change costs: "Não" is the default.
    if (ui::messageDlg(text, ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No, ui::Button::No)
        != ui::Button::Yes)
        return;
    // The box starts at zero: a zero cost is asked once more, with what it would touch.
    if (getValorUnitario() == 0 && contaEntradas) {
        // contaEntradas is supplied from outside and may be unset, in which case a zero value gets
        // no second question. When set, it is called only after the first Yes and only for a zero
        // value.
        const int entries = contaEntradas();
        // A negative count stops the command without a message from here.
        if (entries < 0)
            return;
        // With no entries to change there is nothing to warn about, so a count of 0 goes straight
        // on. With 12 the question names 12 entries, and as before "No" is the default button.
        if (entries > 0
            && ui::messageDlg(perguntaValorZero(entries), ui::DialogKind::Confirmation,
                              ui::Button::Yes | ui::Button::No, ui::Button::No)
                   != ui::Button::Yes)
            return;
    }
    // The base class carries out the command. It has to come last, after the consent for the value
    // that getValorUnitario() returns.
    TFilter5::SpeedButton2Click();
}
