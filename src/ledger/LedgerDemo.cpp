/*
 * Drives a ledger screen through one load and records the outcome. runDemo fills the fields, calls
 * their exit handlers and the execute handler, and lets a scoped responder answer the messages;
 * then it saves a picture and the text that summaryOf builds. Loading and writing have separate
 * try blocks, so a failed load still leaves a picture and a summary that names the failure. The
 * summary reads the screen's widgets and query, so it tells what is on display, not what was asked
 * for.
 */
#include "ledger/LedgerDemo.h"

#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridView.h"
#include "ui/Messages.h"
#include "ui/WaitCursor.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QTextStream>

#include <exception>

namespace ledger {

namespace {

// Finds the labels by object name: for c = 1 and ENTRADAS_KG it reads dbtENTRADAS_KG and, with
// withUnit, dbtUnidade2. A label that is not found leaves its part blank. fields must follow the
// order of the four captions.
QString balanceLine(TF_Conta_Corrente_Produto& screen, const char* caption, const char* const fields[4], bool withUnit)
{
    const char* const columns[] = {"Inicial", "Entradas", "Saídas", "Saldo Atual"};
    QStringList parts;
    for (int c = 0; c < 4; ++c) {
        const auto* value = screen.GroupBox1->findChild<QLabel*>(QStringLiteral("dbt") + QString::fromLatin1(fields[c]));
        QString text = value ? value->text() : QString();
        if (withUnit) {
            if (const auto* unit = screen.GroupBox1->findChild<QLabel*>(QStringLiteral("dbtUnidade%1").arg(c + 1)))
                text += QLatin1Char(' ') + unit->text();
        }
        parts << QString::fromUtf8(columns[c]) + QLatin1Char(' ') + text;
    }
    return QStringLiteral("balances (%1): ").arg(QString::fromUtf8(caption)) + parts.join(QStringLiteral(" | "));
}

QString summaryOf(TF_Conta_Corrente_Produto& screen, bool answerYes, const QStringList& messages, const QString& failure)
{
    QStringList lines;
    lines << QStringLiteral("Conta Corrente Produto (headless demo)");
    lines << QStringLiteral("warehouse: %1 - %2").arg(screen.EdAlmoxarifado->text(), screen.lbAlmoxarifado->text());
    // An empty product field is written as 0, the number that selects all products.
    lines << QStringLiteral("product: %1 - %2")
                 .arg(screen.Edit1->text().isEmpty() ? QStringLiteral("0") : screen.Edit1->text(), screen.Label2->text());
    lines << QStringLiteral("period: %1 to %2").arg(screen.DateEdit1->text(), screen.DateEdit2->text());
    lines << QStringLiteral("dynamic filters: %1").arg(answerYes ? QStringLiteral("yes (all rows fetched)")
                                                                 : QStringLiteral("no (load on demand)"));
    // The record count is a total only once everything is fetched; before that it grows as rows
    // are read, so the line says so.
    db::Query& ledger = *screen.MainTable;
    if (!ledger.isActive())
        lines << QStringLiteral("rows: none (the ledger is not open)");
    else if (ledger.allFetched())
        lines << QStringLiteral("rows: %1").arg(ledger.recordCount());
    else
        lines << QStringLiteral("rows: %1 fetched so far (more on demand)").arg(ledger.recordCount());

    ui::GridView* view = screen.cxGrid1DBTVMainTable;
    QStringList totals;
    // Footer items have their own numbering; footerItemColumn leads from an item to the column
    // whose caption it needs.
    for (int item = 0; item < view->footerItemCount(); ++item)
        totals << view->column(view->footerItemColumn(item))->caption() + QLatin1Char(' ') + view->footerText(item);
    lines << QStringLiteral("footer totals: ") + totals.join(QStringLiteral(" | "));

    // isVisibleTo asks whether the block would show if the screen did, so a screen that is itself
    // hidden does not make the balances look absent.
    if (screen.GroupBox1->isVisibleTo(&screen)) {
        const char* const units[] = {"SALDO_ANTERIOR_UN", "ENTRADAS_UN", "SAIDAS_UN", "SALDO_ATUAL_UN"};
        const char* const quantities[] = {"SALDO_ANTERIOR_KG", "ENTRADAS_KG", "SAIDAS_KG", "SALDO_ATUAL_KG"};
        lines << balanceLine(screen, "Unidade", units, false);
        lines << balanceLine(screen, "Quantidade", quantities, true);
    } else {
        lines << QStringLiteral("balances: not shown (no product, or no rows)");
    }
    for (const QString& m : messages)
        lines << QStringLiteral("message: ") + m;
    lines << (failure.isEmpty() ? QStringLiteral("result: loaded") : QStringLiteral("result: failed: ") + failure);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

bool runDemo(TF_Conta_Corrente_Produto& screen, double warehouse, double product, const QDate& first,
             const QDate& last, bool answerYes, const QString& screenshotPath, const QString& summaryPath)
{
    QStringList messages;
    QString failure;
    try {
        // The responder must outlive the load and the events processed after it, hence its place
        // at the top of the try block.
        const ui::ScopedResponder answers([&](const ui::MessageRequest& r) {
            if (!r.isDialog && r.title == QStringLiteral("Ativar Filtros Dinâmicos"))
                return answerYes ? ui::Button::Yes : ui::Button::No;
            // Line breaks inside a message become blanks, so each message keeps to one line of the
            // summary.
            messages << r.title + QStringLiteral(": ") + QString(r.text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            return r.defaultButton != ui::Button::None ? r.defaultButton : ui::Button::Ok;
        });
        // The exit handlers are called by hand because no focus leaves a field here. Both dates
        // are set before the click that starts the load.
        screen.Edit1->setValue(product);
        screen.Edit1Exit();
        screen.EdAlmoxarifado->setValue(warehouse);
        screen.EdAlmoxarifadoExit();
        screen.DateEdit1->setDate(first);
        screen.DateEdit2->setDate(last);
        screen.b_executaClick();
        // Pending events run while the responder still answers, and before the picture is taken.
        ui::processEvents();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what()).trimmed();
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }

    bool written = false;
    try {
        // A picture that fails to save does not stop the summary; the two results are joined only
        // at the end.
        const bool picture = screen.grab().save(screenshotPath);
        QFile file(summaryPath);
        bool summary = false;
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&file);
            out << summaryOf(screen, answerYes, messages, failure);
            // The stream buffers its text, so a write error such as a full disk may show only
            // after the flush; the status is read after it.
            out.flush();
            summary = out.status() == QTextStream::Ok && file.error() == QFile::NoError;
        }
        written = picture && summary;
    } catch (...) {
        written = false;
    }
    return written && failure.isEmpty();
}

}  // namespace ledger
