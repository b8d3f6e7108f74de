#pragma once

#include "framework/TF_Single_Form5.h"

#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPlainTextEdit;

namespace db {
class Query;
}
namespace framework {
class SpeedButton;
class ToolSeparator;
}
namespace ui {
class GridView;
class Report;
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
    ui::Report* Relatorio;  // rows of Q_Inconsistencia under the company and period header
    // The focused row's whole description, wrapped (the grid shows its first 250 characters).
    QPlainTextEdit* memDescricao;

    // The whole description of a row of the grid (also its cells' tooltip); "" out of range.
    QString descricaoCompleta(int viewRow) const;

    QString sEmpresaContabil;  // printed after "Empresa:"
    QString sPeriodoContabil;  // printed after "Período:"

    // Where B_ImprimeClick prints: the default printer, or, with none installed, a PDF file the
    // user chooses in a save dialog. A chooser replaces that (tests); null output skips printing.
    using OutputChooser = std::function<std::unique_ptr<QPagedPaintDevice>()>;
    static OutputChooser setOutputChooser(OutputChooser chooser);  // returns the previous one

protected:
    // Reads every row, then prints Relatorio on the output device (with progress and Cancel).
    virtual void B_ImprimeClick();
    // Heads the report with sEmpresaContabil and sPeriodoContabil.
    void RelatorioBeforePrint();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void mostraDescricao();
};
