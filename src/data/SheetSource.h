#pragma once

#include <QStringList>

#include <string_view>

namespace data {

// Kind of a cell handed to a spreadsheet writer.
enum class CellKind { Empty, Number, Date, DateTime, Text };

// Largest text a spreadsheet cell holds (UTF-16 units); longer texts are cut to it.
inline constexpr int kMaxCellText = 32767;

// One sheet to write: a header row of captions over rows of typed cells, read row by row in
// order (row 0 first, columns left to right).
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual QStringList header() const = 0;   // one caption per column
    virtual int rowCount() const = 0;          // data rows, without the header
    // Cell (row, column): Number / Date / DateTime give number (dates as days since
    // 1899-12-30); Text gives UTF-8 text of at most kMaxCellText UTF-16 units, NUL-terminated
    // and valid until the next call.
    virtual CellKind cell(int row, int column, double& number, std::string_view& text) = 0;
};

} // namespace data
