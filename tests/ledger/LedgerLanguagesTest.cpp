// The ledger, its cost dialog and its criteria filter in each of the module's languages: captions, column titles, the
// balance block and the row count. With CCP_SHOT_DIR set, pictures at both screen sizes.

#include "LedgerFixture.h"
#include "framework/FrameworkFixture.h"
#include "framework/TF_FiltroGlobal2.h"

#include "ledger/BalanceBlock.h"
#include "ledger/TF_ContaCorrenteProdutoAjutarValorCusto.h"
#include "ui/Language.h"

#include <QLabel>

#include <gtest/gtest.h>

using ledgertest::LedgerTest;

namespace {

// Searches the whole tree under the parent, not just its direct children, so a caption is found
// however deep the layout nests it. Callers only ask whether a text is in the list, so the order
// does not matter.
QStringList labelTexts(const QWidget* parent)
{
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST_F(LedgerTest, TheLedgerAndItsCostDialogSpeakEachLanguage)
{
    open();
    selectMarch(QStringLiteral("90001"));
    load(ui::Button::Yes);
    struct Case {
        int language;
        const char* name;
        const char* title;
        const char* valueColumn;
        const char* blockCaption;
        const char* count;
        const char* dialogLabel;
        const char* filterTitle;
        const char* filterHeader;
    };
    // Spanish and Portuguese share "de" and "Filtro", so those two entries cannot tell them apart;
    // the window title and the filter header can.
    const Case cases[] = {
        {ui::LangDispatcher::Spanish, "es", "Cuenta Corriente Producto", "Valor Unitario", "Saldo Actual", "de",
         "Valor Unitario", "Filtro", "Criterio de Selección"},
        {ui::LangDispatcher::English, "en", "Product Ledger", "Unit Value", "Current Balance", "of", "Unit Value",
         "Filter", "Selection Criteria"},
        {ui::LangDispatcher::Portuguese, "pt", "Conta Corrente Produto", "Valor Unitário", "Saldo Atual", "de",
         "Valor Unitário", "Filtro", "Critério de Seleção"},
    };
    // A criterion, as the user leaves it in the filter dialog (shown, then cancelled).
    setOnlyCriterion("OPERACAO", "S");
    // The screen is opened and loaded once, before the loop, so its texts must change on a window
    // already showing data. Portuguese comes last and is therefore the language active when the
    // loop ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::LangDispatcher::current()->setActiveLanguage(c.language);
        EXPECT_EQ(screen->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(grid().columnByField(QStringLiteral("VALOR_UNITARIO"))->caption(), QString::fromUtf8(c.valueColumn));
        EXPECT_TRUE(labelTexts(screen->GroupBox1).contains(QString::fromUtf8(c.blockCaption)))
            << labelTexts(screen->GroupBox1).join(u'|').toStdString();
        // The blanks around the word make it match as a word of its own, as in "3 de 3
        // movimentações" for the three March movements of product 90001, and not as letters inside
        // another word.
        EXPECT_TRUE(screen->textoContagem().contains(QStringLiteral(" %1 ").arg(QString::fromUtf8(c.count))))
            << screen->textoContagem().toStdString();

        // Built after the language switch and destroyed at the end of each pass, so every language
        // gets a new dialog. As a stack object with a parent it has to go before the screen does,
        // which the loop's scope guarantees.
        TF_ContaCorrenteProdutoAjutarValorCusto dialog(screen);
        dialog.setDataSet(screen->MainTable);
        dialog.show();
        EXPECT_TRUE(labelTexts(&dialog).contains(QString::fromUtf8(c.dialogLabel)))
            << labelTexts(&dialog).join(u'|').toStdString();
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            screen->resize(size);
            QCoreApplication::processEvents();
            screenshot(screen, QStringLiteral("ledger-%1-%2.png").arg(QString::fromLatin1(c.name)).arg(size.width()));
        }
        screenshot(&dialog, QStringLiteral("cost-dialog-%1.png").arg(QString::fromLatin1(c.name)));
        dialog.close();

        QString filterTitle, filterHeader;
        // Has to be arranged before the click on B_Filtro that opens the dialog. The texts are
        // copied out while the dialog is up; if the callback did not run, both strings would stay
        // empty and the two comparisons after the click would fail.
        fwtest::onModal<TF_FiltroGlobal2>([&](TF_FiltroGlobal2* d) {
            filterTitle = d->windowTitle();
            filterHeader = d->Label5->text();
            for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
                screen->resize(size);
                QCoreApplication::processEvents();
                screenshot(screen, QStringLiteral("filter-%1-%2.png").arg(QString::fromLatin1(c.name)).arg(size.width()));
                screenshot(d, QStringLiteral("filter-dialog-%1.png").arg(QString::fromLatin1(c.name)));
            }
            d->B_Cancela->click();
        });
        screen->B_Filtro->click();
        EXPECT_EQ(filterTitle, QString::fromUtf8(c.filterTitle));
        EXPECT_EQ(filterHeader, QString::fromUtf8(c.filterHeader));
    }
}

} // namespace
