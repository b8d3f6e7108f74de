#include "lookup/TF_PesquisaGlobal5.h"

#include "db/Query.h"
#include "framework/ClauseMarkers.h"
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
    lookup::LookupMenus menus;
    // Style of the current Open, remembered for the show.
    bool wordSearch = false;

    explicit Impl(TF_PesquisaGlobal5* dialog) : q(dialog) {}

    void B_LocalizaClick()
    {
        lookup::runSearch(*Query, lookup::conditionOf(panel));
        if (lookup::countUpToTwo(*Query) == 1)
            buttons.ok->click();
    }

    // Row identifiers may ride along in a statement to be returned, never to be seen.
    void QueryAfterOpen()
    {
        for (int i = 0; i < DBGrid1->columnCount(); ++i)
            DBGrid1->setColumnVisible(i, DBGrid1->columnFieldName(i).toUpper() != QLatin1String("ROWID"));
    }

    void Localizar1Click()
    {
        B_LocalizaClick();
        DBGrid1->setFocus();
    }

    void build();
};

void TF_PesquisaGlobal5::Impl::build()
{
    auto* layout = lookup::makeDialogLayout(q, 540, 438);
    buttons = lookup::makeToolButtons(q, true);
    layout->addWidget(buttons.bar);

    panel = lookup::makeSearchPanel(q, lookup::operatorList());
    layout->addWidget(panel.frame);

    Query = lookup::makeQuery(q);
    Query->afterOpen = [this](db::Query&) { QueryAfterOpen(); };
    DBGrid1 = lookup::makeResultGrid(q, Query, true);
    layout->addWidget(DBGrid1, 1);

    menus = lookup::makeLookupMenus(q, QStringLiteral("&Localizar"), QStringLiteral("Localizar1"),
                                    QStringLiteral("Localizar"));
    lookup::attachMenu(q, menus.grid);
    lookup::attachMenu(DBGrid1, menus.grid);
    lookup::attachMenu(panel.text, menus.panel);

    ui::connect(buttons.ok, &QToolButton::clicked, q, [this] { q->accept(); });
    ui::connect(buttons.find, &QToolButton::clicked, q, [this] { B_LocalizaClick(); });
    ui::connect(panel.text, &QLineEdit::textChanged, q,
                [this](const QString& text) { buttons.find->setEnabled(!text.isEmpty()); });
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, q, [this] { buttons.ok->click(); });
    ui::connect(DBGrid1, &ui::DataGrid::titleClicked, q,
                [this](int, const QString& fieldName) { lookup::sortByField(*Query, fieldName); });
    lookup::connectCommands(
        q, buttons, menus,
        [this] {
            if (menus.search->isEnabled())
                B_LocalizaClick();
        },
        [this] { Localizar1Click(); });

    panel.text->installEventFilter(q);
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : QDialog(parent), d(std::make_unique<Impl>(this))
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    d->build();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField)
{
    d->Query->close();
    QStringList lines = lookup::wrappedStatement(SQL);
    if (!OrderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + framework::quotedIdentifier(OrderField.trimmed());
    d->Query->setSql(lines);
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    if (Style == pgStyle::pgWordSearch) {
        d->buttons.find->setVisible(true);
        d->panel.frame->setVisible(true);
        d->menus.search->setEnabled(true);
        const QStringList names = d->Query->fieldNames();
        d->panel.column->clear();
        d->panel.column->addItems(names);
        int rowId = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).toUpper() == QLatin1String("ROWID"))
                rowId = i;
        }
        lookup::selectEntry(d->panel.column, DefaultField);
        if (rowId >= 0) {
            // The row identifier was the chosen column: nothing stays chosen.
            const bool wasCurrent = d->panel.column->currentIndex() == rowId;
            d->panel.column->removeItem(rowId);
            if (wasCurrent)
                d->panel.column->setCurrentIndex(-1);
        }
        lookup::selectEntry(d->panel.operators, DefaultOperator);
        d->wordSearch = true;
    } else {
        d->buttons.find->setVisible(false);
        d->panel.frame->setVisible(false);
        d->menus.search->setEnabled(false);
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

void TF_PesquisaGlobal5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui::guard(this, [this] {
        if (d->wordSearch) {
            d->panel.text->setFocus();
            d->panel.text->selectAll();
        } else {
            d->DBGrid1->setFocus();
        }
    });
}

void TF_PesquisaGlobal5::keyPressEvent(QKeyEvent* event)
{
    ui::guard(this, [&] {
        if (!lookup::runCommandKey(d->menus, event))
            QDialog::keyPressEvent(event);
    });
}

bool TF_PesquisaGlobal5::eventFilter(QObject* watched, QEvent* event)
{
    // The search box's own Enter runs the search; the window's Enter would accept.
    if (watched == d->panel.text && lookup::isEnterPress(event)) {
        ui::guard(this, [this] { d->Localizar1Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
