/*
 * Holds the SQL texts of the ledger screen and runs none of them. The block from prepareSql has to
 * run first in a session, since ledgerSql then reads what it loaded. Column lists are joined into
 * the statements from one place, so the select list is ledgerColumns followed by computedColumns.
 * Lists returned by reference are built on the first call and shared from then on. Values travel
 * as named binds; only computedCriterionSql leaves a %1 for its caller to fill with text.
 */
#include "ledger/LedgerStatements.h"

#include "db/ClauseMarkers.h"

namespace ledger {

namespace {

// The columns of the ledger table that the write statements map, in order.
const QStringList& writtenColumns()
{
    static const QStringList columns = {
        QStringLiteral("SEQUENCIAL_MATERIAL"), QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_MATERIAL"),
        QStringLiteral("CODIGO_OBJETO_CUSTO"), QStringLiteral("DATA_SALDO"), QStringLiteral("VALOR_UNITARIO"),
        QStringLiteral("VALOR_TOTAL"), QStringLiteral("ESPECIE"), QStringLiteral("DOCUMENTO"), QStringLiteral("OPERACAO"),
        QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QStringLiteral("QUANTIDADE_DIGITADA"),
        QStringLiteral("CODIGO_UNIDADE_DIGITADA"), QStringLiteral("QUANTIDADE"), QStringLiteral("QUANTIDADE2"),
        QStringLiteral("PESO1"), QStringLiteral("PESO2"), QStringLiteral("HISTORICO"),
    };
    return columns;
}

// TRUNC drops the time of day, so DATA_SALDO is stored as a plain day: it gives
// TRUNC(:DATA_SALDO), while PESO1 gives :PESO1.
QString boundValue(const QString& column)
{
    const QString bind = QLatin1Char(':') + column;
    return column == QLatin1String("DATA_SALDO") ? QStringLiteral("TRUNC(%1)").arg(bind) : bind;
}

// Each part begins with its comma, so the result can be appended straight to the joined ledger
// columns. Oracle types a bare NULL in a select list as character data; the cast makes the empty
// columns numeric.
QString computedSelect()
{
    QString select;
    for (const QString& c : computedColumns())
        select += QStringLiteral(", CAST(NULL AS NUMERIC) ") + c;
    return select;
}

}  // namespace

// A name added here goes straight into the select, so the package's row type must have it as well.
const QStringList& ledgerColumns()
{
    static const QStringList columns = {
        QStringLiteral("SEQUENCIAL_MATERIAL"), QStringLiteral("DATA_SALDO"), QStringLiteral("QUANTIDADE"),
        QStringLiteral("QUANTIDADE2"), QStringLiteral("OPERACAO"), QStringLiteral("CODIGO_MATERIAL"),
        QStringLiteral("VALOR_UNITARIO"), QStringLiteral("VALOR_TOTAL"), QStringLiteral("PESO1"),
        QStringLiteral("PESO2"), QStringLiteral("QUANTIDADE_DIGITADA"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"),
        QStringLiteral("CODIGO_UNIDADE_DIGITADA"), QStringLiteral("DESCRICAO_MATERIAL"), QStringLiteral("ESPECIE"),
        QStringLiteral("DOCUMENTO"), QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_EMPRESA"),
        QStringLiteral("DESCRICAO_TIPO_MOVIMENTACAO"), QStringLiteral("DATA_DIGITACAO"), QStringLiteral("USUARIO"),
        QStringLiteral("NOME_TERMINAL"), QStringLiteral("CODIGO_OBJETO_CUSTO"), QStringLiteral("DESCRICAO_OBJETO_CUSTO"),
        QStringLiteral("DESC_HISTORICO"), QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("DESCRICAO_PRODUTO"),
        QStringLiteral("MENOR_DATA_SALDO"), QStringLiteral("MAIOR_DATA_SALDO"), QStringLiteral("VALOR_TOTAL_GERAL"),
        QStringLiteral("QUANTIDADE_GERAL"), QStringLiteral("QUANTIDADE2_GERAL"), QStringLiteral("CMP"),
        QStringLiteral("SALDO_ANTERIOR_UN"), QStringLiteral("SALDO_ANTERIOR_KG"), QStringLiteral("ENTRADAS_UN"),
        QStringLiteral("ENTRADAS_KG"), QStringLiteral("SAIDAS_UN"), QStringLiteral("SAIDAS_KG"),
        QStringLiteral("SALDO_ATUAL_UN"), QStringLiteral("SALDO_ATUAL_KG"), QStringLiteral("PESO_UNIDADE"),
        QStringLiteral("DESVIO_PESO"),
    };
    return columns;
}

const QStringList& computedColumns()
{
    static const QStringList columns = {QStringLiteral("SALDO_UNIDADE"), QStringLiteral("SALDO_QUANTIDADE")};
    return columns;
}

// The ledger's own select carries the computed balances as NULL, and a comparison on them there
// would match no row. The condition is therefore put to saldos_carga, and only the entry numbers
// it finds come back to filter the ledger.
QString computedCriterionSql()
{
    return QStringLiteral("SEQUENCIAL_MATERIAL IN (SELECT SEQUENCIAL_MATERIAL FROM "
                          "TABLE(talvo_pcp.pkg_consulta_estoque.saldos_carga) WHERE %1)");
}

// The where marker stands ahead of the ordering lines because SQL wants its clauses in that order.
const QStringList& ledgerSql()
{
    static const QStringList lines = {
        QStringLiteral("SELECT /*PRG 6238*/ ") + ledgerColumns().join(QStringLiteral(", ")) + computedSelect(),
        QStringLiteral("  from table (talvo_pcp.pkg_consulta_estoque.ppl_conta_corrente_produto)"),
        db::kWhereMarker,
        db::kOrderByMarker,
        QStringLiteral(" order by sequencial_material asc"),
    };
    return lines;
}

// The procedure takes its arguments by position: warehouse, product, first day, last day. Swapping
// two binds here would still parse.
const QStringList& prepareSql()
{
    static const QStringList lines = {
        QStringLiteral("BEGIN"),
        QStringLiteral("  BEGIN"),
        QStringLiteral("    talvo_pcp.pkg_consulta_estoque.carrega_registros_cc_produtos(:codigo_almoxarifado, "
                       ":codigo_produto, :dataini, :datafim);"),
        QStringLiteral("  END;"),
        QStringLiteral("END;"),
    };
    return lines;
}

db::UpdateSql updateSql()
{
    const QStringList& columns = writtenColumns();
    db::UpdateSql sql;

    sql.modifySql << QStringLiteral("update /*PRG 6238*/ TALVO_MAT.CONTA_CORRENTE_ESTOQUE") << QStringLiteral("set");
    // Every assignment but the last ends in a comma: of the 18 columns, index 17 gets none.
    for (int i = 0; i < columns.size(); ++i)
        sql.modifySql << QStringLiteral("  %1 = %2%3").arg(columns[i], boundValue(columns[i]),
                                                          i + 1 < columns.size() ? QStringLiteral(",") : QString());
    // The set list also writes SEQUENCIAL_MATERIAL, so the row is found by its key as it was
    // before the edit, under a bind name of its own. The delete uses the same key.
    sql.modifySql << QStringLiteral("where") << QStringLiteral("  SEQUENCIAL_MATERIAL = :OLD_SEQUENCIAL_MATERIAL");

    // Built from the same list in the same order as the column names, so each value lines up with
    // its column.
    QStringList values;
    for (const QString& c : columns)
        values << boundValue(c);
    sql.insertSql << QStringLiteral("insert /*PRG 6238*/ into TALVO_MAT.CONTA_CORRENTE_ESTOQUE")
                  << QStringLiteral("  (%1)").arg(columns.join(QStringLiteral(", "))) << QStringLiteral("values")
                  << QStringLiteral("  (%1)").arg(values.join(QStringLiteral(", ")));

    sql.deleteSql << QStringLiteral("delete /*PRG 6238*/ from TALVO_MAT.CONTA_CORRENTE_ESTOQUE") << QStringLiteral("where")
                  << QStringLiteral("  SEQUENCIAL_MATERIAL = :OLD_SEQUENCIAL_MATERIAL");
    return sql;
}

// Changes one movement, found by its entry number. A history that has text keeps it, and the new
// text goes on a line below: A with B bound becomes A, CR LF, B. In a PL/SQL block equal
// placeholders are one bind, so :HISTORICO is given once though it stands twice. The block has no
// COMMIT, which leaves the batch free to roll back all its rows together.
const QStringList& costAdjustmentSql()
{
    // The blanks are the ERP's layout and carry no meaning.
    auto line = [](int indent, const char* text, int width) {
        // The width is a minimum: longer text is not cut. The history line is 106 characters with
        // its indent, so it needs 107 to be padded at all.
        return (QString(indent, QLatin1Char(' ')) + QString::fromUtf8(text)).leftJustified(width, QLatin1Char(' '));
    };
    static const QStringList lines = {
        line(0, "BEGIN", 99),
        line(2, "UPDATE TALVO_MAT.CONTA_CORRENTE_ESTOQUE", 99),
        line(5, "SET VALOR_UNITARIO = :VALOR_UNITARIO,", 99),
        line(9, "HISTORICO = DECODE(TRIM(HISTORICO), '', :HISTORICO, HISTORICO || CHR(13)|| CHR(10) || :HISTORICO)",
             107),
        line(3, "WHERE SEQUENCIAL_MATERIAL = :SEQUENCIAL_MATERIAL;", 99),
        line(0, "END;", 99),
    };
    return lines;
}

// Double quotes make Oracle keep the case and accents of the aliases, so the result columns are
// named just as written.
QString productLookupSql()
{
    return QStringLiteral("SELECT /*PRG 6238*/ CODIGO_PRODUTO \"Código\", DESCRICAO \"Produto\" "
                          "FROM TALVO_VEN.PRODUTO ORDER BY DESCRICAO ");
}

// Lists the warehouses of companies for which permissao_empresa returns 1. ativo is selected but
// not filtered on, so a warehouse appears whatever that column holds.
QString warehouseLookupSql()
{
    return QStringLiteral("Select /*PRG 6238*/ A.nome \"Almoxarifado\", A.codigo_almoxarifado \"Código\", ativo "
                          "from Talvo_Mat.Almoxarifado A Where talvo.permissao_empresa(A.Codigo_Empresa) = 1 ");
}

// The COMMIT ends whatever transaction is open in the session, so changes that may still need a
// rollback must not be pending when this block runs.
const QStringList& stockRecalculationSql()
{
    static const QStringList sql = {
        QStringLiteral(" BEGIN "),
        QStringLiteral(" TALVO_PCP.PKG_CONTA_CORRENTE_LOTE.ATUALIZA_ESTOQUE(:DATA_INICIAL, :DATA_FINAL); "),
        QStringLiteral(" COMMIT; "),
        QStringLiteral(" END; "),
    };
    return sql;
}

}  // namespace ledger
