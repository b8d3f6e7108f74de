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
    lookup::ToolButtons buttons;
    lookup::SearchPanel panel;
    QPushButton* B_Pesquisa = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    lookup::LookupMenus menus;

    explicit Impl(TF_PesquisaGlobal2* dialog) : q(dialog) {}

    // This generation never accepts by itself, whatever the number of rows.
    void B_PesquisaClick() { lookup::runSearch(*Query, lookup::conditionOf(panel)); }

    void Localizar1Click()
    {
        B_PesquisaClick();
        DBGrid1->setFocus();
    }

    void build();
};

void TF_PesquisaGlobal2::Impl::build()
{
    auto* layout = lookup::makeDialogLayout(q, 705, 440);
    buttons = lookup::makeToolButtons(q, false);
    layout->addWidget(buttons.bar);

    panel = lookup::makeSearchPanel(q, lookup::operatorListOld());
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), panel.frame);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setAutoDefault(false);
    static_cast<QGridLayout*>(panel.frame->layout())->addWidget(B_Pesquisa, 1, 2, Qt::AlignRight);
    layout->addWidget(panel.frame);

    Query = lookup::makeQuery(q);
    DBGrid1 = lookup::makeResultGrid(q, Query);
    layout->addWidget(DBGrid1, 1);

    menus = lookup::makeLookupMenus(q, QStringLiteral("&Pesquisar"), QStringLiteral("Localizar1"),
                                    QStringLiteral("&Localizar"));
    lookup::attachMenu(q, menus.grid);
    lookup::attachMenu(DBGrid1, menus.grid);
    lookup::attachMenu(panel.frame, menus.panel);

    ui::connect(buttons.ok, &QToolButton::clicked, q, [this] { q->accept(); });
    ui::connect(B_Pesquisa, &QPushButton::clicked, q, [this] { B_PesquisaClick(); });
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, q, [this] { buttons.ok->click(); });
    ui::connect(DBGrid1, &ui::DataGrid::titleClicked, q,
                [this](int, const QString& fieldName) { lookup::sortByField(*Query, fieldName); });
    lookup::connectCommands(
        q, buttons, menus,
        [this] {
            if (menus.search->isEnabled())
                B_PesquisaClick();
        },
        [this] { Localizar1Click(); });

    // Enter in any control of the search panel searches.
    for (QWidget* w : {static_cast<QWidget*>(panel.column), static_cast<QWidget*>(panel.operators),
                       static_cast<QWidget*>(panel.text), static_cast<QWidget*>(panel.upper),
                       static_cast<QWidget*>(panel.lower), static_cast<QWidget*>(panel.identical),
                       static_cast<QWidget*>(B_Pesquisa)})
        w->installEventFilter(q);
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : QDialog(parent), d(std::make_unique<Impl>(this))
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    d->build();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    d->Query->close();
    d->Query->setSql(lookup::wrappedStatement(SQL));
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    const bool wordSearch = Style == pgStyle::pgWordSearch;
    d->B_Pesquisa->setVisible(wordSearch);
    d->panel.frame->setVisible(wordSearch);
    d->menus.search->setEnabled(wordSearch);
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

void TF_PesquisaGlobal2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui::guard(this, [this] {
        if (!d->panel.frame->isHidden())
            d->panel.text->setFocus();
    });
}

void TF_PesquisaGlobal2::keyPressEvent(QKeyEvent* event)
{
    ui::guard(this, [&] {
        if (!lookup::runCommandKey(d->menus, event))
            QDialog::keyPressEvent(event);
    });
}

bool TF_PesquisaGlobal2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->parent() == d->panel.frame && lookup::isEnterPress(event)) {
        ui::guard(this, [this] { d->Localizar1Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
