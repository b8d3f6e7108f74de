#include "lookup/TF_PesquisaGlobal5.h"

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
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

struct TF_PesquisaGlobal5::Impl {
    TF_PesquisaGlobal5* q;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;
    // Style of the current Open, remembered for the show.
    bool wordSearch = false;

    explicit Impl(TF_PesquisaGlobal5* dialog) : q(dialog) {}

    lookup::CaseMode caseMode() const
    {
        if (RadioMinuscula->isChecked())
            return lookup::CaseMode::Lower;
        if (RadioIdentico->isChecked())
            return lookup::CaseMode::Identical;
        return lookup::CaseMode::Upper;
    }

    void B_OKClick() { q->accept(); }
    void B_CancelaClick() { q->reject(); }

    void B_LocalizaClick()
    {
        ui::WaitCursor wait;
        QStringList lines = Query->sql();
        lookup::placeCondition(lines, lookup::conditionLine(ComboBox1->currentText(),
                                                            ComboBox2->currentText(),
                                                            Word_Search->text(), caseMode()));
        Query->setSql(lines);
        Query->open();
        if (lookup::countUpToTwo(*Query) == 1)
            B_OK->click();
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

    void Pesquisar1Click()
    {
        if (Pesquisar1->isEnabled())
            B_LocalizaClick();
    }

    void build();
};

void TF_PesquisaGlobal5::Impl::build()
{
    q->setWindowTitle(QStringLiteral("Pesquisa "));
    q->resize(540, 438);

    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = lookup::makeToolBar(q);
    B_OK = lookup::addToolButton(toolBar, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = lookup::addToolButton(toolBar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    B_Localiza = lookup::addToolButton(toolBar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    B_Tabela = lookup::addToolButton(toolBar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"));
    B_Tabela->setVisible(false);
    layout->addWidget(toolBar);

    lookup::SearchPanel panel = lookup::makeSearchPanel(q, lookup::operatorList());
    Panel1 = panel.frame;
    ComboBox1 = panel.column;
    ComboBox2 = panel.operators;
    Word_Search = panel.text;
    RadioMaiuscula = panel.upper;
    RadioMinuscula = panel.lower;
    RadioIdentico = panel.identical;
    layout->addWidget(Panel1);

    Query = new db::Query(q);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    Query->afterOpen = [this](db::Query&) { QueryAfterOpen(); };

    DBGrid1 = new ui::DataGrid(q);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    QFont titleFont = DBGrid1->horizontalHeader()->font();
    titleFont.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    DBGrid1->setRowIndicator(true);
    DBGrid1->setQuery(Query);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new QMenu(q);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("Pesquisar1"),
                                        QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    OK1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                                 QKeySequence(Qt::Key_Return));
    Cancela1 = lookup::addMenuCommand(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                      QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(q);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = lookup::addMenuCommand(PopupMenu2, QStringLiteral("Localizar1"),
                                        QStringLiteral("Localizar"), QKeySequence(Qt::Key_Return));
    lookup::attachMenu(q, PopupMenu1);
    lookup::attachMenu(DBGrid1, PopupMenu1);
    lookup::attachMenu(Word_Search, PopupMenu2);

    ui::connect(B_OK, &QToolButton::clicked, q, [this] { B_OKClick(); });
    ui::connect(B_Cancela, &QToolButton::clicked, q, [this] { B_CancelaClick(); });
    ui::connect(B_Localiza, &QToolButton::clicked, q, [this] { B_LocalizaClick(); });
    ui::connect(Word_Search, &QLineEdit::textChanged, q,
                [this](const QString& text) { B_Localiza->setEnabled(!text.isEmpty()); });
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, q, [this] { B_OK->click(); });
    ui::connect(DBGrid1, &ui::DataGrid::titleClicked, q,
                [this](int, const QString& fieldName) { DBGrid1TitleClick(fieldName); });
    ui::connect(Pesquisar1, &QAction::triggered, q, [this] { Pesquisar1Click(); });
    ui::connect(OK1, &QAction::triggered, q, [this] { B_OK->click(); });
    ui::connect(Cancela1, &QAction::triggered, q, [this] { B_Cancela->click(); });
    ui::connect(Localizar1, &QAction::triggered, q, [this] { Localizar1Click(); });

    Word_Search->installEventFilter(q);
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
    QStringList lines{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"),
                      framework::kWhereMarker, framework::kOrderByMarker};
    if (!OrderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + framework::quotedIdentifier(OrderField.trimmed());
    d->Query->setSql(lines);
    d->Query->open();
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });

    if (Style == pgStyle::pgWordSearch) {
        d->B_Localiza->setVisible(true);
        d->Panel1->setVisible(true);
        d->Pesquisar1->setEnabled(true);
        const QStringList names = d->Query->fieldNames();
        d->ComboBox1->clear();
        d->ComboBox1->addItems(names);
        int rowId = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).toUpper() == QLatin1String("ROWID"))
                rowId = i;
        }
        lookup::selectEntry(d->ComboBox1, DefaultField);
        if (rowId >= 0) {
            // The row identifier was the chosen column: nothing stays chosen.
            const bool wasCurrent = d->ComboBox1->currentIndex() == rowId;
            d->ComboBox1->removeItem(rowId);
            if (wasCurrent)
                d->ComboBox1->setCurrentIndex(-1);
        }
        lookup::selectEntry(d->ComboBox2, DefaultOperator);
        d->wordSearch = true;
    } else {
        d->B_Localiza->setVisible(false);
        d->Panel1->setVisible(false);
        d->Pesquisar1->setEnabled(false);
        d->wordSearch = false;
    }

    QVariant result;
    if (exec() == QDialog::Accepted && d->Query->isActive() && !d->Query->isEmpty()) {
        if (ResultField < 1 || ResultField > d->Query->fieldCount())
            throw std::out_of_range("TF_PesquisaGlobal5::Open: ResultField beyond the columns");
        result = d->Query->field(ResultField - 1).value();
    }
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
            d->Word_Search->setFocus();
            d->Word_Search->selectAll();
        } else {
            d->DBGrid1->setFocus();
        }
    });
}

void TF_PesquisaGlobal5::keyPressEvent(QKeyEvent* event)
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

bool TF_PesquisaGlobal5::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->Word_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The search box's own Enter runs the search; the window's Enter would accept.
            ui::guard(this, [this] { d->Localizar1Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
