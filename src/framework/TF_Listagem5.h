#pragma once

#include "framework/TF_Relatorio_Default5.h"
#include "framework/TF_EntryGrid5.h"

namespace ui {
class DataGrid;
class GridView;
}

// The listing of what a grid shows: one column per grid column (caption, width, field), built
// at run time, one detail line per row; turns to landscape once when the columns need it.
class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Listagem5)
public:
    explicit TF_Listagem5(QObject* parent = nullptr);
    ~TF_Listagem5() override;

    // Builds the columns from a plain grid (every column), a table view (every column) or a
    // banded view (visible columns only); no data set: no column.
    void CriaRelatorio(ui::DataGrid* grid);
    void CriaRelatorio(ui::GridView* view, bool banded = false);

    // Adds one column at the next free place; drops it when it cannot fit even in landscape.
    // Returns whether the column was listed.
    bool AdicionaColuna(const QString& caption, int width, const QString& field, bool alignRight);

    // Captions of the listed columns, in order.
    QStringList captions() const;

    // The entry grid's Print: builds the listing for the request, titles it, previews it
    // modally and frees it.
    static void Imprime(TF_EntryGrid5& screen, const TF_EntryGrid5::ListingRequest& request);
};
