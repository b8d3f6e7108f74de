/*
 * Dialog that asks for a period and has the database recalculate the stock for it. Each time the
 * program shows the window, showEvent() runs FormShow(), which resets both date boxes. The button
 * runs SpeedButton2Click(), which takes in the dates, asks for consent, binds them as DATA_INICIAL
 * and DATA_FINAL and executes the statement from ledger::stockRecalculationSql(). A failure is
 * held until the query is gone, then sorted by causaContabil(): a refusal of the accounting run
 * ends in the text of avisoNadaRecalculado(), and other failures are thrown on.
 */
#include "ledger/TF_AtualizaEstoque.h"

#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ledger/LedgerStatements.h"
#include "ledger/MaskedDateEdit.h"
#include "ui/BusyScope.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

// The controls are created as children of clientArea(), so Qt's parent ownership deletes them and
// the raw pointers need no cleanup here.
TF_AtualizaEstoque::TF_AtualizaEstoque(QWidget* parent)
    : TF_Single_Form5(parent), Label1(new QLabel(QStringLiteral("Período"), clientArea())),
      AdrockDateTimeEdit1(new MaskedDateEdit(clientArea())), AdrockDateTimeEdit2(new MaskedDateEdit(clientArea())),
      SpeedButton2(new framework::SpeedButton(clientArea())), Gauge1(new QProgressBar(clientArea()))
{
    setObjectName(QStringLiteral("F_AtualizaEstoque"));
    resize(width(), 230);

    Label1->setObjectName(QStringLiteral("Label1"));
    AdrockDateTimeEdit1->setObjectName(QStringLiteral("AdrockDateTimeEdit1"));
    AdrockDateTimeEdit2->setObjectName(QStringLiteral("AdrockDateTimeEdit2"));
    AdrockDateTimeEdit1->setFixedWidth(140);
    AdrockDateTimeEdit2->setFixedWidth(140);

    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setFont(framework::screenFont(8, true));
    QPalette pal = SpeedButton2->palette();
    pal.setColor(QPalette::ButtonText, framework::navyColor());
    pal.setColor(QPalette::WindowText, framework::navyColor());
    SpeedButton2->setPalette(pal);
    SpeedButton2->setFixedSize(169, 31);

    // The three texts of each binding are Portuguese, Spanish and English, in that order. The
    // button's ampersand stands before a "t" in all three, so its shortcut stays the same when the
    // language changes.
    siLang_F_Single_Form5->bind(this, "windowTitle", QStringLiteral("Atualiza Estoque"),
                                QStringLiteral("Actualiza Stock"), QStringLiteral("Update Stock"));
    siLang_F_Single_Form5->bind(Label1, "text", QStringLiteral("Período"), QStringLiteral("Período"),
                                QStringLiteral("Period"));
    siLang_F_Single_Form5->bind(SpeedButton2, "text", QStringLiteral("A&tualiza Estoque"),
                                QStringLiteral("Ac&tualiza Stock"), QStringLiteral("Upda&te Stock"));

    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setFixedHeight(17);
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    QPalette gauge = Gauge1->palette();
    gauge.setColor(QPalette::Highlight, framework::navyColor());
    Gauge1->setPalette(gauge);

    auto* layout = new QVBoxLayout(clientArea());
    // No side margins here, so the gauge spans the full width; the two rows above it bring their
    // own 16 pixels.
    layout->setContentsMargins(0, 8, 0, 0);
    auto* period = new QHBoxLayout();
    period->setContentsMargins(16, 0, 16, 0);
    period->addWidget(Label1);
    period->addWidget(AdrockDateTimeEdit1);
    period->addWidget(AdrockDateTimeEdit2);
    period->addStretch(1);
    layout->addLayout(period);
    auto* action = new QHBoxLayout();
    action->setContentsMargins(16, 0, 16, 0);
    action->addStretch(1);
    action->addWidget(SpeedButton2);
    action->addStretch(1);
    layout->addLayout(action);
    // The stretch takes the spare height and keeps the gauge at the bottom edge.
    layout->addStretch(1);
    layout->addWidget(Gauge1);

    ui::connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
}

TF_AtualizaEstoque::~TF_AtualizaEstoque() = default;

void TF_AtualizaEstoque::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Skipping them keeps the dates the user has typed.
    if (!event->spontaneous())
        ui::guard(this, [this] { FormShow(); });
}

void TF_AtualizaEstoque::FormShow()
{
    // Read once, so both boxes get the same day even if midnight passes between the two calls.
    const QDate today = QDate::currentDate();
    AdrockDateTimeEdit1->setDate(today);
    AdrockDateTimeEdit2->setDate(today);
}

void TF_AtualizaEstoque::SpeedButton2Click()
{
    // A date still being typed is taken in first; one that is no date is refused where it was
    // typed, before anything is asked.
    if (!AdrockDateTimeEdit1->commit() || !AdrockDateTimeEdit2->commit())
        return;
    if (ui::messageDlg(ui::languageText("Deseja atualizar o Estoque? ", "¿Desea actualizar el Stock? ",
                                        "Do you want to update the Stock? "),
                       ui::DialogKind::Confirmation, ui::Button::Yes | ui::Button::No)
        != ui::Button::Yes)
        return;

    // The gauge counts steps, not time: 1 after consent, 2 once the statement is ready, 3 on
    // success. After a failure it stays at 2.
    Gauge1->setRange(0, 3);
    Gauge1->setValue(0);
    Gauge1->setValue(Gauge1->value() + 1);
    // Declared outside the block so that the exception outlives the query: the query is destroyed
    // at the closing brace, before a dialog opens or the failure is thrown on.
    std::exception_ptr failure;
    {
        auto query = std::make_unique<db::Query>(this);
        query->setDatabaseName(QStringLiteral("Data_Base"));
        query->setSql(ledger::stockRecalculationSql());
        auto bindDate = [&](const QString& name, const QDate& date) {
            db::Param& p = query->paramByName(name);
            // A box without a valid date is bound as a null of type Date; a valid one is bound as
            // the start of its day, for the final date too.
            if (date.isValid())
                p.setAsDate(date.startOfDay());
            else
                p.setNull(db::ParamType::Date);
        };
        bindDate(QStringLiteral("DATA_INICIAL"), AdrockDateTimeEdit1->date());
        bindDate(QStringLiteral("DATA_FINAL"), AdrockDateTimeEdit2->date());
        Gauge1->setValue(Gauge1->value() + 1);
        try {
            // Declared inside the try, so the busy state ends before the catch body runs and
            // before a message is shown.
            const ui::BusyScope busy;
            query->execSql();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // Tested with isNull() and not isEmpty(): an empty cause still means that the accounting
        // run refused, only without giving a sentence.
        const QString cause = causaContabil(failure);
        if (cause.isNull())
            std::rethrow_exception(failure);
        // The accounting run's failure takes its usual way (the handler lists the movements it
        // refused); the list does not say that nothing was recalculated, so the dialog does.
        ui::handleException(this, failure);
        ui::messageDlg(avisoNadaRecalculado(cause), ui::DialogKind::Warning, ui::Button::Ok);
        return;
    }
    Gauge1->setValue(Gauge1->value() + 1);
    ui::messageDlg(ui::languageText("Atualização realizada com Sucesso!", "¡Actualización realizada con Éxito!",
                                    "Update completed successfully!"),
                   ui::DialogKind::Information, ui::Button::Ok);
}

QString TF_AtualizaEstoque::causaContabil(const std::exception_ptr& failure)
{
    QString text;
    try {
        // Throwing it again is how the object inside an exception_ptr is reached. Something not
        // derived from std::exception has no text to search and counts as not being the run's
        // failure.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
    // For "CTB_ONLINE - sem conta" followed by a line break and more text, the part after the
    // marker is cut at the break to " - sem conta", trimmed to "- sem conta", and loses its dash
    // and blank to give "sem conta".
    const QString marker = QStringLiteral("CTB_ONLINE");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    // The package's own sentence: the rest of the line after the marker and its dash.
    QString cause = text.mid(at + marker.size());
    const qsizetype end = cause.indexOf(u'\n');
    if (end >= 0)
        cause.truncate(end);
    cause = cause.trimmed();
    while (cause.startsWith(u'-') || cause.startsWith(u':'))
        cause = cause.mid(1).trimmed();
    // Null is reserved for failures without the marker, so a cause that came out null is replaced
    // before it is returned.
    return cause.isNull() ? QStringLiteral("") : cause;
}

QString TF_AtualizaEstoque::avisoNadaRecalculado(const QString& cause)
{
    const QString head = ui::languageText("Nada foi recalculado: a contabilização on-line recusou o período.",
                                          "Nada fue recalculado: la contabilización en línea rechazó el período.",
                                          "Nothing was recalculated: the online accounting refused the period.");
    return cause.isEmpty() ? head : head + QStringLiteral("\r\n\r\n") + cause;
}
