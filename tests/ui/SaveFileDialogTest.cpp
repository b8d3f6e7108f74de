// The one save dialog of the module: what it offers, where it opens, the suffix a typed name
// takes, and Cancel.

#include "ui/Messages.h"
#include "ui/SaveFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SaveFileDialog, OffersTheTypesInTheDocumentsFolderAndATypedNameTakesTheSelectedTypesSuffix)
{
    ui::SaveFileRequest request;
    request.title = QStringLiteral("Salvar gráfico");
    request.types = {{QStringLiteral("Imagem PNG (*.png)"), QStringLiteral("png")},
                     {QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")}};
    request.suggestedName = QStringLiteral("saldo.png");
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();

    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), request.title);
        EXPECT_EQ(dialog->nameFilters(), QStringList({request.types[0].filter, request.types[1].filter}));
        EXPECT_EQ(dialog->selectedNameFilter(), request.types[0].filter);
        EXPECT_EQ(dialog->defaultSuffix(), "png");
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // The user picks the other type: a name typed without an extension now takes its suffix.
        QMetaObject::invokeMethod(dialog, "filterSelected", Q_ARG(QString, request.types[1].filter));
        EXPECT_EQ(dialog->defaultSuffix(), "pdf");
        dialog->reject();
    });
    poll.start(20);
    ui::MessageRecorder messages;
    EXPECT_TRUE(ui::chooseSaveFile(request).isEmpty());
    EXPECT_TRUE(seen);
    EXPECT_EQ(messages.count(), 0);  // a cancel asks nothing more
}

} // namespace
