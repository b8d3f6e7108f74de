#pragma once

#include "ui/grid/GridDelegate.h"
#include "ui/grid/GridFooter.h"
#include "ui/grid/GridHeader.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridView.h"

#include <QString>

#include <vector>

// The state behind GridView, shared by the files that implement it (GridView.cpp: data, columns,
// focus, footer and look; GridViewSorting.cpp: sorting and filtering). Not for use outside the
// grid.
namespace ui {

struct GridView::Impl {
    GridModel* model = nullptr;
    GridHeader* header = nullptr;
    GridFooter* footer = nullptr;
    GridDelegate* delegate = nullptr;
    std::vector<GridColumn*> columns;
    bool footerVisible = true;
    bool syncing = false;
    bool applyingWidths = false;
    bool autoWidth = false;
    bool sortOnly = false;  // the reset under way only reorders the rows: the sums stand
    int previousSource = -1;
    QString emptyText;
};

} // namespace ui
