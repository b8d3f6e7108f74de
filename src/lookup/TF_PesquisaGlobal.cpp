/*
 * Runs a lookup over the statement held by Query(): Open() shows the dialog modally, FormShow()
 * opens the query, and OK returns one column of the current row while the whole row is kept for
 * GetResults() and Results(). With WordSearch set, the search text reaches the query as a
 * parameter value, so a search only has to reopen it. A click on a grid title rewrites the order
 * in the statement instead. The widgets and the query pointer live in Impl and are filled in while
 * construct() runs.
 */
#include "lookup/TF_PesquisaGlobal.h"

#include "db/ClauseMarkers.h"
#include "db/Param.h"
#include "db/Query.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupWidgets.h"
#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace {

const QString kWordSearch = QStringLiteral("WordSearch");

}  // namespace

struct TF_PesquisaGlobal::Impl {
    TF_PesquisaGlobal* q;
    QFrame* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QPushButton* B_Pesquisa = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    // Copies of the last accepted row, one value per column; a cancelled Open() leaves them as
    // they were.
    QVariantList Results;

    explicit Impl(TF_PesquisaGlobal* dialog) : q(dialog) {}

    // The search text travels only as the value of :WordSearch.
    QString pattern() const
    {
        // Only the text is raised to upper case here; the case of the column is up to the
        // statement. " ana " gives %ANA% by default, ANA% with RadioButton2 and %ANA with
        // RadioButton3, and an empty text leaves wildcards alone.
        const QString text = lookup::trimBlanks(Word_Search->text().toUpper());
        const QString percent = QStringLiteral("%");
        if (RadioButton2->isChecked())
            return text + percent;
        if (RadioButton3->isChecked())
            return percent + text;
        return percent + text + percent;
    }

    void B_PesquisaClick()
    {
        Query->paramByName(kWordSearch).setAsString(pattern());
        Query->close();
        Query->open();
    }

    void FormShow()
    {
        q->showSearchPanel(q->WordSearch);
        // Cleared before pattern() reads it, so a new showing starts from wildcards alone and not
        // from the last search. The radio choice is kept.
        Word_Search->clear();
        if (q->WordSearch) {
            Word_Search->setFocus();
            Query->paramByName(kWordSearch).setAsString(pattern());
        }
        Query->close();
        Query->open();
    }

    void OrdenaGrid(const QString& fieldName);

};

void TF_PesquisaGlobal::Impl::OrdenaGrid(const QString& fieldName)
{
    ui::WaitCursor wait;
    if (fieldName.isEmpty())
        return;

    const QStringList previousLines = Query->sql();
    QString text;
    for (const QString& line : previousLines)
        text += line + QLatin1Char('\n');
    struct Kept {
        QString name;
        db::ParamType type;
        QVariant value;
    };
    // Holds copies, because setSql() may build the parameter list anew and the references taken
    // from the old one would not survive that.
    std::vector<Kept> kept;
    for (int i = 0; i < Query->params().count(); ++i) {
        const db::Param& p = Query->params()[i];
        kept.push_back({p.name(), p.type(), p.value()});
    }
    const auto restoreParams = [&] {
        for (const Kept& k : kept) {
            if (db::Param* p = Query->params().find(k.name)) {
                if (k.value.isValid() && !k.value.isNull())
                    p->setValue(k.value);
                else
                    p->setNull(k.type);
            }
        }
    };

    const QString lower = text.toLower();
    const int where = lower.indexOf(QLatin1String("where"));
    const int order = lower.indexOf(QLatin1String("order by"));
    const auto withoutFinalBreak = [](QString s) {
        if (s.endsWith(QLatin1Char('\n')))
            s.chop(1);
        return s;
    };
    QString head = text;
    QString condition;
    QString currentOrder;
    if (order >= 0)
        currentOrder = withoutFinalBreak(text.mid(order + 9));
    // Cuts the text at the keywords; 6 and 9 are the lengths of "where " and "order by ". In
    // "select * from C where A = 1 order by B" where is 16 and order is 28: head becomes "select *
    // from C ", condition "A = 1 " and currentOrder "B".
    if (where >= 0 && order < 0) {
        condition = withoutFinalBreak(text.mid(where + 6));
        head = text.left(where);
    } else if (order >= 0 && where < 0) {
        head = text.left(order);
    } else if (where >= 0 && order >= 0) {
        condition = text.mid(where + 6, std::max(0, order - (where + 6)));
        head = text.left(where);
    }

    QString statement = head;
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition.trimmed();
    const QString quoted = db::quotedIdentifier(fieldName);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    // The SQL comment remembers the last direction: the first click on a title gives ASC, the
    // second finds that exact clause in the text and gives DESC, the third no longer finds it and
    // gives ASC again. The text searched for and the clause appended below must therefore agree to
    // the blank.
    const QString direction =
        text.contains(QStringLiteral(" order by ") + quoted + ascending) ? QStringLiteral(" DESC /* ORDER DESC */")
                                                                         : ascending;
    if (currentOrder != quoted)
        statement += QStringLiteral(" order by ") + quoted + direction;

    Query->setSql({statement});
    restoreParams();
    try {
        Query->close();
        Query->open();
    } catch (const std::exception&) {
        ui::messageDlg(ui::languageText("Erro no filtro!", "¡Error en el filtro!", "Error in the filter!"), ui::DialogKind::Error, ui::Button::Ok);
        // Returns to the statement from before the click and sets its parameters before reopening,
        // so the grid gets its former rows and order back.
        Query->setSql(previousLines);
        restoreParams();
        Query->close();
        Query->open();
        ui::silentAbort();
    }
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : LookupDialog(parent), d(std::make_unique<Impl>(this))
{
    Design design{QStringLiteral("F_PesquisaGlobal"), 426, 336, false, QStringLiteral("&Pesquisar"),
                  QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar")};
    design.windowMenu = false;
    design.keys = CommandKeys::GridOnly;
    // d has to exist by now: construct() calls buildSearchPanel() and buildGrid(), and both store
    // their widgets in it.
    construct(design);
}

lookup::LookupDialog::SearchPart TF_PesquisaGlobal::buildSearchPanel()
{
    d->Panel1 = new QFrame(this);
    d->Panel1->setObjectName(QStringLiteral("Panel1"));
    d->Panel1->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(d->Panel1);
    grid->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(d->Panel1);
    lookup::bindText(label, "text", QStringLiteral("Modo de Pesquisa:"));
    auto radio = [this](const char* name, const QString& caption, const QString& hint) {
        auto* button = new QRadioButton(d->Panel1);
        lookup::bindText(button, "text", caption);
        button->setObjectName(QString::fromLatin1(name));
        lookup::bindText(button, "toolTip", hint);
        return button;
    };
    d->RadioButton1 = radio("RadioButton1", QStringLiteral("Conteúdo"),
                            QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    d->RadioButton1->setChecked(true);
    d->RadioButton2 = radio("RadioButton2", QStringLiteral("Iniciado por"),
                            QStringLiteral("Considera o início do campo para executar a pesquisa"));
    d->RadioButton3 = radio("RadioButton3", QStringLiteral("Finalizado por"),
                            QStringLiteral("Considera o final do campo para executar a pesquisa"));
    d->Word_Search = new QLineEdit(d->Panel1);
    d->Word_Search->setObjectName(QStringLiteral("Word_Search"));
    d->B_Pesquisa = new QPushButton(d->Panel1);
    lookup::bindText(d->B_Pesquisa, "text", QStringLiteral("&Pesquisar"));
    d->B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // A push button in a QDialog is auto-default and would take Enter for itself; the dialog
    // dispatches that key.
    d->B_Pesquisa->setAutoDefault(false);
    auto* modes = new QHBoxLayout;
    modes->addWidget(label);
    modes->addWidget(d->RadioButton1);
    modes->addWidget(d->RadioButton2);
    modes->addWidget(d->RadioButton3);
    modes->addStretch(1);
    grid->addLayout(modes, 0, 0, 1, 2);
    grid->addWidget(d->Word_Search, 1, 0);
    grid->addWidget(d->B_Pesquisa, 1, 1);
    ui::connect(d->B_Pesquisa, &QPushButton::clicked, this, [this] { d->B_PesquisaClick(); });
    // The frame is both the panel and the target of PopupMenu2. The text member stays null,
    // because this dialog has no B_Localiza to enable.
    return {d->Panel1, d->Panel1, {d->RadioButton1, d->RadioButton2, d->RadioButton3, d->Word_Search, d->B_Pesquisa}};
}

QAbstractItemView* TF_PesquisaGlobal::buildGrid(db::Query* query)
{
    d->Query = query;
    d->DBGrid1 = lookup::makeResultGrid(this, query);
    ui::connect(d->DBGrid1, &ui::DataGrid::titleClicked, this,
                [this](int, const QString& fieldName) { d->OrdenaGrid(fieldName); });
    return d->DBGrid1;
}

void TF_PesquisaGlobal::runSearch()
{
    d->B_PesquisaClick();
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() = default;

db::Query* TF_PesquisaGlobal::Query() const
{
    return d->Query;
}

QVariant TF_PesquisaGlobal::Open()
{
    // Closes the query on every way out, Cancel and the throw below included; the values handed
    // out are copies taken before that.
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });
    QVariant result;
    if (exec() != QDialog::Accepted || !d->Query->isActive())
        return result;
    d->Results.clear();
    if (d->Query->isEmpty()) {
        // OK on no row chose nothing: the previous call's row must not answer for it.
        for (int i = 0; i < d->Query->fieldCount(); ++i)
            d->Results << QVariant();
        return result;
    }
    // Results is already cleared here, so after this throw GetResults() refuses any index.
    // ResultField is 1-based: 2 reads field(1).
    if (ResultField < 1 || ResultField > d->Query->fieldCount())
        throw std::out_of_range("TF_PesquisaGlobal::Open: ResultField beyond the columns");
    result = d->Query->field(ResultField - 1).value();
    for (int i = 0; i < d->Query->fieldCount(); ++i)
        d->Results << d->Query->field(i).value();
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > d->Results.size())
        throw std::out_of_range("TF_PesquisaGlobal::GetResults: index beyond the columns");
    return d->Results.at(index - 1);
}

// Refers to the live list: the next accepted Open() changes it under a caller that kept the
// reference.
const QVariantList& TF_PesquisaGlobal::Results() const
{
    return d->Results;
}

void TF_PesquisaGlobal::FormShow()
{
    d->FormShow();
}
