#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace data {

// Kind of a cell handed to a spreadsheet writer.
enum class CellKind { Empty, Number, Date, DateTime, Text };

// Largest text a spreadsheet cell holds (UTF-16 units); longer texts are cut to it.
inline constexpr int kMaxCellText = 32767;

// How a column shows: its width and the spreadsheet format codes ("#,##0.00", "dd/mm/yyyy") of
// its number and date cells; what is left empty takes the writer's default.
struct SheetColumn {
    double width = 0;          // in widths of the digit '0', padding aside; 0: the default width
    QString numberFormat;      // Number cells; "": General
    QString dateFormat;        // Date cells; "": "dd/mm/yyyy"
    QString dateTimeFormat;    // DateTime cells; "": "dd/mm/yyyy hh:mm:ss"
};

// The format code a cell of this kind takes in the column; "" for General.
inline QString cellFormat(const SheetColumn& column, CellKind kind)
{
    switch (kind) {
    case CellKind::Number:
        return column.numberFormat;
    case CellKind::Date:
        return column.dateFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : column.dateFormat;
    case CellKind::DateTime:
        return column.dateTimeFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:mm:ss") : column.dateTimeFormat;
    default:
        return {};
    }
}

// Widest column a spreadsheet holds, in digit widths.
inline constexpr double kMaxColumnWidth = 255;

// One sheet to write: a header row of captions over rows of typed cells, read row by row in
// order (row 0 first, columns left to right).
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual QStringList header() const = 0;   // one caption per column
    virtual int rowCount() const = 0;          // data rows, without the header
    // The look of a column; the header row is bold and stays in view whatever it says.
    virtual SheetColumn column(int /*column*/) const { return {}; }
    // Cell (row, column): Number / Date / DateTime give number (dates as days since
    // 1899-12-30); Text gives UTF-8 text of at most kMaxCellText UTF-16 units, NUL-terminated
    // and valid until the next call.
    virtual CellKind cell(int row, int column, double& number, std::string_view& text) = 0;
};

} // namespace data
