/*
 * Asks for a file to save to and returns its path, or an empty string when the user backs out.
 * chooseSaveFile() settles the folder, gets a name from the installed chooser or else from
 * runDialog(), and then asks before an existing file is replaced. The chooser sits in one slot
 * shared by the whole process.
 */
#include "ui/SaveFileDialog.h"

#include "ui/Language.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace ui {

namespace {

SaveFileChooser& chooserSlot()
{
    static SaveFileChooser chooser;
    return chooser;
}

QString runDialog(const SaveFileRequest& request)
{
    QFileDialog dialog(request.parent);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setWindowTitle(request.title);
    QStringList filters;
    for (const FileType& type : request.types)
        filters << type.filter;
    dialog.setNameFilters(filters);
    if (!request.types.empty()) {
        dialog.selectNameFilter(request.types.front().filter);
        dialog.setDefaultSuffix(request.types.front().suffix);
    }
    // A name typed without an extension takes the one of the selected type.
    const std::vector<FileType> types = request.types;
    // The suffix must follow the selected type, or a bare name typed under the second type would
    // still get the first one's. Filters are matched by their text; if two types share it, the
    // last one's suffix wins.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, types](const QString& filter) {
        for (const FileType& type : types)
            if (type.filter == filter)
                dialog.setDefaultSuffix(type.suffix);
    });
    // The replace question is ours, asked after the dialog has closed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDirectory(request.folder);
    if (!request.suggestedName.isEmpty())
        dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString SaveFileRequest::suggestedPath() const
{
    // An absolute suggestedName comes back as it is; the folder is only put before a relative one.
    return QDir(folder).filePath(suggestedName);
}

QString chooseSaveFile(SaveFileRequest request)
{
    // The user's documents folder, not wherever the host process happens to run.
    if (request.folder.isEmpty())
        request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation() returns an empty string when it cannot determine the folder.
    if (request.folder.isEmpty())
        request.folder = QDir::homePath();
    const QString name = chooserSlot() ? chooserSlot()(request) : runDialog(request);
    if (name.isEmpty())
        return {};
    // Anything but Yes, closing the question included, counts as a refusal. The dialog is not
    // opened again.
    if (QFileInfo::exists(name)
        && messageDlg(request.replaceQuestion.isEmpty()
                          ? languageText("Arquivo já existe. Deseja substituí-lo?", "El archivo ya existe. ¿Desea reemplazarlo?",
                                         "The file already exists. Do you want to replace it?")
                          : request.replaceQuestion,
                      DialogKind::Confirmation, Button::Yes | Button::No)
               != Button::Yes)
        return {};
    return name;
}

SaveFileChooser setSaveFileChooser(SaveFileChooser chooser)
{
    // A moved-from std::function has an unspecified state, so the slot is assigned right after.
    SaveFileChooser previous = std::move(chooserSlot());
    chooserSlot() = std::move(chooser);
    return previous;
}

} // namespace ui
