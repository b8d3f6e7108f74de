#pragma once

#include "data/SheetSource.h"

#include <QString>

#include <cstdint>

namespace data {

// Writes the sheet as an Excel 97-2003 workbook (BIFF8 in a compound file, .xls), replacing the
// file only once the whole workbook is written. Throws std::runtime_error when the sheet does
// not fit the format (65,535 data rows, 256 columns, a workbook of 2 GiB, what the compound file
// addresses; nothing written) or writing fails.
void writeXls(SheetSource& source, const QString& path);
// The same under a lower ceiling on the workbook's bytes, to reach the size refusal in a test.
void writeXls(SheetSource& source, const QString& path, std::uint64_t maxBytes);

} // namespace data
