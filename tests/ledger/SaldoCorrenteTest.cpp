// Each movement's balance in both measures, on hand-worked movements: in balance-date order, a
// backdated movement counting on its own day, the last movement of each material on the block's
// "Saldo Atual", in both grid modes, after a server sort, a criterion and a grid filter.

#include "LedgerFixture.h"

#include "db/RowStore.h"
#include "framework/TF_FiltroGlobal2.h"
#include "ledger/SaldoCorrente.h"

#include "framework/FrameworkFixture.h"
#include "ui/Language.h"

#include "data/ExportaGridExcel.h"
#include "support/ChosenFile.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using ledgertest::joined;
using ledgertest::LedgerTest;

namespace {

struct Expected {
    double un;
    double kg;
};

// Warehouse 901 in March (erp/fixtures/small.sql), in balance-date order per material:
//   9001: opening 60/6; 1004 (05/03) +50/5; 1006 (12/03) -30/3; 1008 (31/03) +50/5 -> 130/13.
//   9002: opening 10/1; 1011 (01/03, entered last) +9.5/0; 1005 (10/03) +200/8;
//         1007 (20/03) -80.5/3 -> 139/6.
// In entry order 9002 would read 210/9, 129.5/6, 139/6: the dates decide.
const std::map<qint64, Expected> kMarch = {
    {1004, {11, 110}}, {1005, {9, 219.5}}, {1006, {8, 80}},
    {1007, {6, 139}},  {1008, {13, 130}},  {1011, {1, 19.5}},
};

// Material 9003 in June: opening 10/1 (20/05); 2003 (02/06, entered after 2002) -15/2;
// 2002 (03/06) +8/1; 2005 (03/06) -1/1; 2004 (06/06) -2.5/1; 2006 (06/06, 0 units) +1.25/0.
// Below zero from the 2nd; the day's closing is its last movement in entry order.
const std::map<qint64, Expected> kJune = {
    {2003, {-1, -5}}, {2002, {0, 3}}, {2005, {-1, 2}}, {2004, {-2, -0.5}}, {2006, {-2, 0.75}},
};

class SaldoCorrenteTest : public LedgerTest {
protected:
    void insertJune()
    {
        // Written as the owner: an ERP login may not set a movement's author and entry time.
        testsupport::exec(db().connect().get(),
                          "INSERT INTO talvo_mat.conta_corrente_estoque (sequencial_material, codigo_almoxarifado,"
                          " codigo_material, data_saldo, operacao, codigo_tipo_movimentacao, quantidade, quantidade2,"
                          " valor_unitario, valor_total, especie, documento, usuario, nome_terminal, data_digitacao,"
                          " origem) VALUES"
                          " (2001, 901, 9003, '2025-05-20', 'E', 1, 10, 1, 4, 40, 'OP', 'J1', 'T', 'T', '2025-05-20', 'DIGITADO'),"
                          " (2002, 901, 9003, '2025-06-03', 'E', 1, 8, 1, 4, 32, 'OP', 'J2', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2003, 901, 9003, '2025-06-02', 'S', 10, 15, 2, 4, 60, 'NF', 'J3', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2004, 901, 9003, '2025-06-06', 'S', 10, 2.5, 1, 4, 10, 'NF', 'J4', 'T', 'T', '2025-06-06', 'DIGITADO'),"
                          " (2005, 901, 9003, '2025-06-03', 'S', 10, 1, 1, 4, 4, 'NF', 'J5', 'T', 'T', '2025-06-03', 'DIGITADO'),"
                          " (2006, 901, 9003, '2025-06-06', 'E', 1, 1.25, 0, 4, 5, 'OP', 'J6', 'T', 'T', '2025-06-07', 'DIGITADO')");
    }

    // Every row read, then each one's balances against expected, through the data set.
    void expectRows(const std::map<qint64, Expected>& expected, bool fetchAll = true)
    {
        db::Query& q = *screen->MainTable;
        ASSERT_TRUE(q.isActive());
        if (fetchAll)
            q.fetchAll();
        const int seq = q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
        const int un = q.fieldIndex(QStringLiteral("SALDO_UNIDADE"));
        const int kg = q.fieldIndex(QStringLiteral("SALDO_QUANTIDADE"));
        ASSERT_GE(un, 0);
        ASSERT_GE(kg, 0);
        for (int r = 0; r < q.recordCount(); ++r) {
            const qint64 entry = qint64(q.rows().number(r, seq));
            const auto it = expected.find(entry);
            if (it == expected.end())
                continue;
            SCOPED_TRACE(entry);
            ASSERT_FALSE(q.rows().isNull(r, un));
            EXPECT_EQ(q.rows().number(r, un), it->second.un);
            EXPECT_EQ(q.rows().number(r, kg), it->second.kg);
        }
    }

    // The last movement of each material, in balance-date order, carries the block's closing.
    void expectLastIsClosing()
    {
        db::Query& q = *screen->MainTable;
        const db::RowStore& rows = q.rows();
        const ledger::ColunasSaldo c = ledger::ColunasSaldo::of(rows);
        const int un = q.fieldIndex(QStringLiteral("SALDO_UNIDADE"));
        const int kg = q.fieldIndex(QStringLiteral("SALDO_QUANTIDADE"));
        std::map<double, int> last;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const double m = rows.number(r, c.material);
            auto it = last.find(m);
            const auto key = [&](int row) { return std::make_pair(rows.number(row, c.data), rows.number(row, c.sequencial)); };
            if (it == last.end() || key(r) > key(it->second))
                last[m] = r;
        }
        ASSERT_FALSE(last.empty());
        for (const auto& [material, r] : last) {
            SCOPED_TRACE(material);
            EXPECT_EQ(rows.number(r, un), rows.number(r, c.atualUn));
            EXPECT_EQ(rows.number(r, kg), rows.number(r, c.atualKg));
        }
    }

    // Batches of two, and a grid that shows one row asks for no more than the first.
    void onDemandInTwos()
    {
        screen->MainTable->setBatchSize(2);
        screen->cxGrid1DBTVMainTable->setFixedHeight(40);
    }

    struct Criterion {
        QString field;
        QString value;
        QString op = QStringLiteral("IGUAL");
        QString value2;
    };

    // The criteria, joined by "E", applied through the criteria filter's OK.
    void criteria(const std::vector<Criterion>& all)
    {
        db::Query& table = *screen->Q_Criterio_Filtro2;
        while (!table.isEmpty())
            table.deleteRecord();
        for (const Criterion& c : all) {
            table.append();
            table.fieldByName(QStringLiteral("CONECTOR")).setValue(QStringLiteral("E"));
            table.fieldByName(QStringLiteral("CAMPO")).setValue(c.field);
            table.fieldByName(QStringLiteral("OPERADOR")).setValue(c.op);
            table.fieldByName(QStringLiteral("VALOR1")).setValue(c.value);
            table.fieldByName(QStringLiteral("VALOR2")).setValue(c.value2);
            table.post();
        }
        fwtest::onModal<TF_FiltroGlobal2>([](TF_FiltroGlobal2* d) { d->B_OK->click(); });
        whileAnswering(ui::Button::Ok, [this] { screen->B_Filtro->click(); });
    }

    void criterion(const QString& field, const QString& value, const QString& op = QStringLiteral("IGUAL"),
                   const QString& value2 = QString())
    {
        if (field.isEmpty())
            criteria({});
        else
            criteria({{field, value, op, value2}});
    }

    std::vector<qint64> entriesHeld()
    {
        db::Query& q = *screen->MainTable;
        std::vector<qint64> got;
        for (int r = 0; r < q.recordCount(); ++r)
            got.push_back(qint64(q.rows().number(r, q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL")))));
        return got;
    }
};

TEST_F(SaldoCorrenteTest, EveryRowInBothModesFollowsTheBalanceDates)
{
    insertJune();
    open();
    for (const ui::Button answer : {ui::Button::Yes, ui::Button::No}) {
        SCOPED_TRACE(answer == ui::Button::Yes ? "all rows" : "load on demand");
        // Batches of two: on demand the database gives each batch's balances.
        onDemandInTwos();
        selectMarch(QString());
        load(answer);
        if (answer == ui::Button::No) {
            ASSERT_FALSE(screen->MainTable->allFetched());
            expectRows(kMarch, false);
        }
        expectRows(kMarch);
        expectLastIsClosing();

        select(901, QStringLiteral("90003"), QDate(2025, 6, 1), QDate(2025, 6, 30));
        load(answer);
        expectRows(kJune);
        expectLastIsClosing();
        EXPECT_EQ(balance("SALDO_ATUAL_KG"), "0,750");
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

TEST_F(SaldoCorrenteTest, ShownFormattedCaptionedAndNegativesInTheBlocksRed)
{
    insertJune();
    open();
    screen->width = 1366;  // not the offscreen screen's 800, where the block has a fixed place
    select(901, QStringLiteral("90003"), QDate(2025, 6, 1), QDate(2025, 6, 30));
    load(ui::Button::Yes);
    ui::GridView& view = grid();
    const int un = view.columnIndex(QStringLiteral("SALDO_UNIDADE"));
    const int kg = view.columnIndex(QStringLiteral("SALDO_QUANTIDADE"));
    ASSERT_EQ(un, view.columnIndex(QStringLiteral("DESC_HISTORICO")) + 1) << "after the ledger's own columns";
    ASSERT_EQ(kg, un + 1);
    EXPECT_EQ(view.column(un)->caption(), "Saldo Unidade");
    EXPECT_EQ(view.column(kg)->caption(), "Saldo Quantidade");
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::Spanish);
    EXPECT_EQ(view.column(un)->caption(), "Saldo Unidad");
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::English);
    EXPECT_EQ(view.column(kg)->caption(), "Balance Quantity");
    ui::LangDispatcher::current()->setActiveLanguage(ui::LangDispatcher::Portuguese);

    // 2003: -5 / -1, bold red; 2006: 0.75 / -2, blue (the focused first row is bold anyway).
    const QAbstractItemModel* model = view.model();
    int row2003 = -1, row2006 = -1;
    for (int r = 0; r < view.rowCount(); ++r) {
        const qint64 seq = view.value(r, QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong();
        if (seq == 2003)
            row2003 = r;
        else if (seq == 2006)
            row2006 = r;
    }
    ASSERT_GE(row2003, 0);
    ASSERT_GE(row2006, 0);
    EXPECT_EQ(view.displayText(row2003, QStringLiteral("SALDO_QUANTIDADE")), "-5,000");
    EXPECT_EQ(view.displayText(row2003, QStringLiteral("SALDO_UNIDADE")), "-1");
    const QModelIndex negative = model->index(row2003, kg);
    EXPECT_EQ(model->data(negative, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_TRUE(model->data(negative, Qt::FontRole).value<QFont>().bold());
    const QModelIndex positive = model->index(row2006, kg);
    EXPECT_EQ(model->data(positive, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_FALSE(model->data(positive, Qt::FontRole).value<QFont>().bold());
    // Pictures at both widths, loaded again at each.
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        screen->width = size.width();
        screen->setWindowState(Qt::WindowNoState);
        screen->resize(size);
        load(ui::Button::Yes);
        view.scrollTo(model->index(row2003, kg));
        QApplication::processEvents();
        screenshot(screen, QStringLiteral("saldo-corrente-%1.png").arg(size.width()));
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// A row's balance is the movement's, wherever a sort or a filter puts it.
TEST_F(SaldoCorrenteTest, SortsAndFiltersKeepEachMovementsBalance)
{
    open();
    db::Query& q = *screen->MainTable;

    // Load on demand, sorted by the server on the balance date going down, read in batches.
    onDemandInTwos();
    selectMarch(QString());
    load(ui::Button::No);
    const int dateColumn = grid().columnIndex(QStringLiteral("DATA_SALDO"));
    grid().setSortOrder(dateColumn, ui::SortOrder::Ascending);
    emit grid().headerClicked(dateColumn);
    ASSERT_TRUE(failures->texts.empty()) << joined(failures->texts);
    ASSERT_TRUE(q.isActive());
    ASSERT_FALSE(q.allFetched());
    EXPECT_EQ(q.rows().number(0, q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"))), 1008);
    expectRows(kMarch, false);
    expectRows(kMarch);
    // A title click on a balance asks nothing of the server (it cannot sort the module's figures).
    const QStringList before = q.sql();
    emit grid().headerClicked(grid().columnIndex(QStringLiteral("SALDO_UNIDADE")));
    EXPECT_EQ(q.sql(), before);

    // A criterion: the rows held are not the whole load; each keeps its own balance.
    for (const ui::Button answer : {ui::Button::No, ui::Button::Yes}) {
        SCOPED_TRACE(answer == ui::Button::Yes ? "all rows" : "load on demand");
        load(answer);
        criterion(QStringLiteral("OPERACAO"), QStringLiteral("S"));
        ASSERT_TRUE(q.isActive());
        q.fetchAll();
        EXPECT_EQ(q.recordCount(), 2);
        expectRows(kMarch);
    }

    // A criterion on a balance selects by each movement's balance, which the database finds for
    // the whole load, whatever rows a batch holds.
    const struct {
        const char* field;
        const char* op;
        const char* value;
        std::vector<qint64> entries;
    } onBalances[] = {
        {"SALDO_UNIDADE", "MAIOR", "10", {1004, 1008}},
        {"SALDO_QUANTIDADE", "ENTRE", "100", {1004, 1007, 1008}},
        {"SALDO_QUANTIDADE", "IGUAL", "19.5", {1011}},
    };
    for (const ui::Button answer : {ui::Button::No, ui::Button::Yes}) {
        for (const auto& c : onBalances) {
            SCOPED_TRACE(std::string(c.field) + " " + c.op + (answer == ui::Button::Yes ? " all rows" : " on demand"));
            load(answer);
            criterion(QString::fromLatin1(c.field), QString::fromLatin1(c.value), QString::fromLatin1(c.op),
                      QStringLiteral("140"));
            ASSERT_TRUE(failures->texts.empty()) << joined(failures->texts);
            ASSERT_TRUE(q.isActive());
            q.fetchAll();
            std::vector<qint64> got;
            for (int r = 0; r < q.recordCount(); ++r)
                got.push_back(qint64(q.rows().number(r, q.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL")))));
            std::sort(got.begin(), got.end());  // in the server's order of the earlier title click
            EXPECT_EQ(got, c.entries);
            expectRows(kMarch);
        }
    }

    // All rows, sorted and filtered by the grid itself.
    criterion(QString(), QString());
    load(ui::Button::Yes);
    ui::GridView& view = grid();
    view.setSortOrder(view.columnIndex(QStringLiteral("SALDO_QUANTIDADE")), ui::SortOrder::Descending);
    ASSERT_EQ(view.rowCount(), 6);
    EXPECT_EQ(view.value(0, QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong(), 1005);
    view.setColumnFilter(view.columnIndex(QStringLiteral("CODIGO_MATERIAL")), 9002.0);
    ASSERT_EQ(view.rowCount(), 3);
    for (int r = 0; r < view.rowCount(); ++r) {
        const qint64 seq = view.value(r, QStringLiteral("SEQUENCIAL_MATERIAL")).toLongLong();
        EXPECT_EQ(view.value(r, QStringLiteral("SALDO_QUANTIDADE")).toDouble(), kMarch.at(seq).kg) << seq;
        EXPECT_EQ(view.value(r, QStringLiteral("SALDO_UNIDADE")).toDouble(), kMarch.at(seq).un) << seq;
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// A criterion on a balance together with one on a plain column, in batches of two: the balances
// the database keeps for the load answer every batch, each row keeps its own balance, and the
// rows come in entry order.
TEST_F(SaldoCorrenteTest, ABalanceCriterionWithAPlainOneInBothModes)
{
    open();
    db::Query& q = *screen->MainTable;
    for (const ui::Button answer : {ui::Button::No, ui::Button::Yes}) {
        SCOPED_TRACE(answer == ui::Button::Yes ? "all rows" : "load on demand");
        onDemandInTwos();
        selectMarch(QString());
        load(answer);
        // 1004 110, 1007 139 and 1008 130 lie between 100 and 140; of them 1007 alone is an exit.
        criteria({{QStringLiteral("SALDO_QUANTIDADE"), QStringLiteral("100"), QStringLiteral("ENTRE"), QStringLiteral("140")},
                  {QStringLiteral("OPERACAO"), QStringLiteral("E"), QStringLiteral("IGUAL"), QString()}});
        ASSERT_TRUE(failures->texts.empty()) << joined(failures->texts);
        ASSERT_TRUE(q.isActive());
        if (answer == ui::Button::No) {
            EXPECT_FALSE(q.allFetched());
            EXPECT_EQ(entriesHeld(), (std::vector<qint64>{1004, 1008}));
        }
        q.fetchAll();
        EXPECT_EQ(entriesHeld(), (std::vector<qint64>{1004, 1008}));
        expectRows(kMarch);

        // The same load asked again with the other operation: the kept balances, not the first answer.
        criteria({{QStringLiteral("SALDO_QUANTIDADE"), QStringLiteral("100"), QStringLiteral("ENTRE"), QStringLiteral("140")},
                  {QStringLiteral("OPERACAO"), QStringLiteral("S"), QStringLiteral("IGUAL"), QString()}});
        ASSERT_TRUE(q.isActive());
        q.fetchAll();
        EXPECT_EQ(entriesHeld(), (std::vector<qint64>{1007}));
        expectRows(kMarch);
        criterion(QString(), QString());
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);
}

// The ledger with its real export command.
class ExportingLedger : public ledgertest::TestLedger {
protected:
    void ExportaGrid() override { TF_Conta_Corrente_Produto::ExportaGrid(); }
};

// The export of a ledger loaded on demand reads every row and writes both balances, read back
// by openpyxl: "entry;units;quantity" per row under the captions.
TEST_F(SaldoCorrenteTest, TheExportCarriesBothBalances)
{
    screen = new ExportingLedger();
    screen->show();
    onDemandInTwos();
    selectMarch(QString());
    load(ui::Button::No);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saldos.xlsx"));
    {
        const testsupport::ChosenFile chosen(path);
        whileAnswering(ui::Button::Ok, [this] { screen->btnExportaExcel->click(); });
    }
    EXPECT_TRUE(failures->texts.empty()) << joined(failures->texts);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0].iter_rows(values_only=True))
head = list(rows[0])
a, b = head.index('Saldo Unidade'), head.index('Saldo Quantidade')
def n(v): return ('%g' % v) if isinstance(v, (int, float)) else str(v)
for r in rows[1:]:
    print('%s;%s;%s' % (n(r[0]), n(r[a]), n(r[b])))
)PY"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const auto& [entry, e] : kMarch)
        expected << QStringLiteral("%1;%2;%3").arg(entry).arg(e.un).arg(e.kg);
    EXPECT_EQ(lines, expected);
}

}  // namespace
