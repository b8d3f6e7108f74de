#pragma once

#include <QString>

namespace ui {
class GridView;
}

// Asks for the file to export a grid to (ui::chooseSaveFile: .xlsx or .xls, in the user's
// documents folder; confirms replacing an existing file); returns the name, or "" when the user
// cancelled or declined to replace.
QString EscolheArquivoExportacao();

// Exports the grid's visible columns, values in their own types, to the file the user chooses:
// in load-on-demand mode every row of the data set (the rest fetched first, in the data set's
// order), in all-rows mode the rows the view holds, in its order. .xls or .xlsx by the name's
// extension; any other one throws std::runtime_error "Extensão de arquivo não suportada!" and
// writes nothing. A progress window shows the rows and offers Cancel; a cancelled export writes
// nothing, leaves an earlier file as it was and says nothing. Failures throw, the earlier file
// untouched. Reports completion with an information message.
void ExportaGridExcel(ui::GridView* grid);

namespace data {

// Writers of a grid without any dialog or progress window: the rows as above (load-on-demand:
// the rest fetched first), visible columns, native types.
void exportGridToXlsx(const ui::GridView& grid, const QString& path);
void exportGridToXls(const ui::GridView& grid, const QString& path);

} // namespace data
