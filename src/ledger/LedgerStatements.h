#pragma once

#include "db/Query.h"

#include <QString>
#include <QStringList>

// Every statement the ledger screen sends, as its lines. Kept apart from the screen so that
// what goes over the wire can be read, and tested, without building a window.
namespace ledger {

// The 43 columns of the prepared ledger (the ERP's 41, then each movement's weight per piece and
// its deviation from the period's entries), in the order the package's row type gives them (the
// database's side of the same contract is that type; a test holds the two together).
const QStringList& ledgerColumns();
// The balance after each movement in units and in quantity: the module computes them
// (SaldosCorrentes), so the statement carries them empty, after the package's columns.
const QStringList& computedColumns();
// A criterion on a computed balance: the movements whose balance the database finds meets it
// (%1: the condition on the column of the same name).
QString computedCriterionSql();
// The prepared ledger: the package's table function with those columns and the computed ones,
// clause markers and the entry-number order.
const QStringList& ledgerSql();
// The block that prepares the ledger in the session (binds codigo_almoxarifado,
// codigo_produto, dataini, datafim).
const QStringList& prepareSql();
// The ledger table's write statements (never applied by this screen, but sent if they were).
db::UpdateSql updateSql();
// The per-row block of the unit-cost adjustment (binds VALOR_UNITARIO, HISTORICO,
// SEQUENCIAL_MATERIAL).
const QStringList& costAdjustmentSql();
// The stock recalculation of a period, committed by the block itself (binds DATA_INICIAL,
// DATA_FINAL).
const QStringList& stockRecalculationSql();
// The product and warehouse lookups of the selection panel.
QString productLookupSql();
QString warehouseLookupSql();

}  // namespace ledger
