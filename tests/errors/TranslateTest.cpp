// The error handler against the reference ERP database: the dialog path with the database's
// translation, the accounting path with the inconsistency screen, and their failures.
#include "errors/TF_Erro.h"
#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"

#include "support/ChosenFile.h"
#include "support/DataBaseTest.h"
#include "data/ExportaGridExcel.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Guard.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using testsupport::scalar;

namespace {

// Acts on every modal window that shows while it is alive (the real exec() runs; the action
// must close the window), and counts them.
class ModalWatcher {
public:
    using Action = std::function<void(QWidget* modal)>;
    // A modal exec() blocks the test but runs its own event loop, and the timer keeps firing
    // inside that loop. This lets the action work on the real window. The watcher must therefore
    // exist before the call that opens the window.
    explicit ModalWatcher(Action action) : m_action(std::move(action))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == m_handled)
                return;
            // Marked before the wait below, because that wait processes events and the timer can
            // fire again during it. Without the mark the same window would be counted and handled
            // twice.
            m_handled = modal;
            m_seen.push_back(modal->objectName());
            // A window that never becomes active is recorded as a failure, yet the action still
            // runs so that the window gets closed and exec() can return.
            if (!QTest::qWaitForWindowActive(modal, 2000))
                ADD_FAILURE() << "modal window never became active";
            // The action may close the window but must not delete it, because its visibility is
            // read right afterwards.
            m_action(modal);
            if (!modal->isVisible())
                m_handled = nullptr;  // closed: the same dialog may show again
        });
        m_timer.start();
    }
    // One name per showing, in order; a dialog that is closed and shown again appears twice.
    const QStringList& seen() const { return m_seen; }

private:
    Action m_action;
    QTimer m_timer;
    // Becomes null when the window is destroyed, so a later window at the same address is not
    // taken for one already handled.
    QPointer<QWidget> m_handled;
    QStringList m_seen;
};

void saveShot(QWidget* widget, const QString& name)
{
    // Pictures are written only when the variable names a folder; otherwise this does nothing. A
    // failed save does not fail the test.
    const QString folder = qEnvironmentVariable("CCP_SHOTS_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        widget->grab().save(folder + QLatin1Char('/') + name);
}

class TranslateTest : public testsupport::DataBaseTest {
protected:
    void SetUp() override
    {
        DataBaseTest::SetUp();
        erro = std::make_unique<TF_Erro>();
        // A rule that answers with everything the translation function received.
        testsupport::exec(conn(), "INSERT INTO talvo.erro_traducao (ordem, padrao, mensagem) "
                                  "VALUES (1, '^(ECO:.*)$', '{1}')");
    }

    void TearDown() override
    {
        // Windows handed to deleteLater are destroyed here, while the base fixture is still in
        // place, instead of lingering into the next test.
        erro.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataBaseTest::TearDown();
    }

    void translate(const std::string& technicalText)
    {
        // Returns only after the windows it opened have closed, and lets an exception from
        // Translate through to the caller. Tests that expect a window create their ModalWatcher
        // first.
        erro->Translate(nullptr, std::runtime_error(technicalText));
    }

    // The stock recalculation over a closed accounting period: the real CTB_ONLINE failure.
    std::string failAccountingRun()
    {
        // The failing call is wanted for more than its text: it also leaves the remembered failure
        // that rememberedFailures() counts and the accounting path needs.
        const std::string text = testsupport::errorText(
            conn(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-01-01', '2025-03-31')");
        EXPECT_NE(text.find("CTB_ONLINE"), std::string::npos) << text;
        return text;
    }

    int recordedRows() { return std::stoi(scalar(conn(), "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao")); }
    int rememberedFailures()
    {
        // The failure is remembered in advisory locks, one for each of the three class ids, so a
        // remembered failure counts as 3 and a reset one as 0. Locks held at session level survive
        // the rollback of the failing call, which inserted rows would not. The pid filter leaves
        // out locks of other sessions.
        return std::stoi(scalar(conn(), "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                        "AND pid = pg_backend_pid() AND classid::bigint IN (730101, 730102, 730103)"));
    }
    // Taken from the server because the date on the test machine can differ around midnight or in
    // another time zone.
    std::string serverToday() { return scalar(conn(), "SELECT to_char(localtimestamp, 'DD/MM/YYYY')"); }

    std::unique_ptr<TF_Erro> erro;
};

TEST_F(TranslateTest, WholeMultiLineTextReachesTheTranslationAndTheMemoShowsCrLf)
{
    // Covers double spaces, an accented word and an empty line, so trimming or a cut at the first
    // line would show in the comparison.
    const std::string technical = "ECO: ERRO:  primeira linha\nDETAIL:  segunda linha, ação\nCONTEXT:  terceira\n\nfim";
    QString memo;
    bool hadFocus = false;
    ModalWatcher watcher([&](QWidget* modal) {
        // Text and focus are read while the dialog is open; the focus could not be checked once it
        // has closed.
        memo = erro->Memo1->toPlainText();
        hadFocus = erro->Memo1->hasFocus();
        saveShot(modal, QStringLiteral("error-dialog-multiline.png"));
        erro->SpeedButton1->click();
    });
    translate(technical);
    ASSERT_EQ(watcher.seen(), QStringList{QStringLiteral("F_Erro")});
    EXPECT_EQ(erro->memoText(),
              QStringLiteral("ECO: ERRO:  primeira linha\r\nDETAIL:  segunda linha, ação\r\nCONTEXT:  terceira\r\n\r\nfim"));
    // The edit control hands its lines back joined by a bare LF, so it differs from memoText()
    // only in the line ends.
    EXPECT_EQ(memo, QStringLiteral("ECO: ERRO:  primeira linha\nDETAIL:  segunda linha, ação\nCONTEXT:  terceira\n\nfim"));
    // The technical text keeps the line ends it arrived with; only the displayed message is
    // converted.
    EXPECT_EQ(erro->sMensagemTecnica, QString::fromStdString(technical));
    EXPECT_TRUE(hadFocus);
    EXPECT_FALSE(erro->isVisible());
}

TEST_F(TranslateTest, RealServerErrorIsTranslatedFromItsDetailLine)
{
    db::Query q;
    // Material 9001 already exists, so the insert breaks the unique key and the server itself
    // words the error.
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("INSERT INTO talvo_mat.material (codigo_material, descricao, codigo_unidade_medida) "
                             "VALUES (9001, 'DUPLICADO', 'KG')")});
    std::string technical;
    try {
        q.execSql();
    } catch (const db::DatabaseError& e) {
        technical = e.what();
    }
    // Also catches an insert that did not throw: technical would still be empty and contain no
    // line break.
    ASSERT_NE(technical.find('\n'), std::string::npos) << technical;  // primary line plus DETAIL
    ModalWatcher watcher([&](QWidget*) { erro->SpeedButton1->click(); });
    erro->Translate(nullptr, db::DatabaseError(technical));
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(erro->memoText(), QStringLiteral("Registro duplicado: já existe um registro com CODIGO_MATERIAL = 9001."));
}

TEST_F(TranslateTest, ClipboardHoldsBothTextsExactlyAndEnterCloses)
{
    // The doubled backslash reaches the server as \n inside an E'' string and becomes a real line
    // break in the message.
    testsupport::exec(conn(), "INSERT INTO talvo.erro_traducao (ordem, padrao, mensagem) "
                              "VALUES (2, 'FALHA_TESTE', E'Não foi possível gravar.\\nVerifique o lote.')");
    const std::string technical = "ORA-20999: FALHA_TESTE no lote\nDETAIL:  lote 2025/017\n";
    // A known earlier content ensures that the final comparison can only pass if the copy really
    // happened.
    QApplication::clipboard()->setText(QStringLiteral("anterior"));
    bool closedByEnter = false;
    ModalWatcher watcher([&](QWidget*) {
        EXPECT_EQ(erro->PopupMenu1->actions(), (QList<QAction*>{erro->Copiarinformaestcnicas1, erro->Fechar1}));
        EXPECT_EQ(erro->Copiarinformaestcnicas1->text(), QStringLiteral("Copiar informações técnicas"));
        EXPECT_EQ(erro->Fechar1->text(), QStringLiteral("Fechar"));
        erro->Copiarinformaestcnicas1->trigger();
        QTest::keyClick(erro->Memo1, Qt::Key_Return);
        // If Enter does not close the dialog, the button does, so a broken shortcut ends as a
        // failed check and not as a test that hangs.
        closedByEnter = !erro->isVisible();
        if (!closedByEnter)
            erro->SpeedButton1->click();
    });
    translate(technical);
    EXPECT_TRUE(closedByEnter);
    // The displayed message has CR LF line ends, while the technical text keeps its own LF. That
    // text already ends in a line break, hence the LF followed by CR LF at the end.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n"
                             "Não foi possível gravar.\r\nVerifique o lote.\r\n"
                             "\r\n"
                             "****** Mensagem Técnica ******\r\n"
                             "ORA-20999: FALHA_TESTE no lote\nDETAIL:  lote 2025/017\n\r\n"));
}

TEST_F(TranslateTest, SecondFailureShowsAndCopiesOnlyItsOwnTexts)
{
    // Both showings copy, so the clipboard ends with what the second one wrote. Text left over
    // from the first failure, such as "linha dois", would appear in it.
    ModalWatcher watcher([&](QWidget*) {
        erro->Copiarinformaestcnicas1Click();
        erro->SpeedButton1->click();
    });
    translate("ECO: primeira falha\nlinha dois");
    translate("ECO: segunda falha");
    ASSERT_EQ(watcher.seen().size(), 2);
    EXPECT_EQ(erro->memoText(), QStringLiteral("ECO: segunda falha"));
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\nECO: segunda falha\r\n\r\n"
                             "****** Mensagem Técnica ******\r\nECO: segunda falha\r\n"));
}

// A failure raised while the dialog shows an earlier one (from a timer or a nested loop) waits:
// the user first reads the earlier message to the end, then the later one.
TEST_F(TranslateTest, AFailureWhileTheDialogIsOpenIsShownAfterTheFirstCloses)
{
    QStringList memos;
    QString memoAfterSecond;
    bool raisedSecond = false;
    ModalWatcher watcher([&](QWidget*) {
        memos << erro->memoText();
        // The watcher acts again when the second message shows; without this flag every showing
        // would raise yet another failure.
        if (!raisedSecond) {
            raisedSecond = true;
            translate("ECO: segunda falha");
            // The nested call has returned by now, and the first message must still be the one on
            // display.
            memoAfterSecond = erro->memoText();
        }
        erro->SpeedButton1->click();
    });
    translate("ECO: primeira falha");
    EXPECT_EQ(memoAfterSecond, QStringLiteral("ECO: primeira falha"));
    // Read straight after the outer call, so that call must have shown both messages before
    // returning.
    EXPECT_EQ(memos, (QStringList{QStringLiteral("ECO: primeira falha"), QStringLiteral("ECO: segunda falha")}));
    EXPECT_EQ(erro->sMensagemTecnica, QStringLiteral("ECO: segunda falha"));
    EXPECT_FALSE(erro->isVisible());
}

// The module's own failures are not database errors: the reference database gives them back in
// their own words, while a server error without a rule still gets the general message.
TEST_F(TranslateTest, TheModulesOwnMessageIsShownInItsOwnWords)
{
    // The chosen name has an extension the export does not support, which makes it fail with the
    // module's own message.
    testsupport::ChosenFile chosen(QStringLiteral("dados.csv"));
    ui::GridView grid;
    // The guard passes exceptions to the installed handler. This one captures the fixture, so the
    // previous handler is put back before the assertions, where a fatal one could leave the test
    // early.
    const ui::ExceptionHandler handler = ui::setExceptionHandler(
        [this](QObject* sender, const std::exception& e) { erro->Translate(sender, e); });
    QStringList memos;
    ModalWatcher watcher([&](QWidget*) {
        memos << erro->memoText();
        erro->SpeedButton1->click();
    });
    ui::guard(nullptr, [&] { ExportaGridExcel(&grid); });
    translate("ERROR:  could not serialize access due to concurrent update");
    ui::setExceptionHandler(handler);
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[0], QStringLiteral("Extensão de arquivo não suportada!"));
    EXPECT_TRUE(memos[1].startsWith(QStringLiteral("Ocorreu um erro não previsto"))) << memos[1].toStdString();
}

TEST_F(TranslateTest, NullTranslationShowsAnEmptyMessage)
{
    // The replacement answers NULL whatever the text, so no rule can supply a message; the dialog
    // must still open.
    testsupport::exec(conn(), "CREATE OR REPLACE FUNCTION talvo.pkg_erro__mensagem_erro(p_texto text) "
                              "RETURNS text LANGUAGE sql AS $$ SELECT NULL::text $$");
    ModalWatcher watcher([&](QWidget*) { erro->SpeedButton1->click(); });
    translate("qualquer falha");
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(erro->memoText(), QString());
}

TEST_F(TranslateTest, AccountingRunShowsTheRecordedInconsistenciesThenResets)
{
    testsupport::exec(conn(), "CALL talvo.pkg_talvo__set_empresa(9)");
    const std::string failure = failAccountingRun();
    // Confirms there is something to reset; otherwise the final check for 0 would prove nothing.
    ASSERT_EQ(rememberedFailures(), 3);

    // Tells whether the screen still exists after the call. Everything else is copied out inside
    // the action, while the screen is open.
    QPointer<QWidget> screen;
    QStringList captions;
    std::vector<int> widths;
    std::vector<Qt::Alignment> headerAlignments;
    QStringList keys;
    QString footer, empresa, periodo, descricao, caption, hint;
    bool printPresent = false;
    ModalWatcher watcher([&](QWidget* modal) {
        screen = modal;
        auto* s = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(modal);
        ASSERT_NE(s, nullptr);
        caption = s->windowTitle();
        ui::GridView* grid = s->cxGrid1;
        for (int c = 0; c < grid->columnCount(); ++c) {
            captions << grid->column(c)->caption();
            widths.push_back(grid->horizontalHeader()->sectionSize(c));
            headerAlignments.push_back(grid->column(c)->headerAlignment());
        }
        for (int r = 0; r < grid->rowCount(); ++r)
            keys << grid->displayText(r, QStringLiteral("CHAVE"));
        // Row 1 is the second row, movement 1002, whose long history is cut to 250 characters in
        // the grid.
        descricao = grid->displayText(1, QStringLiteral("DESCRICAO"));
        footer = grid->footerText(0);
        empresa = s->sEmpresaContabil;
        periodo = s->sPeriodoContabil;
        printPresent = s->B_Imprime->isVisible() && s->B_Imprime->text() == QStringLiteral("&Imprime");
        hint = s->B_Imprime->hint();
        saveShot(modal, QStringLiteral("inconsistency-screen.png"));
        QTest::keyClick(grid, Qt::Key_Escape);  // Esc leaves through B_Sair
    });
    translate(failure);

    ASSERT_EQ(watcher.seen(), QStringList{QStringLiteral("F_ProcessarContabilizacaoInconsistencia")});
    EXPECT_EQ(caption, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(captions, (QStringList{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"}));
    ASSERT_EQ(widths.size(), 6u);
    // The last column is left out because it stretches with the window and has no fixed width.
    EXPECT_EQ(std::vector<int>(widths.begin(), widths.end() - 1), (std::vector<int>{76, 74, 69, 126, 146}));
    EXPECT_GT(widths.back(), 300);  // the description takes the rest
    for (Qt::Alignment a : headerAlignments)
        EXPECT_EQ(a & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(keys, (QStringList{"1001", "1002"}));
    EXPECT_EQ(descricao.size(), 250);  // movement 1002 carries a long history
    EXPECT_EQ(footer, QStringLiteral("Total:2"));
    EXPECT_EQ(empresa, QStringLiteral("EMPRESA DE TESTES DO CONTA CORRENTE LTDA"));
    const QString today = QString::fromStdString(serverToday());
    // Both ends of the period are the server's current day, although the failed run covered
    // January to March 2025.
    EXPECT_EQ(periodo, today + QStringLiteral(" a ") + today);
    EXPECT_TRUE(printPresent);
    EXPECT_EQ(hint, QStringLiteral("Imprimir o relatório"));

    // Shown and closed; destroyed only once pending events run; reset in the database.
    EXPECT_FALSE(erro->isVisible());
    // The screen must outlive the call: it is only scheduled for deletion, so its closed state can
    // still be read.
    ASSERT_FALSE(screen.isNull());
    EXPECT_FALSE(screen->isVisible());
    // Deferred deletions are normally carried out by a running event loop. The test has returned
    // from it, so they are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(recordedRows(), 0);
    EXPECT_EQ(rememberedFailures(), 0);
}

TEST_F(TranslateTest, AccountingRunWithoutCompanyHeadsTheReportWithTodas)
{
    // No company is set here, unlike in the previous test, and that is what produces "<Todas>".
    const std::string failure = failAccountingRun();
    QString empresa;
    int rows = 0;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* s = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(modal);
        ASSERT_NE(s, nullptr);
        empresa = s->sEmpresaContabil;
        rows = s->cxGrid1->rowCount();
        // Leaves through the button itself, where the previous test used Esc.
        s->B_Sair->click();
    });
    translate(failure);
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(empresa, QStringLiteral("<Todas>"));
    EXPECT_GE(rows, 2);
    EXPECT_EQ(recordedRows(), 0);
}

TEST_F(TranslateTest, AccountingRunWithNothingRecordedShowsNothingAndStillResets)
{
    // A remembered failure of a period without movements in a closed accounting period.
    testsupport::exec(conn(), "CALL talvo_fis.pkg_inconsistencia_contabil__registra_falha("
                              "'2025-03-01', '2025-03-31', 9)");
    // The locks come from the direct call above, so there is a failure to reset but no movement to
    // list.
    ASSERT_EQ(rememberedFailures(), 3);
    ui::MessageRecorder messages;
    // Closes whatever opens by mistake, so that the test fails on the checks below and does not
    // hang.
    ModalWatcher watcher([&](QWidget* modal) { modal->close(); });
    translate("ORA-20010: CTB_ONLINE - periodo fechado\nCONTEXT:  PL/pgSQL function");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watcher.seen().isEmpty());
    EXPECT_EQ(messages.count(), 0);
    // The reset must happen even though no screen was shown.
    EXPECT_EQ(rememberedFailures(), 0);
    EXPECT_EQ(recordedRows(), 0);
    EXPECT_TRUE(erro->sMensagemTecnica.isEmpty());  // the failure's text is not shown anywhere
}

TEST_F(TranslateTest, CtbOnlineOnlyInExactCase)
{
    testsupport::exec(conn(), "CALL talvo.pkg_talvo__set_empresa(9)");
    // The returned text is not needed, only the remembered failure. It serves both calls below:
    // the first must leave it alone and the second must consume it.
    failAccountingRun();
    ModalWatcher watcher([&](QWidget* modal) {
        // Either window may appear, so the action can close both; the names seen then tell which
        // path ran.
        if (modal == erro.get())
            erro->SpeedButton1->click();
        else
            modal->close();
    });
    translate("ORA-20010: ctb_online - O período contábil está fechado.");
    ASSERT_EQ(watcher.seen(), QStringList{QStringLiteral("F_Erro")});
    // The ORA-20010 prefix is removed and the rest is shown as it came.
    EXPECT_EQ(erro->memoText(), QStringLiteral("ctb_online - O período contábil está fechado."));
    EXPECT_EQ(rememberedFailures(), 3);  // the accounting path did not run

    // The marker must be found anywhere in the text, not only in its first line.
    translate("ORA-06512: at line 1\nORA-20010: CTB_ONLINE");  // after another error number
    ASSERT_EQ(watcher.seen().size(), 2);
    EXPECT_EQ(watcher.seen().last(), QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(rememberedFailures(), 0);
}

TEST_F(TranslateTest, FailingScreenStillResetsAndThePropagatedFailureIsShownByTheGuard)
{
    testsupport::exec(conn(), "CALL talvo.pkg_talvo__set_empresa(9)");
    // The run has to fail for its own reason first; the table it needs is renamed only afterwards.
    const std::string failure = failAccountingRun();
    // The company lookup of the screen's creation fails.
    testsupport::exec(conn(), "ALTER TABLE talvo_fis.empresa RENAME TO empresa_fora");
    ModalWatcher watcher([&](QWidget* modal) { modal->close(); });
    // Called without a guard, so the error from the screen's creation leaves Translate and can be
    // checked here.
    EXPECT_THROW(translate(failure), db::DatabaseError);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watcher.seen().isEmpty());
    // The reset must run on the way out of the exception too, or the next accounting failure would
    // start with this one still remembered.
    EXPECT_EQ(rememberedFailures(), 0);
    // Counts only rows under this session's key, so rows of other sessions cannot disturb the
    // result.
    EXPECT_EQ(std::stoi(scalar(conn(), "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao_sessao "
                                       "WHERE chave_sessao = talvo.chave_sessao()")),
              0);
}

TEST_F(TranslateTest, LostConnectionCannotTranslateAndTheGuardShowsTheTechnicalText)
{
    // End the module's session from outside, as a dropped network would.
    auto admin = db().connect();
    // Read before the session ends, since conn() cannot answer afterwards. The termination goes
    // through a second connection, and nothing below queries conn() again.
    const std::string pid = scalar(conn(), "SELECT pg_backend_pid()");
    testsupport::exec(admin.get(), "SELECT pg_terminate_backend(" + pid + ")");

    const std::string technical = "ERRO:  falha original\nDETAIL:  linha técnica";
    ModalWatcher watcher([&](QWidget* modal) { modal->close(); });
    EXPECT_THROW(translate(technical), std::exception);
    EXPECT_TRUE(watcher.seen().isEmpty());

    ui::MessageRecorder messages;
    // This handler fails too, because Translate needs the lost connection. The guard must then
    // show the original text by itself, not the connection error raised inside the handler.
    const ui::ExceptionHandler previous = ui::setExceptionHandler(
        [this](QObject* sender, const std::exception& e) { erro->Translate(sender, e); });
    ui::guard(nullptr, [&] { throw std::runtime_error(technical); });
    // Restored before the assertions, because the handler captures this fixture and must not
    // outlive it.
    ui::setExceptionHandler(previous);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QString::fromStdString(technical));
    EXPECT_TRUE(watcher.seen().isEmpty());
}

// Needs no fixture: the dialog is built without a database and never shown, so these values come
// from its construction alone.
TEST(ErrorDialogLook, SizesTextsAndFocus)
{
    TF_Erro dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("F_Erro"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mensagem"));
    EXPECT_EQ(dialog.size(), QSize(479, 208));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.Image1->geometry(), QRect(0, 0, 479, 208));
    EXPECT_EQ(dialog.Image2->geometry(), QRect(164, 14, 53, 57));
    EXPECT_EQ(dialog.Memo1->geometry(), QRect(159, 71, 305, 90));
    EXPECT_EQ(dialog.SpeedButton1->geometry(), QRect(270, 169, 100, 25));
    EXPECT_EQ(dialog.SpeedButton1->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(dialog.SpeedButton1->font().bold());
    EXPECT_EQ(dialog.SpeedButton1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
    EXPECT_EQ(dialog.Memo1->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_EQ(dialog.Memo1->font().pointSize(), 8);
    // This shortcut is what lets Enter close the dialog while the memo has the focus.
    EXPECT_EQ(dialog.Fechar1->shortcut(), QKeySequence(Qt::Key_Return));
    // The memo is the only control that takes the focus.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // Only direct children are checked. The memo's inner widgets belong to the memo, and the
        // popup menu is a window of its own.
        if (w != dialog.Memo1 && w->parentWidget() == &dialog && !qobject_cast<QMenu*>(w)) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
        }
    }
}

} // namespace
