#pragma once

#include <QString>

#include <functional>

namespace ui {
class GridView;
}

// Asks for the file to export a grid to (save dialog, .xlsx or .xls; confirms replacing an
// existing file); returns the name, or "" when the user cancelled or declined to replace.
QString EscolheArquivoExportacao();

// Exports every row the grid holds (in its order) and its visible columns, values in their own
// types, to the file the user chooses; .xls or .xlsx by the name's extension, any other one
// throws std::runtime_error "Extensão de arquivo não suportada!" and writes nothing. Reports
// completion with an information message; does nothing when the user cancels.
void ExportaGridExcel(ui::GridView* grid);

namespace data {

// Chooses the file in place of the save dialog (returns "" for cancel); tests install one.
using ExportFileChooser = std::function<QString()>;
// Installs the chooser (empty: the real dialog); returns the one it replaces.
ExportFileChooser setExportFileChooser(ExportFileChooser chooser);

// Writers of a grid without any dialog: every held row, visible columns, native types.
void exportGridToXlsx(const ui::GridView& grid, const QString& path);
void exportGridToXls(const ui::GridView& grid, const QString& path);

} // namespace data
