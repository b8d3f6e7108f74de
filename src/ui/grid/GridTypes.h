#pragma once

#include <QColor>
#include <QString>

#include <functional>

namespace ui {

// Load-on-demand: the view fetches from the query only as rows scroll into sight and neither
// sorts, filters nor sums. All-rows: the query is fetched whole and the view holds every row.
enum class DataMode { LoadOnDemand, AllRows };

// Sort state of a grid column.
enum class SortOrder { None, Ascending, Descending };

// Footer summary of a column: the sum of a field, or the count of rows.
enum class SummaryKind { Sum, Count };

// How one data cell is drawn. Invalid colours leave the view's own.
struct CellStyle {
    QColor text;
    QColor background;
    bool bold = false;
};

// The cell being drawn.
struct CellInfo {
    int viewRow = -1;
    int sourceRow = -1;
    int column = -1;        // grid column index
    bool selected = false;  // the focused row
};

// Custom draw: adjusts the style of a cell (arrives filled with the view's style, selection
// colours included for the focused row). Runs while painting: it must be quick; a failure is
// reported once through the guard after the paint.
using CellStyler = std::function<void(const CellInfo& cell, CellStyle& style)>;

// Texts of the grid suite's own (the filter drop-down), settable by a localizer.
struct GridTexts {
    QString all = QStringLiteral("(Todos)");     // the drop-down entry that clears the filter
    QString blanks = QStringLiteral("(Vazios)");  // the entry of null cells
    static GridTexts& instance();
};

} // namespace ui
