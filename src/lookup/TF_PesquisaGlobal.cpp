#include "lookup/TF_PesquisaGlobal.h"

#include "db/Param.h"
#include "db/Query.h"
#include "framework/ClauseMarkers.h"
#include "lookup/LookupSearch.h"
#include "lookup/LookupWidgets.h"
#include "ui/grid/DataGrid.h"
#include "ui/Guard.h"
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
    lookup::ToolButtons buttons;
    QFrame* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QPushButton* B_Pesquisa = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    lookup::LookupMenus menus;  // the panel's command is Pesquisar2
    QVariantList Results;

    explicit Impl(TF_PesquisaGlobal* dialog) : q(dialog) {}

    // The search text travels only as the value of :WordSearch.
    QString pattern() const
    {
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
        menus.search->setEnabled(q->WordSearch);
        Word_Search->clear();
        if (q->WordSearch) {
            Panel1->setVisible(true);
            Word_Search->setFocus();
            Query->paramByName(kWordSearch).setAsString(pattern());
        } else {
            Panel1->setVisible(false);
        }
        Query->close();
        Query->open();
    }

    void OrdenaGrid(const QString& fieldName);

    void searchAndFocusGrid()
    {
        B_PesquisaClick();
        DBGrid1->setFocus();
    }

    void build();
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
    const QString quoted = framework::quotedIdentifier(fieldName);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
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
        ui::messageDlg(QStringLiteral("Erro no filtro!"), ui::DialogKind::Error, ui::Button::Ok);
        Query->setSql(previousLines);
        restoreParams();
        Query->close();
        Query->open();
        ui::silentAbort();
    }
}

void TF_PesquisaGlobal::Impl::build()
{
    auto* layout = lookup::makeDialogLayout(q, 426, 336);
    buttons = lookup::makeToolButtons(q, false);
    layout->addWidget(buttons.bar);

    Panel1 = new QFrame(q);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setAutoDefault(false);
    auto* modes = new QHBoxLayout;
    modes->addWidget(label);
    modes->addWidget(RadioButton1);
    modes->addWidget(RadioButton2);
    modes->addWidget(RadioButton3);
    modes->addStretch(1);
    grid->addLayout(modes, 0, 0, 1, 2);
    grid->addWidget(Word_Search, 1, 0);
    grid->addWidget(B_Pesquisa, 1, 1);
    layout->addWidget(Panel1);

    Query = lookup::makeQuery(q);
    DBGrid1 = lookup::makeResultGrid(q, Query);
    layout->addWidget(DBGrid1, 1);

    menus = lookup::makeLookupMenus(q, QStringLiteral("&Pesquisar"), QStringLiteral("Pesquisar2"),
                                    QStringLiteral("&Localizar"));
    lookup::attachMenu(DBGrid1, menus.grid);
    lookup::attachMenu(Panel1, menus.panel);

    ui::connect(buttons.ok, &QToolButton::clicked, q, [this] { q->accept(); });
    ui::connect(B_Pesquisa, &QPushButton::clicked, q, [this] { B_PesquisaClick(); });
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, q, [this] { buttons.ok->click(); });
    ui::connect(DBGrid1, &ui::DataGrid::titleClicked, q,
                [this](int, const QString& fieldName) { OrdenaGrid(fieldName); });
    lookup::connectCommands(
        q, buttons, menus,
        [this] {
            if (menus.search->isEnabled())
                B_PesquisaClick();
        },
        [this] { searchAndFocusGrid(); });

    for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                       static_cast<QWidget*>(RadioButton3), static_cast<QWidget*>(Word_Search),
                       static_cast<QWidget*>(B_Pesquisa)})
        w->installEventFilter(q);
    DBGrid1->installEventFilter(q);
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : QDialog(parent), d(std::make_unique<Impl>(this))
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    d->build();
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() = default;

db::Query* TF_PesquisaGlobal::Query() const
{
    return d->Query;
}

QVariant TF_PesquisaGlobal::Open()
{
    const auto closeQuery = qScopeGuard([this] { d->Query->close(); });
    QVariant result;
    if (exec() == QDialog::Accepted && d->Query->isActive() && !d->Query->isEmpty()) {
        if (ResultField < 1 || ResultField > d->Query->fieldCount())
            throw std::out_of_range("TF_PesquisaGlobal::Open: ResultField beyond the columns");
        result = d->Query->field(ResultField - 1).value();
        d->Results.clear();
        for (int i = 0; i < d->Query->fieldCount(); ++i)
            d->Results << d->Query->field(i).value();
    }
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > d->Results.size())
        throw std::out_of_range("TF_PesquisaGlobal::GetResults: index beyond the columns");
    return d->Results.at(index - 1);
}

const QVariantList& TF_PesquisaGlobal::Results() const
{
    return d->Results;
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui::guard(this, [this] { d->FormShow(); });
}

bool TF_PesquisaGlobal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    if (watched == d->DBGrid1) {
        if (QAction* command = lookup::commandForKey(d->menus, static_cast<QKeyEvent*>(event)->key())) {
            ui::guard(this, [command] { command->trigger(); });
            return true;
        }
    } else if (lookup::isEnterPress(event)) {
        ui::guard(this, [this] { d->menus.find->trigger(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
