#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace ui {

// One type of file a save dialog offers: its filter ("PDF (*.pdf)") and the suffix a name typed
// without one takes while that type is selected.
struct FileType {
    QString filter;
    QString suffix;
};

// What a save dialog asks for.
struct SaveFileRequest {
    QWidget* parent = nullptr;
    QString title;
    std::vector<FileType> types;  // the first one is selected
    QString folder;               // "": the user's documents folder (home when there is none)
    QString suggestedName;        // preselected file name; may be ""
    QString replaceQuestion;      // "": "Arquivo já existe. Deseja substituí-lo?" in the module's language

    // The suggested file in the folder the dialog opens in.
    QString suggestedPath() const;
};

// Asks for the file to save to: a save dialog, then the replace question when the file exists
// (the dialog's own question is off, so the replacement is always asked the same way). Returns
// "" when the user cancelled or declined to replace.
QString chooseSaveFile(SaveFileRequest request);

// Chooses the file in place of the dialog (gets the request with its folder worked out; returns
// "" for cancel); the replace question is still asked. Tests install one. Returns the one it
// replaces; an empty one brings the dialog back.
using SaveFileChooser = std::function<QString(const SaveFileRequest& request)>;
SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

} // namespace ui
