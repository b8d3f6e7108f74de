#pragma once

#include "data/SheetSource.h"

#include <QString>

namespace data {

// Writes the sheet as an Office Open XML workbook (.xlsx), replacing the file only once the whole
// workbook is written (a temporary file beside it is renamed over it); worksheet data
// streams to disk (constant memory). Throws std::runtime_error when the sheet does not fit the
// format (1,048,575 data rows, 16,384 columns; nothing written) or writing fails.
void writeXlsx(SheetSource& source, const QString& path);

} // namespace data
