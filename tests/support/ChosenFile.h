#pragma once

#include "ui/SaveFileDialog.h"

#include <QString>

namespace testsupport {

// Swaps every save dialog for an answer while it lives; the replace question is still asked.
class ChosenFile {
public:
    explicit ChosenFile(const QString& path = QString())
        : answer(path)
        , m_previous(ui::setSaveFileChooser([this](const ui::SaveFileRequest& request) {
            suggested = request.suggestedPath();
            ++asked;
            return answer;
        }))
    {
    }
    ~ChosenFile() { ui::setSaveFileChooser(m_previous); }
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

    QString answer;     // what the dialog answers; "" cancels
    QString suggested;  // the file the last dialog suggested, in the folder it opened in
    int asked = 0;

private:
    ui::SaveFileChooser m_previous;
};

} // namespace testsupport
