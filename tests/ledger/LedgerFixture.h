#pragma once

// Fixture of the ledger tests: the module loaded in process and synchronised with a fresh
// reference ERP database (the test's connection plays the host's, with the ERP's session set
// up), failures that reach the exception handler recorded instead of shown, and a ledger
// screen shown and active on the offscreen platform (whose screen is 800 pixels wide).

#include "support/FailureLog.h"
#include "support/PgCluster.h"
#include "support/Screenshot.h"
#include "support/WhenShown.h"

#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "module/Globals.h"
#include "module/Module.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledgertest {

// The screen with its hooks counted and the screen width under the test's control.
class TestLedger : public TF_Conta_Corrente_Produto {
public:
    // The module's own lookups, as its entry point hands them in.
    TestLedger() : TF_Conta_Corrente_Produto(F_PesquisaGlobal5, F_PesquisaGlobal5Report) {}

    int width = -1;  // -1: the real screen's
    int exports = 0;
    int recalculations = 0;
    int costAdjustments = 0;

protected:
    int screenWidth() const override { return width < 0 ? TF_Conta_Corrente_Produto::screenWidth() : width; }
    void ExportaGrid() override { ++exports; }
    void AtualizaEstoque() override { ++recalculations; }
    void AjustaValorCusto() override { ++costAdjustments; }
};

using testsupport::FailureLog;

// What the screen looked like when a message was asked.
struct Asked {
    ui::MessageRequest request;
    bool waitPanelShown = false;
    bool waitCursor = false;
    int progress = -1;
    QString waitCaption;
};

class LedgerTest : public testsupport::ErpTest {
protected:
    // The screen's criteria filter holding one criterion only, "<field> IGUAL <value>", as the
    // user leaves it in the filter dialog.
    void setOnlyCriterion(const char* field, const char* value)
    {
        db::Query& criteria = *screen->Q_Criterio_Filtro2;
        while (!criteria.isEmpty())
            criteria.deleteRecord();
        criteria.append();
        criteria.fieldByName(QStringLiteral("CONECTOR")).setValue(QStringLiteral("E"));
        criteria.fieldByName(QStringLiteral("CAMPO")).setValue(QString::fromLatin1(field));
        criteria.fieldByName(QStringLiteral("OPERADOR")).setValue(QStringLiteral("IGUAL"));
        criteria.fieldByName(QStringLiteral("VALOR1")).setValue(QString::fromLatin1(value));
        criteria.post();
    }

    void SetUp() override
    {
        ErpTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The host's session: application role, NLS parameters, current company.
        testsupport::exec(conn(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()});
        testsupport::exec(conn(), "CALL talvo.set_nls_parameters()");
        testsupport::exec(conn(), "CALL talvo.pkg_talvo__set_empresa(1::numeric)");
        module::LibInit();
        module::DBSync(conn());
        failures.emplace();
    }
    void TearDown() override
    {
        delete screen.data();
        failures.reset();
        module::LibExit();
        ErpTest::TearDown();
    }

    // Creates the ledger screen, shows it (its show steps run) and makes it the active window.
    TestLedger& open()
    {
        screen = new TestLedger();
        screen->show();
        QApplication::setActiveWindow(screen);
        if (!QTest::qWaitForWindowActive(screen, 2000))
            ADD_FAILURE() << "the ledger did not become active";
        return *screen;
    }

    // Types the selection into the fields (product "" for none) and leaves each code field.
    void select(double warehouse, const QString& product, const QDate& first, const QDate& last)
    {
        screen->Edit1->setText(product);
        screen->Edit1Exit();
        screen->EdAlmoxarifado->setValue(warehouse);
        screen->EdAlmoxarifadoExit();
        screen->DateEdit1->setDate(first);
        screen->DateEdit2->setDate(last);
    }

    // Clicks the load button, answering the dynamic-filter question (and any other message)
    // with answer; returns what was asked, with the screen's state at that moment.
    std::vector<Asked> load(ui::Button answer = ui::Button::No)
    {
        return whileAnswering(answer, [this] { screen->b_executa->click(); });
    }

    std::vector<Asked> whileAnswering(ui::Button answer, const std::function<void()>& action)
    {
        std::vector<Asked> asked;
        const ui::ScopedResponder responder([&](const ui::MessageRequest& r) {
            Asked a;
            a.request = r;
            a.waitPanelShown = screen && screen->pnlAguarde->isVisible();
            a.waitCursor = QApplication::overrideCursor() != nullptr;
            a.progress = screen ? screen->ProgressBar1->value() : -1;
            a.waitCaption = screen ? screen->lblAguarde->text() : QString();
            asked.push_back(a);
            return (r.buttons & answer) ? answer : ui::Button::Ok;
        });
        action();
        return asked;
    }

    // The 901 fixture of March 2025 (see erp/fixtures/small.sql).
    void selectMarch(const QString& product)
    {
        select(901, product, QDate(2025, 3, 1), QDate(2025, 3, 31));
    }

    ui::GridView& grid() { return *screen->cxGrid1DBTVMainTable; }

    // Entry numbers of the ledger rows, fetching them all (the current row moves).
    QStringList entries()
    {
        QStringList list;
        db::Query& q = *screen->MainTable;
        if (!q.isActive())
            return list;
        for (q.first(); !q.eof(); q.next())
            list << q.fieldByName(QStringLiteral("SEQUENCIAL_MATERIAL")).asString();
        q.first();
        return list;
    }

    // Text shown in the balance block for a field (with its unit in the second row).
    QString balance(const char* field)
    {
        const auto* label = screen->GroupBox1->findChild<QLabel*>(QStringLiteral("dbt") + QString::fromLatin1(field));
        return label ? label->text() : QStringLiteral("<no label>");
    }

    std::string hostScalar(const std::string& sql) { return testsupport::scalar(conn(), sql); }
    void hostExec(const std::string& sql) { testsupport::exec(conn(), sql); }

    // Saves a picture of widget into CCP_SHOT_DIR (when set).
    static void screenshot(QWidget* widget, const QString& name) { testsupport::screenshot(widget, name); }

    QPointer<TestLedger> screen;
    std::optional<FailureLog> failures;
};

using testsupport::whenShown;

inline std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts)
        all += t + "\n";
    return all;
}

}  // namespace ledgertest
