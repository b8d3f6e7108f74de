/*
 * Single-choice pick list that runs a statement passed as an argument and gives back one column of
 * the accepted row. The base class obtains the dialog's parts through buildSearchPanel and
 * buildGrid, which keep their widgets and the query in Impl. Open runs the statement, prepares the
 * search panel and blocks in exec; meanwhile a search or a title click works on that same query.
 * The query has to stay open until the chosen value is read, so it is closed only as Open returns.
 */
#include "lookup/TF_PesquisaGlobal2.h"

#include "db/Query.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupWidgets.h"
#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

struct TF_PesquisaGlobal2::Impl {
    TF_PesquisaGlobal2* q;
    lookup::SearchPanel panel;
    QPushButton* B_Pesquisa = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;

    explicit Impl(TF_PesquisaGlobal2* dialog) : q(dialog) {}

    // This generation never accepts by itself, whatever the number of rows.
    void B_PesquisaClick() { lookup::runSearch(*Query, lookup::conditionOf(panel)); }
};

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : LookupDialog(parent), d(std::make_unique<Impl>(this))
{
    // The build overrides are virtual, so construct has to run from this constructor body: from
    // the LookupDialog constructor they would not be reached. They write into d, which already
    // exists here.
    construct({QStringLiteral("F_PesquisaGlobal2"), 705, 440, false, QStringLiteral("&Pesquisar"),
               QStringLiteral("Localizar1"), QStringLiteral("&Localizar")});
}

lookup::LookupDialog::SearchPart TF_PesquisaGlobal2::buildSearchPanel()
{
    d->panel = lookup::makeSearchPanel(this, lookup::operatorListOld());
    d->B_Pesquisa = new QPushButton(d->panel.frame);
    lookup::bindText(d->B_Pesquisa, "text", QStringLiteral("&Pesquisar"));
    d->B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter elsewhere in the
    // dialog could then click it.
    d->B_Pesquisa->setAutoDefault(false);
    // The cast is unchecked: makeSearchPanel must lay out its frame with a QGridLayout.
    static_cast<QGridLayout*>(d->panel.frame->layout())->addWidget(d->B_Pesquisa, 1, 2, Qt::AlignRight);
    ui::connect(d->B_Pesquisa, &QPushButton::clicked, this, [this] { d->B_PesquisaClick(); });
    // Enter in any control of the search panel searches.
    const lookup::SearchPanel& p = d->panel;
    return {p.frame, p.frame, {p.column, p.operators, p.text, p.upper, p.lower, p.identical, d->B_Pesquisa}};
}

QAbstractItemView* TF_PesquisaGlobal2::buildGrid(db::Query* query)
{
    d->Query = query;
    d->DBGrid1 = lookup::makeResultGrid(this, query);
    ui::connect(d->DBGrid1, &ui::DataGrid::titleClicked, this,
                [this](int, const QString& fieldName) { lookup::sortByField(*d->Query, fieldName); });
    return d->DBGrid1;
}

void TF_PesquisaGlobal2::runSearch()
{
    d->B_PesquisaClick();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    d->Query->close();
    d->Query->setSql(lookup::wrappedStatement(SQL));
    // Opening comes before exec, so a rejected statement throws with no dialog on screen, and
    // before fieldNames is read for the column list.
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    const bool wordSearch = Style == pgStyle::pgWordSearch;
    d->B_Pesquisa->setVisible(wordSearch);
    showSearchPanel(wordSearch);
    if (wordSearch) {
        d->panel.column->clear();
        d->panel.column->addItems(d->Query->fieldNames());
        lookup::selectEntry(d->panel.column, DefaultField);
        lookup::selectEntry(d->panel.operators, DefaultOperator);
    }

    QVariant result;
    if (exec() == QDialog::Accepted)
        result = lookup::chosenValue(*d->Query, ResultField, "TF_PesquisaGlobal2");
    return result;
}

QString TF_PesquisaGlobal2::Predicado(const QString& operador, const QString& valor)
{
    return lookup::predicate(operador, valor);
}

void TF_PesquisaGlobal2::FormShow()
{
    // isHidden reflects the panel's own setting even while the dialog is not yet on screen;
    // isVisible would depend on the parents too.
    if (!d->panel.frame->isHidden())
        d->panel.text->setFocus();
}
