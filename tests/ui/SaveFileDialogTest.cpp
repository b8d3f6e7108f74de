// The one save dialog of the module: what it offers, where it opens, the suffix a typed name
// takes, and Cancel (the documents folder and the replace question are read through the screens
// that use it).

#include "ui/Messages.h"
#include "ui/SaveFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SaveFileDialog, OffersTheTypesInTheFolderAndATypedNameTakesTheSelectedTypesSuffix)
{
    ui::SaveFileRequest request;
    request.title = QStringLiteral("Salvar gráfico");
    request.types = {{QStringLiteral("Imagem PNG (*.png)"), QStringLiteral("png")},
                     {QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")}};
    request.suggestedName = QStringLiteral("saldo.png");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    request.folder = folder.path();

    // Runs in the dialog's own loop, which starts once the dialog is shown.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), request.title);
        EXPECT_EQ(dialog->nameFilters(), QStringList({request.types[0].filter, request.types[1].filter}));
        EXPECT_EQ(dialog->selectedNameFilter(), request.types[0].filter);
        EXPECT_EQ(dialog->defaultSuffix(), "png");
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // The user picks the other type: a name typed without an extension now takes its suffix.
        QMetaObject::invokeMethod(dialog, "filterSelected", Q_ARG(QString, request.types[1].filter));
        EXPECT_EQ(dialog->defaultSuffix(), "pdf");
        dialog->reject();
    });
    ui::MessageRecorder messages;
    EXPECT_TRUE(ui::chooseSaveFile(request).isEmpty());
    EXPECT_TRUE(seen);
    EXPECT_EQ(messages.count(), 0);  // a cancel asks nothing more
}

} // namespace
