#include "ledger/CostAdjustment.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "ledger/LedgerStatements.h"
#include "ui/BusyScope.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <exception>

namespace ledger {

CostAdjustment::CostAdjustment(db::Query& ledger)
    : m_ledger(ledger)
    , m_sequencial(ledger.fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL")))
    , m_material(ledger.fieldIndex(QStringLiteral("CODIGO_MATERIAL")))
    , m_operacao(ledger.fieldIndex(QStringLiteral("OPERACAO")))
{
}

bool CostAdjustment::isEntryOf(int storedRow, double material) const
{
    return !m_ledger.storedValue(storedRow, m_sequencial).isNull()
           && m_ledger.storedValue(storedRow, m_material).toDouble() == material
           && m_ledger.storedValue(storedRow, m_operacao).toString() == QLatin1String("E");
}

int CostAdjustment::countEntries(const std::vector<int>& storedRows, double material) const
{
    int count = 0;
    for (const int row : storedRows)
        count += isEntryOf(row, material) ? 1 : 0;
    return count;
}

bool CostAdjustment::run(const std::vector<int>& storedRows, double material, double valorUnitario,
                         const QString& historico)
{
    db::Database* database = m_ledger.database();
    if (!database)
        throw db::DatabaseError("Database '" + m_ledger.databaseName().toStdString() + "' not found");
    // Known now, not asked at the end: a connection lost in the walk has no transaction to
    // report, and the batch must still end in a failure the user sees.
    const bool joined = database->inTransaction();
    if (!joined)
        database->startTransaction();

    int lidos = 0;
    int processados = 0;
    QString erro;
    bool connectionLost = false;
    try {
        const ui::BusyScope busy;
        // One statement for every row: only its binds change.
        db::Query update;
        update.setDatabaseName(m_ledger.databaseName());
        update.setSql(costAdjustmentSql());
        update.paramByName(QStringLiteral("VALOR_UNITARIO")).setAsFloat(valorUnitario);
        update.paramByName(QStringLiteral("HISTORICO")).setAsString(historico);
        db::Param& sequencial = update.paramByName(QStringLiteral("SEQUENCIAL_MATERIAL"));
        for (const int row : storedRows) {
            if (!connectionLost && isEntryOf(row, material)) {
                sequencial.setAsFloat(m_ledger.storedValue(row, m_sequencial).toDouble());
                // A failing row does not stop the walk; the whole transaction is undone at the end.
                try {
                    update.execSql();
                    ++processados;
                } catch (const std::exception& e) {
                    erro = ui::languageText(
                               "Erro ao processar o valor de custo dos produtos, o processo será abortado!",
                               "¡Error al procesar el valor de costo de los productos, el proceso será abortado!",
                               "Error processing the products' cost value, the process will be aborted!")
                        + QStringLiteral("\r\n") + QString::fromUtf8(e.what());
                    // Without the session every later row would fail too, hiding why.
                    connectionLost = !database->inTransaction();
                }
            }
            ++lidos;
        }
    } catch (...) {
        // The failure that ended the walk is the one to report, not a failing rollback.
        try {
            database->rollback();
        } catch (...) {
        }
        throw;
    }

    if (!erro.isEmpty()) {
        ui::messageDlg(erro, ui::DialogKind::Error, ui::Button::Ok);
        // A session that is gone took its transaction with it: there is nothing left to undo.
        database->rollback();
        return false;
    }
    // Success is reported only for work that is durable: the commit comes first, and a commit
    // that fails reaches the error handler instead of the completion message.
    if (!database->inTransaction())
        throw db::DatabaseError(
            ui::languageText("A transação do ajuste terminou antes de ser confirmada: nada foi gravado.",
                             "La transacción del ajuste terminó antes de ser confirmada: nada fue grabado.",
                             "The adjustment's transaction ended before it was committed: nothing was saved.")
                .toStdString());
    database->commit();
    ui::messageDlg(ui::languageText("Processo Concluído!\r\nRegistros Lidos (%1)\r\nRegistros Processados (%2)",
                                    "¡Proceso Concluido!\r\nRegistros Leídos (%1)\r\nRegistros Procesados (%2)",
                                    "Process Completed!\r\nRecords Read (%1)\r\nRecords Processed (%2)")
                       .arg(lidos)
                       .arg(processados),
                   ui::DialogKind::Information, ui::Button::Ok);
    return true;
}

}  // namespace ledger
