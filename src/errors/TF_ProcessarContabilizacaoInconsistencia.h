#pragma once

#include "framework/TF_Single_Form5.h"

#include <QString>

namespace db {
class Query;
}
namespace framework {
class SpeedButton;
class ToolSeparator;
}
namespace ui {
class GridView;
}

// The inconsistencies the online accounting run recorded, in a grid, for the error handler to
// show. The query opens on creation; the company and period texts head the printed report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_ProcessarContabilizacaoInconsistencia)
public:
    // Opens Q_Inconsistencia and fills sEmpresaContabil and sPeriodoContabil; lookup and
    // query failures propagate.
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Components, named as the screen names them; cxGrid1 shows Q_Inconsistencia.
    framework::ToolSeparator* ToolButton1;  // divider before B_Imprime
    framework::SpeedButton* B_Imprime;
    db::Query* Q_Inconsistencia;
    ui::GridView* cxGrid1;

    QString sEmpresaContabil;  // printed after "Empresa:"
    QString sPeriodoContabil;  // printed after "Período:"

protected:
    // Prints the report; the report itself is not part of the module yet.
    virtual void B_ImprimeClick();

private:
    void FormCreate();
};
