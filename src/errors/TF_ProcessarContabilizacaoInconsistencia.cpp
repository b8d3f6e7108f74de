#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"

#include "data/U_TALVO.h"
#include "db/Format.h"
#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ui/GridColumn.h"
#include "ui/GridView.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QVBoxLayout>

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent),
      ToolButton1(ToolBar1->addSeparator(QStringLiteral("ToolButton1"), 8, true)),
      B_Imprime(ToolBar1->addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), 65,
                                    framework::ToolPicture::Print)),
      Q_Inconsistencia(new db::Query(this)),
      cxGrid1(new ui::GridView(clientArea()))
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);

    B_Imprime->setHint(QStringLiteral("Imprimir o relatório"));
    ui::connect(B_Imprime, &QAbstractButton::clicked, this, [this] { B_ImprimeClick(); });

    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia->setSql({
        QStringLiteral("select i.*,"),
        QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
        QStringLiteral("  from talvo_fis.inconsistencia_contabilizacao i"),
        QStringLiteral("order by i.data,"),
        QStringLiteral("         i.especie"),
        QStringLiteral(" "),
    });

    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);
    struct GridColumnLayout {
        const char* caption;
        const char* field;
        int width;
    };
    static const GridColumnLayout columns[] = {
        {"Empresa", "CODIGO_EMPRESA", 76}, {"Data", "DATA", 74},
        {"Chave", "CHAVE", 69},            {"Espécie", "ESPECIE", 126},
        {"Documento", "DOCUMENTO", 146},   {"Descrição", "DESCRICAO", 0},
    };
    for (const GridColumnLayout& c : columns) {
        ui::GridColumn* column = cxGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption),
                                                    c.width);
        column->setObjectName(QStringLiteral("cxGrid1DBTableView1") + QString::fromLatin1(c.field));
        column->setHeaderAlignment(Qt::AlignCenter);
    }
    // The description takes the rest of the width.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->addFooterItem(0, ui::SummaryKind::Count, QString(), QStringLiteral("Total:,0"));
    cxGrid1->setQuery(Q_Inconsistencia);

    Q_Inconsistencia->open();
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    sEmpresaContabil = BuscaNomeEmpresa(EmpresaAtual().toDouble());
    // Two separate readings of the server clock, as the report has always shown them.
    const QString inicio = db::dateToText(DataHoraServidor().date());
    const QString fim = db::dateToText(DataHoraServidor().date());
    sPeriodoContabil = inicio + QStringLiteral(" a ") + fim;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
}
