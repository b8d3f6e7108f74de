/*
 * Builds the SQL behind the error dialog and the inconsistency screen, each statement as a list of
 * lines that the caller passes to a query's setSql.
 */
#include "errors/ErrorStatements.h"

namespace errors {

QStringList errorMessageSql()
{
    return {QStringLiteral("select talvo.pkg_erro.mensagem_erro(:1) mensagem from dual")};
}

QStringList recordInconsistenciesSql()
{
    return {QStringLiteral("BEGIN  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;")};
}

QStringList resetInconsistenciesSql()
{
    // The procedure call and the delete share one anonymous block, so a single execution on the
    // server does both.
    return {QStringLiteral("BEGIN  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                           "  DELETE TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;")};
}

QStringList inconsistenciesSql()
{
    return {
        QStringLiteral("select i.*,"),
        QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
        QStringLiteral("  from talvo_fis.inconsistencia_contabilizacao i"),
        QStringLiteral("order by i.data,"),
        QStringLiteral("         i.especie"),
        QStringLiteral(" "),
    };
}

}  // namespace errors
