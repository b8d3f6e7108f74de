// Language dispatcher, translation tables and the wait cursor.

#include "ui/Language.h"
#include "ui/WaitCursor.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Switches languages through a LangDispatcher and checks what follows: the languageChanged signal,
// the captions of Qt's own file dialog, and the properties and texts bound in a TranslationTable.
// Languages are 1 Portuguese, 2 Spanish and 3 English, and 1 is also the answer when no dispatcher
// is current. The current dispatcher is shared by the whole process, so the tests that set one
// also clear it, by destroying it or with setCurrent(nullptr). The wait cursor test at the end
// stands apart and needs no dispatcher.
TEST(LangDispatcher, ActiveLanguageAndTheCurrentDispatcher)
{
    EXPECT_EQ(ui::LangDispatcher::currentLanguage(), 1);
    auto dispatcher = std::make_unique<ui::LangDispatcher>();
    QSignalSpy changed(dispatcher.get(), &ui::LangDispatcher::languageChanged);
    ui::LangDispatcher::setCurrent(dispatcher.get());
    EXPECT_EQ(dispatcher->activeLanguage(), 1);
    dispatcher->setActiveLanguage(3);
    // Setting the language already active emits nothing, so the two calls count as one change.
    dispatcher->setActiveLanguage(3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ui::LangDispatcher::currentLanguage(), 3);
    for (int bad : {0, 4, -1}) {
        // Moves away from 1 first. Otherwise the 1 expected below could be left over from the
        // previous pass instead of coming from the rejected value.
        dispatcher->setActiveLanguage(2);
        dispatcher->setActiveLanguage(bad);
        EXPECT_EQ(dispatcher->activeLanguage(), 1) << bad;
    }
    // Destroying the current dispatcher also clears the current pointer, so later calls to
    // currentLanguage() fall back to 1 instead of reaching a dead object.
    dispatcher.reset();
    EXPECT_EQ(ui::LangDispatcher::current(), nullptr);
    EXPECT_EQ(ui::LangDispatcher::currentLanguage(), 1);
}

TEST(LangDispatcher, QtsOwnDialogsSpeakTheModulesLanguage)
{
    if (!QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).exists(QStringLiteral("qtbase_es.qm")))
        GTEST_SKIP() << "Qt's translations are not installed (scripts/setup installs them)";
    // The save dialog's own button, as the user sees it.
    const auto saveButton = [] {
        QFileDialog dialog;
        // A native dialog has no QPushButton children to read, so Qt must build its own. The
        // dialog is made anew on each call, and its captions come from the translators installed
        // at that moment.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList texts;
        for (const QPushButton* b : dialog.findChildren<QPushButton*>())
            texts << b->text();
        return texts;
    };
    ui::LangDispatcher dispatcher;
    ui::LangDispatcher::setCurrent(&dispatcher);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Salvar"))) << saveButton().join(u'|').toStdString();
    dispatcher.setActiveLanguage(ui::LangDispatcher::Spanish);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Guardar"))) << saveButton().join(u'|').toStdString();
    dispatcher.setActiveLanguage(ui::LangDispatcher::English);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Save"))) << saveButton().join(u'|').toStdString();
    // A dispatcher that is not the current one leaves Qt's language alone.
    ui::LangDispatcher other;
    other.setActiveLanguage(ui::LangDispatcher::Spanish);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Save")));
    // Unloading takes away the module's translation and nothing of the host's own.
    QTranslator host;
    ASSERT_TRUE(host.load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Qt asks the translator installed last first, so the host's Spanish now covers the module's
    // English. The switch to Portuguese below puts the module's translation back in front, and
    // clearing the dispatcher uncovers the host's again.
    QCoreApplication::installTranslator(&host);
    dispatcher.setActiveLanguage(ui::LangDispatcher::Portuguese);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Salvar")));
    ui::LangDispatcher::setCurrent(nullptr);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Guardar"))) << saveButton().join(u'|').toStdString();
    QCoreApplication::removeTranslator(&host);
    EXPECT_TRUE(saveButton().contains(QStringLiteral("&Save")));
}

TEST(TranslationTable, BoundPropertiesRetranslateAndBlankCellsKeepPortuguese)
{
    ui::LangDispatcher dispatcher;
    ui::LangDispatcher::setCurrent(&dispatcher);
    QWidget screen;
    screen.setObjectName(QStringLiteral("F_EntryGrid5"));
    auto* novo = new QPushButton(&screen);
    novo->setObjectName(QStringLiteral("B_Novo"));
    auto* pesquisa = new QPushButton(&screen);
    pesquisa->setObjectName(QStringLiteral("B_Pesquisa_Principal"));
    auto* table = new ui::TranslationTable(&screen);
    table->bind(novo, "text", QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
    // The texts come in the order Portuguese, Spanish, English. Both blank cells fall back to
    // Portuguese, so this tool tip stays the same in all three languages.
    table->bind(novo, "toolTip", QStringLiteral("Cria um novo registro"), {}, {});
    table->bind(pesquisa, "text", QStringLiteral("&Pesquisa"), {}, {});
    table->addText(QStringLiteral("IDS_0"), QStringLiteral("Listagem "), QStringLiteral("Listado "), QStringLiteral("Report "));
    table->addText(QStringLiteral("caption"), QStringLiteral("EntryGrid5"), {}, QStringLiteral("EntryGrid5 (en)"));
    // This form of bind takes a key instead of texts: the title uses the "caption" entry added
    // just above. Its Spanish cell is blank, so language 2 shows "EntryGrid5".
    table->bind(&screen, "windowTitle", QStringLiteral("caption"));
    EXPECT_EQ(novo->text(), QStringLiteral("&Novo"));

    struct Case {
        int language;
        const char* novo;
        const char* pesquisa;
        const char* ids;
        const char* title;
    };
    // Starts at 3 because the dispatcher begins at 1, and setting the active language again
    // signals nothing. In the order 3, 2, 1 each case is a real switch.
    const std::vector<Case> cases = {
        {3, "&New", "&Pesquisa", "Report ", "EntryGrid5 (en)"},
        {2, "&Nuevo", "&Pesquisa", "Listado ", "EntryGrid5"},
        {1, "&Novo", "&Pesquisa", "Listagem ", "EntryGrid5"},
    };
    for (const Case& c : cases) {
        dispatcher.setActiveLanguage(c.language);
        EXPECT_EQ(novo->text(), QString::fromUtf8(c.novo)) << c.language;
        EXPECT_EQ(novo->toolTip(), QStringLiteral("Cria um novo registro")) << c.language;
        EXPECT_EQ(pesquisa->text(), QString::fromUtf8(c.pesquisa)) << c.language;
        EXPECT_EQ(table->text(QStringLiteral("IDS_0")), QString::fromUtf8(c.ids)) << c.language;
        EXPECT_EQ(screen.windowTitle(), QString::fromUtf8(c.title)) << c.language;
    }
    EXPECT_EQ(table->text(QStringLiteral("no such key")), QString());

    // A control destroyed before the next switch is simply forgotten.
    delete pesquisa;
    dispatcher.setActiveLanguage(3);
    EXPECT_EQ(novo->text(), QStringLiteral("&New"));

    // A table made while a language is active starts in it.
    ui::TranslationTable late(nullptr);
    // Declared after the table, so it is destroyed first and the table again outlives a control
    // bound to it.
    QPushButton sair;
    late.bind(&sair, "text", QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    EXPECT_EQ(sair.text(), QStringLiteral("E&xit"));
    ui::LangDispatcher::setCurrent(nullptr);
}

TEST(WaitCursor, RestoresTheCursorAlsoOnAFailure)
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        ui::WaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui::WaitCursor inner;
        // Unwinding destroys inner and then outer, and each takes its own cursor off Qt's override
        // stack. A cursor left behind would make the check after the catch fail.
        throw std::runtime_error("statement failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
