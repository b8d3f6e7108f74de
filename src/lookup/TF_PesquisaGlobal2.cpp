#include "lookup/TF_PesquisaGlobal2.h"

#include "db/Query.h"
#include "framework/ClauseMarkers.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupWidgets.h"
#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

struct TF_PesquisaGlobal2::Impl {
    TF_PesquisaGlobal2* q;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QPushButton* B_Pesquisa = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    explicit Impl(TF_PesquisaGlobal2* dialog) : q(dialog) {}

    lookup::CaseMode caseMode() const
    {
        if (RadioMinuscula->isChecked())
            return lookup::CaseMode::Lower;
        if (RadioIdentico->isChecked())
            return lookup::CaseMode::Identical;
        return lookup::CaseMode::Upper;
    }

    // This generation never accepts by itself, whatever the number of rows.
    void B_PesquisaClick()
    {
        ui::WaitCursor wait;
        QStringList lines = Query->sql();
        lookup::placeCondition(lines, lookup::conditionLine(ComboBox1->currentText(),
                                                            ComboBox2->currentText(),
                                                            Word_Search->text(), caseMode()));
        Query->setSql(lines);
        Query->open();
    }

    void DBGrid1TitleClick(const QString& name)
    {
        if (name.isEmpty())
            return;
        ui::WaitCursor wait;
        QStringList lines = Query->sql();
        lookup::placeOrder(lines, name);
        Query->setSql(lines);
        Query->open();
    }

    void Localizar1Click()
    {
        B_PesquisaClick();
        DBGrid1->setFocus();
    }

    void build();
};

void TF_PesquisaGlobal2::Impl::build()
{
    q->setWindowTitle(QStringLiteral("Pesquisa "));
    q->resize(705, 440);

    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = lookup::makeToolBar(q);
    B_OK = lookup::addToolButton(toolBar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = lookup::addToolButton(toolBar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    B_Tabela = lookup::addToolButton(toolBar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    B_Tabela->setVisible(false);
    layout->addWidget(toolBar);

    lookup::SearchPanel panel = lookup::makeSearchPanel(q, lookup::operatorListOld());
    Panel1 = panel.frame;
    ComboBox1 = panel.column;
    ComboBox2 = panel.operators;
    Word_Search = panel.text;
    RadioMaiuscula = panel.upper;
    RadioMinuscula = panel.lower;
    RadioIdentico = panel.identical;
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setAutoDefault(false);
    static_cast<QGridLayout*>(Panel1->layout())->addWidget(B_Pesquisa, 1, 2, Qt::AlignRight);
    layout->addWidget(Panel1);

    Query = new db::Query(q);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));

    DBGrid1 = new ui::DataGrid(q);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    QFont titleFont = DBGrid1->horizontalHeader()->font();
    titleFont.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    DBGrid1->setQuery(Query);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new QMenu(q);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("Pesquisar1"),
                                        QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    OK1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                                 QKeySequence(Qt::Key_Return));
    Cancela1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                      QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(q);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = lookup::addMenuCommand(PopupMenu2, QStringLiteral("Localizar1"),
                                        QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Return));
    lookup::attachMenu(q, PopupMenu1);
    lookup::attachMenu(DBGrid1, PopupMenu1);
    lookup::attachMenu(Panel1, PopupMenu2);

    ui::connect(B_OK, &QToolButton::clicked, q, [this] { q->accept(); });
    ui::connect(B_Cancela, &QToolButton::clicked, q, [this] { q->reject(); });
    ui::connect(B_Pesquisa, &QPushButton::clicked, q, [this] { B_PesquisaClick(); });
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, q, [this] { B_OK->click(); });
    ui::connect(DBGrid1, &ui::DataGrid::titleClicked, q,
                [this](int, const QString& fieldName) { DBGrid1TitleClick(fieldName); });
    ui::connect(Pesquisar1, &QAction::triggered, q, [this] {
        if (Pesquisar1->isEnabled())
            B_PesquisaClick();
    });
    ui::connect(OK1, &QAction::triggered, q, [this] { B_OK->click(); });
    ui::connect(Cancela1, &QAction::triggered, q, [this] { B_Cancela->click(); });
    ui::connect(Localizar1, &QAction::triggered, q, [this] { Localizar1Click(); });

    // Enter in any control of the search panel searches.
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                       static_cast<QWidget*>(Word_Search), static_cast<QWidget*>(RadioMaiuscula),
                       static_cast<QWidget*>(RadioMinuscula), static_cast<QWidget*>(RadioIdentico),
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
    d->Query->setSql({QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"),
                      framework::kWhereMarker, framework::kOrderByMarker});
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    const bool wordSearch = Style == pgStyle::pgWordSearch;
    d->B_Pesquisa->setVisible(wordSearch);
    d->Panel1->setVisible(wordSearch);
    d->Pesquisar1->setEnabled(wordSearch);
    if (wordSearch) {
        d->ComboBox1->clear();
        d->ComboBox1->addItems(d->Query->fieldNames());
        lookup::selectEntry(d->ComboBox1, DefaultField);
        lookup::selectEntry(d->ComboBox2, DefaultOperator);
    }

    QVariant result;
    if (exec() == QDialog::Accepted && d->Query->isActive() && !d->Query->isEmpty()) {
        if (ResultField < 1 || ResultField > d->Query->fieldCount())
            throw std::out_of_range("TF_PesquisaGlobal2::Open: ResultField beyond the columns");
        result = d->Query->field(ResultField - 1).value();
    }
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
        if (!d->Panel1->isHidden())
            d->Word_Search->setFocus();
    });
}

void TF_PesquisaGlobal2::keyPressEvent(QKeyEvent* event)
{
    ui::guard(this, [&] {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            d->OK1->trigger();
            break;
        case Qt::Key_Escape:
            d->Cancela1->trigger();
            break;
        case Qt::Key_F3:
            d->Pesquisar1->trigger();
            break;
        default:
            QDialog::keyPressEvent(event);
            return;
        }
        event->accept();
    });
}

bool TF_PesquisaGlobal2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->parent() == d->Panel1) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui::guard(this, [this] { d->Localizar1Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
