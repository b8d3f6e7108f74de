#pragma once

#include "data/ExportaGridExcel.h"

#include <QString>

namespace testsupport {

// Swaps the export's save dialog for a fixed answer while it lives.
class ChosenFile {
public:
    explicit ChosenFile(const QString& path)
        : m_previous(data::setExportFileChooser([path] { return path; })) {}
    ~ChosenFile() { data::setExportFileChooser(m_previous); }
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

private:
    data::ExportFileChooser m_previous;
};

} // namespace testsupport
