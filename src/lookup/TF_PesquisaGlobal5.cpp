/*
 * Single-choice pick list with an optional sort order, which accepts by itself when a search
 * leaves exactly one row. Open builds and runs the statement, fills the search panel and blocks in
 * exec; searches and title clicks then work on the same query. Each opening of that query passes
 * through the afterOpen hook, which keeps ROWID columns out of sight. The accepted row is read
 * before the query closes on leaving Open.
 */
#include "lookup/TF_PesquisaGlobal5.h"

#include "db/ClauseMarkers.h"
#include "db/Query.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupWidgets.h"
#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

struct TF_PesquisaGlobal5::Impl {
    TF_PesquisaGlobal5* q;
    lookup::ToolButtons buttons;
    lookup::SearchPanel panel;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    // Style of the current Open, remembered for the show.
    bool wordSearch = false;

    explicit Impl(TF_PesquisaGlobal5* dialog) : q(dialog) {}

    // A single hit is accepted through the OK button's own click, so it takes the same path as a
    // user's click; with no hit or several the dialog stays up.
    void B_LocalizaClick()
    {
        lookup::runSearch(*Query, lookup::conditionOf(panel));
        if (lookup::countUpToTwo(*Query) == 1)
            buttons.ok->click();
    }

    // Row identifiers may ride along in a statement to be returned, never to be seen.
    void QueryAfterOpen()
    {
        // Visibility is set both ways for each column, so one hidden under an earlier statement
        // shows again if it now holds another field. The name matches in any letter case.
        for (int i = 0; i < DBGrid1->columnCount(); ++i)
            DBGrid1->setColumnVisible(i, DBGrid1->columnFieldName(i).toUpper() != QLatin1String("ROWID"));
    }
};

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : LookupDialog(parent), d(std::make_unique<Impl>(this))
{
    construct({QStringLiteral("F_PesquisaGlobal5"), 540, 438, true, QStringLiteral("&Localizar"),
               QStringLiteral("Localizar1"), QStringLiteral("Localizar")});
    // The buttons are fetched after construct, which builds the dialog's parts; B_LocalizaClick
    // needs buttons.ok.
    d->buttons = toolButtons();
}

lookup::LookupDialog::SearchPart TF_PesquisaGlobal5::buildSearchPanel()
{
    d->panel = lookup::makeSearchPanel(this, lookup::operatorList());
    return {d->panel.frame, d->panel.text, {d->panel.text}, d->panel.text};
}

QAbstractItemView* TF_PesquisaGlobal5::buildGrid(db::Query* query)
{
    d->Query = query;
    // The hook uses DBGrid1, so the grid created on the next line must be in place before the
    // query is first opened.
    d->Query->afterOpen = [this](db::Query&) { d->QueryAfterOpen(); };
    d->DBGrid1 = lookup::makeResultGrid(this, query, true);
    ui::connect(d->DBGrid1, &ui::DataGrid::titleClicked, this,
                [this](int, const QString& fieldName) { lookup::sortByField(*d->Query, fieldName); });
    return d->DBGrid1;
}

void TF_PesquisaGlobal5::runSearch()
{
    d->B_LocalizaClick();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField)
{
    d->Query->close();
    QStringList lines = lookup::wrappedStatement(SQL);
    // A blank OrderField adds no sorting; otherwise the trimmed name is quoted as one identifier,
    // so it can name one column but not a list or a direction.
    if (!OrderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + db::quotedIdentifier(OrderField.trimmed());
    d->Query->setSql(lines);
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    if (Style == pgStyle::pgWordSearch) {
        showSearchPanel(true);
        const QStringList names = d->Query->fieldNames();
        d->panel.column->clear();
        d->panel.column->addItems(names);
        int rowId = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).toUpper() == QLatin1String("ROWID"))
                rowId = i;
        }
        // The default is chosen while ROWID is still listed, so DefaultField counts over the full
        // column list. With NOME, ROWID, CIDADE and CIDADE chosen, removing index 1 leaves CIDADE
        // current at its new index 1.
        lookup::selectEntry(d->panel.column, DefaultField);
        if (rowId >= 0) {
            // The row identifier was the chosen column: nothing stays chosen.
            const bool wasCurrent = d->panel.column->currentIndex() == rowId;
            d->panel.column->removeItem(rowId);
            // On removing the current entry QComboBox moves to a neighbour, which would preselect
            // a column nobody asked for.
            if (wasCurrent)
                d->panel.column->setCurrentIndex(-1);
        }
        lookup::selectEntry(d->panel.operators, DefaultOperator);
        d->wordSearch = true;
    } else {
        showSearchPanel(false);
        d->wordSearch = false;
    }

    QVariant result;
    if (exec() == QDialog::Accepted)
        result = lookup::chosenValue(*d->Query, ResultField, "TF_PesquisaGlobal5");
    return result;
}

QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& valor)
{
    return lookup::predicate(operador, valor);
}

void TF_PesquisaGlobal5::FormShow()
{
    if (d->wordSearch) {
        // Open leaves the search text alone, so text from an earlier call is selected here and
        // typing replaces it.
        d->panel.text->setFocus();
        d->panel.text->selectAll();
    } else {
        d->DBGrid1->setFocus();
    }
}
