#pragma once

#include <QDate>
#include <QString>

class TF_Conta_Corrente_Produto;

namespace ledger {

// The headless demo on a shown ledger screen: selects warehouse and product (0: all products)
// and the period, runs the load answering the dynamic-filter question with answerYes (any other
// message gets its default answer and is noted), then saves a picture of the screen to
// screenshotPath and a short summary (selection, rows, footer totals, balances, messages, the
// failure if any) to summaryPath. True when the load succeeded and both files were written.
// Never throws.
bool runDemo(TF_Conta_Corrente_Produto& screen, double warehouse, double product, const QDate& first,
             const QDate& last, bool answerYes, const QString& screenshotPath, const QString& summaryPath);

}  // namespace ledger
