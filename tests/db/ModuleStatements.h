/*
 * Holds a table that pairs the Oracle text of each statement with the PostgreSQL statements and
 * bind names it must turn into. The Oracle side comes mostly from the module's own builders, while
 * the expected side is mostly written out, so a changed builder shows up as a mismatch. Some
 * pieces, such as the lookup statements, are used on both sides; a change there moves both
 * together and only their passing through unaltered is checked. The helpers ahead of
 * moduleStatements() repeat the steps a screen takes: split or wrap a statement, place conditions
 * and order, join the lines.
 */
#pragma once

// Every statement text the module sends, taken from where its code takes it, with what
// PostgreSQL must receive for it. Shared by the translation test and by the test that runs them
// on the reference ERP database. Written here are only what a screen would hand the code's
// builders: the marked statement of an entry-grid screen, the criteria and searches a user would
// type, the title sort's ORDER BY lines, and the oldest lookup's statement (its caller's own).

#include "data/DataStatements.h"
#include "db/ClauseMarkers.h"
#include "errors/ErrorStatements.h"
#include "framework/CriteriaSql.h"
#include "framework/FrameworkStatements.h"
#include "ledger/LedgerStatements.h"
#include "lookup/LookupStatements.h"

#include <QStringList>

#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace ccp_test {

// One statement as the server gets it. The position in binds gives the parameter number: the first
// name belongs to $1, the second to $2.
struct ExpectedStatement {
    std::string text;
    // Names are in upper case whatever the statement wrote, so :WordSearch is expected as
    // WORDSEARCH. A name used twice appears once and keeps one number.
    std::vector<std::string> binds;
    // A commit taken out of a block has no text of its own: stock_recalculation expects its CALL
    // and then an entry with empty text and this flag set.
    bool isCommit = false;
    // These have no bind name because the Oracle text carried them inline. In set_role the binds
    // are empty and the role's password becomes $1.
    std::vector<std::string> values = {};  // texts bound after the named binds
};

struct ModuleStatement {
    std::string name;    // unique key, used by the run test
    std::string oracle;  // as the module sends it (lines joined with "\n")
    // One block can turn into several statements, listed in the order they must be sent:
    // reset_inconsistencies expects a CALL and then a DELETE.
    std::vector<ExpectedStatement> expected;
    // Set by hand for each entry, since the expected text does not reveal it: cost_adjustment is a
    // block that becomes a plain UPDATE, while set_role becomes a CALL and is not marked as one.
    bool isBlock = false;
    bool isSelect = false;
};

// The line break goes between items, not after the last. An empty last item therefore leaves a
// trailing break, which warehouse_lookup_all relies on for its empty condition line.
inline std::string lines(std::initializer_list<std::string> l)
{
    std::string s;
    for (auto it = l.begin(); it != l.end(); ++it)
        s += (it == l.begin() ? "" : "\n") + *it;
    return s;
}

// The pairs are applied one after the other over the whole text, so a later pair also sees what an
// earlier one put in. The search resumes behind each replacement, so a new text that contains the
// old one does not loop. The text to find must not be empty, because the loop would then never
// end.
inline std::string replaced(std::string s, std::initializer_list<std::pair<std::string, std::string>> subs)
{
    for (const auto& [from, to] : subs)
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    return s;
}

// Only adds blanks, never cuts: a text already at or beyond the width comes back as it is. The
// width counts bytes, which equals characters for the ASCII lines used here.
inline std::string padded(std::string s, size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// A statement as the code holds it (its lines joined as the access layer joins them).
inline std::string sent(const QStringList& statementLines)
{
    return statementLines.join(u'\n').toStdString();
}

// The server lookup of one field, as BuscaCampo sends it.
inline std::string fieldLookup(const char* table, const char* field, const char* key, const char* condition = "")
{
    // An empty condition adds nothing, and the expected statement is a single line. With "ATIVO =
    // 1" a second line follows, "AND (ATIVO = 1)", in parentheses so that an OR inside a condition
    // could not loosen the key test.
    return sent(data::fieldLookupSql(QString::fromLatin1(table), QString::fromLatin1(field), QString::fromLatin1(key),
                                     QString::fromLatin1(condition)));
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers that hold on to it.
inline const std::string& oracleLedger()
{
    static const std::string s = sent(ledger::ledgerSql());
    return s;
}

// What PostgreSQL must receive for the ledger: the package's table function called as a set
// function; the column list, the markers and the order pass as they are.
inline const std::string& pgLedger()
{
    static const std::string s =
        lines({"SELECT /*PRG 6238*/ " + ledger::ledgerColumns().join(QStringLiteral(", ")).toStdString()
                   + ", CAST(NULL AS NUMERIC) SALDO_UNIDADE, CAST(NULL AS NUMERIC) SALDO_QUANTIDADE",
               "  from talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()", "/* Clausula WHERE */",
               "/* Clausula ORDER BY */", " order by sequencial_material asc"});
    return s;
}

// The 18 columns of the ledger table that the write statements map, in order.
inline const std::vector<std::string>& ledgerWriteColumns()
{
    // The order decides the parameter numbers in both write statements: SEQUENCIAL_MATERIAL is $1,
    // DATA_SALDO $5 and HISTORICO $18. Moving a name here renumbers all that follow, in the texts
    // and in the bind lists alike.
    static const std::vector<std::string> c = {
        "SEQUENCIAL_MATERIAL", "CODIGO_ALMOXARIFADO", "CODIGO_MATERIAL", "CODIGO_OBJETO_CUSTO", "DATA_SALDO",
        "VALOR_UNITARIO", "VALOR_TOTAL", "ESPECIE", "DOCUMENTO", "OPERACAO", "CODIGO_TIPO_MOVIMENTACAO",
        "QUANTIDADE_DIGITADA", "CODIGO_UNIDADE_DIGITADA", "QUANTIDADE", "QUANTIDADE2", "PESO1", "PESO2",
        "HISTORICO"};
    return c;
}

// bindValue(column, n) gives the value text for one column: ":NAME" or "$n".
template <typename F>
std::string ledgerModify(F bindValue)
{
    // The text must match to the byte, line breaks and indents included: the first column follows
    // "set" on a new line, and each later one is preceded by a comma at the end of the line
    // before.
    std::string s = "update /*PRG 6238*/ TALVO_MAT.CONTA_CORRENTE_ESTOQUE\nset";
    int n = 0;
    for (const std::string& c : ledgerWriteColumns()) {
        // The counter goes up once per column, before the value is built, so numbering starts at
        // 1. DATA_SALDO alone is wrapped and gives "DATA_SALDO = TRUNC($5)", which drops the time
        // of day.
        const std::string v = bindValue(c, ++n);
        s += (n == 1 ? "\n  " : ",\n  ") + c + " = " + (c == "DATA_SALDO" ? "TRUNC(" + v + ")" : v);
    }
    // The key is bound a second time under its OLD_ name, after the 18 columns and so as $19. The
    // row is found by its former key even when $1 sets a new one.
    return s + "\nwhere\n  SEQUENCIAL_MATERIAL = " + bindValue("OLD_SEQUENCIAL_MATERIAL", n + 1);
}

// Column names and values grow in the same pass, so the n-th value always stands under the n-th
// column. Unlike the update there is no old key, and the numbers end at $18.
template <typename F>
std::string ledgerInsert(F bindValue)
{
    std::string cols;
    std::string vals;
    int n = 0;
    for (const std::string& c : ledgerWriteColumns()) {
        const std::string v = bindValue(c, ++n);
        cols += (n == 1 ? "" : ", ") + c;
        vals += (n == 1 ? "" : ", ") + (c == "DATA_SALDO" ? "TRUNC(" + v + ")" : v);
    }
    return "insert /*PRG 6238*/ into TALVO_MAT.CONTA_CORRENTE_ESTOQUE\n  (" + cols + ")\nvalues\n  (" + vals + ")";
}

// Returns a copy, so moduleStatements() can append the old key for the update without changing the
// shared column list.
inline std::vector<std::string> ledgerWriteBinds()
{
    return ledgerWriteColumns();
}

// The lookup dialogs wrap the caller's statement in an inline view and rewrite the lines after it.
inline const std::string& productLookupSql()
{
    static const std::string s = ledger::productLookupSql().toStdString();
    return s;
}

// The product lookup as the lookup dialog sends it for a search on column, sorted by orderBy
// when one is given.
inline std::string productSearch(const char* column, const char* op, const char* text, lookup::CaseMode mode,
                                 const char* orderBy = "")
{
    // The statement has to be wrapped first, because that adds the marker lines around which the
    // condition and the order are placed. Column and text are read as UTF-8 since they hold
    // accents, as in "Código"; the operators are plain ASCII.
    QStringList l = lookup::wrappedStatement(ledger::productLookupSql());
    lookup::placeCondition(l, lookup::conditionLine(QString::fromUtf8(column), QString::fromLatin1(op),
                                                    QString::fromUtf8(text), mode));
    // Without a sort column the ORDER BY marker stays with nothing after it, as
    // product_lookup_search expects. With "Produto" the line ORDER BY "Produto" follows the
    // marker, as in product_lookup_code_search.
    if (*orderBy)
        lookup::placeOrder(l, QString::fromUtf8(orderBy));
    return sent(l);
}

inline const std::string& warehouseLookupSql()
{
    static const std::string s = ledger::warehouseLookupSql().toStdString();
    return s;
}

// An entry-grid screen's statement before the filter or the title sort rewrites it.
inline QStringList markedStatement()
{
    // There are no marker lines yet, so TrocaCondicao() returns both lines as the head and an
    // empty tail. The markers come in with sortedStatement() or with the condition section.
    return {QStringLiteral("SELECT SEQUENCIAL_MATERIAL, CODIGO_MATERIAL, DATA_SALDO, OPERACAO, HISTORICO"),
            QStringLiteral("  FROM TALVO_MAT.CONTA_CORRENTE_ESTOQUE")};
}

// Serves as the opening lines of the expected texts, which works because nothing in these two
// lines is changed by the translation.
inline const std::string& markedHead()
{
    static const std::string s = sent(markedStatement());
    return s;
}

// A criterion as typed in the filter's buffer.
struct TypedCriterion {
    // Empty for the first criterion; after that "E" becomes AND and "OU" becomes OR in the
    // expected lines.
    const char* conector;
    const char* campo;
    const char* operador;
    const char* valor1;
    // Filled only for ENTRE in the entries below, where it is the upper end of the BETWEEN.
    const char* valor2;
    // Decides how the value is written: a number stays bare (10), a text is quoted with inner
    // quotes doubled (d'agua becomes d''agua), and a date goes into TO_DATE. The list given to
    // DENTRO already carries its quotes and is used as typed.
    framework::LiteralKind kind;
};

// The criteria's condition lines as the filter builds them.
inline QStringList criterionLines(std::initializer_list<TypedCriterion> typed)
{
    QStringList out;
    for (const TypedCriterion& t : typed) {
        const framework::Criterion c{QString::fromUtf8(t.conector), QString::fromUtf8(t.campo),
                                     QString::fromUtf8(t.operador), QString::fromUtf8(t.valor1),
                                     QString::fromUtf8(t.valor2)};
        // An empty result list tells the builder that this is the first line, which gets no
        // connector; the order of the typed criteria is thus the order of the conditions.
        out << framework::buildCriterionLine(c, out.isEmpty(), t.kind).line;
    }
    return out;
}

// What the filter sends for statement and criteria: the trial (no rows, and no order section)
// or the statement it keeps.
inline std::string filterTrial(const QStringList& statement, const QStringList& criteria)
{
    // Only the head is kept: a trial returns no rows, so the order section would serve no purpose,
    // and the extra condition can simply go at the end.
    QStringList l = db::TrocaCondicao(statement).head + framework::conditionSection(criteria);
    // The flag says whether a WHERE is already there. With criteria the line is "AND 1 = 0";
    // without them the section is empty and the line is "WHERE 1 = 0", as filter_cleared_test
    // expects.
    l << framework::trialCondition(!criteria.isEmpty());
    return sent(l);
}

inline std::string filterApplied(const QStringList& statement, const QStringList& criteria)
{
    // The split drops the old condition section, so new criteria replace earlier ones and do not
    // pile up, while the tail keeps the current sort. In filter_applied the new WHERE lines land
    // between the head and the ORDER BY marker.
    const db::ConditionSplit split = db::TrocaCondicao(statement);
    return sent(split.head + framework::conditionSection(criteria) + split.tail);
}

// The warehouse lookup as the report lookup sends it for a search, with its active-field line.
inline std::string warehouseSearch(const char* column, const char* op, lookup::CaseMode mode, bool ativos,
                                   bool inativos)
{
    QStringList l = lookup::reportStatement(ledger::warehouseLookupSql());
    // The search text is empty, so the pattern is made of wildcards alone: '%%' for Contendo and
    // '%' for Iniciado.
    lookup::placeCondition(l, lookup::conditionLine(QString::fromUtf8(column), QString::fromLatin1(op), QString(), mode));
    // This line goes behind the ORDER BY marker, which is valid only because the marker is a
    // comment with no sort after it, so " AND ATIVO = 1 " still continues the WHERE. With both
    // flags set the line is empty but is added all the same.
    l << lookup::activeCondition(QStringLiteral("ATIVO"), ativos, inativos);
    return sent(l);
}

// Kept apart because :HISTORICO occurs twice in it: cost_adjustment replaces both with $2, and the
// bind list names it once. The blanks up to column 107 belong to the text and must come through
// the translation.
inline const std::string& costBlockUpdateLine()
{
    static const std::string s = padded("         HISTORICO = DECODE(TRIM(HISTORICO), '', :HISTORICO, "
                                        "HISTORICO || CHR(13)|| CHR(10) || :HISTORICO)", 107);
    return s;
}

inline const std::vector<ModuleStatement>& moduleStatements()
{
    // Ignores the column name and writes just the number; the names are checked through the bind
    // lists below.
    const auto pgBind = [](const std::string&, int n) { return "$" + std::to_string(n); };
    std::vector<std::string> writeBinds = ledgerWriteBinds();
    std::vector<std::string> modifyBinds = writeBinds;
    // Has to be added last, because ledgerModify() numbers the old key after all the columns.
    modifyBinds.push_back("OLD_SEQUENCIAL_MATERIAL");

    // The entries show the translation's rules. LIKE gets ESCAPE '' because Oracle has no default
    // escape character while PostgreSQL takes the backslash. A quoted all-capitals name such as
    // "DATA_SALDO" becomes lower case, since PostgreSQL stores unquoted names that way, but
    // "Código" stays as it is. A package call turns its last dot into two underscores, as in
    // talvo.pkg_talvo__get_empresa(). Text inside quotes is left alone, so the :NAO in
    // product_lookup_quote is not a bind. The table is filled on the first call only.
    static const std::vector<ModuleStatement> all = {
        // Session hand-over and connect hook
        {"session_rows", sent(data::sessionRowsSql()),
         {{"select * from talvo.talvo_session where name like '*BDE*%' ESCAPE '' order by n_value", {}}}, false, true},
        {"session_delete", sent(data::sessionDeleteSql()),
         {{"delete FROM talvo.talvo_session where name like '*BDE*%' ESCAPE ''", {}}}},
        {"set_role", sent(data::setRoleSql(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012"))),
         {{"CALL talvo.set_role_identified('TALVO_USER', $1)", {}, false, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012"}}}},
        {"set_nls", sent(data::setNlsSql()), {{"CALL TALVO.SET_NLS_PARAMETERS()", {}}}, true},
        {"set_empresa", sent(data::setCompanySql()),
         {{"CALL talvo.pkg_talvo__set_empresa($1)", {"EMPRESA"}}}, true},

        // Server lookups
        {"company_name", sent(data::companyNameSql()),
         {{"select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=$1", {"EMPRESA"}}}, false, true},
        {"logo", sent(data::logoSql()),
         {{lines({"SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = talvo.pkg_talvo__get_empresa()"}), {}}},
         false, true},
        {"current_user", sent(data::currentUserSql()),
         {{"select upper(session_user::text) \"user\" from dual", {}}}, false, true},
        {"field_product_name", fieldLookup("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO"),
         {{"SELECT DESCRICAO FROM TALVO_VEN.PRODUTO WHERE CODIGO_PRODUTO = $1", {"1"}}}, false, true},
        {"field_product_material", fieldLookup("TALVO_VEN.PRODUTO", "CODIGO_MATERIAL", "CODIGO_PRODUTO"),
         {{"SELECT CODIGO_MATERIAL FROM TALVO_VEN.PRODUTO WHERE CODIGO_PRODUTO = $1", {"1"}}}, false, true},
        {"field_warehouse_name", fieldLookup("TALVO_MAT.ALMOXARIFADO", "NOME", "CODIGO_ALMOXARIFADO"),
         {{"SELECT NOME FROM TALVO_MAT.ALMOXARIFADO WHERE CODIGO_ALMOXARIFADO = $1", {"1"}}}, false, true},
        {"field_with_condition", fieldLookup("TALVO_MAT.ALMOXARIFADO", "NOME", "CODIGO_ALMOXARIFADO", "ATIVO = 1"),
         {{lines({"SELECT NOME FROM TALVO_MAT.ALMOXARIFADO WHERE CODIGO_ALMOXARIFADO = $1", "AND (ATIVO = 1)"}), {"1"}}},
         false, true},
        {"config_estoque", sent(data::configurationSql(QStringLiteral("estoque_automatico"))),
         {{"SELECT estoque_automatico FROM TALVO.CONFIG_TALVO", {}}}, false, true},
        {"config_totvs", sent(data::configurationSql(QStringLiteral("INTEGRACAO_TOTVS"))),
         {{"SELECT INTEGRACAO_TOTVS FROM TALVO.CONFIG_TALVO", {}}}, false, true},
        {"current_company", sent(data::currentCompanySql()),
         {{"select talvo.pkg_talvo__get_empresa() EMPRESA from dual", {}}}, false, true},
        {"server_clock", sent(data::serverClockSql()), {{"SELECT date_trunc('second', statement_timestamp()::timestamp) \"Data\" FROM DUAL", {}}},
         false, true},

        // Error dialog and inconsistency report
        {"error_message", sent(errors::errorMessageSql()),
         {{"select talvo.pkg_erro__mensagem_erro($1) mensagem from dual", {"1"}}}, false, true},
        {"record_inconsistencies", sent(errors::recordInconsistenciesSql()),
         {{"CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()", {}}}, true},
        {"reset_inconsistencies", sent(errors::resetInconsistenciesSql()),
         {{"CALL talvo_fis.pkg_inconsistencia_contabil__zera_inconsistencia()", {}},
          {"DELETE FROM TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO", {}}},
         true},
        {"inconsistencies", sent(errors::inconsistenciesSql()),
         {{lines({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                  "  from talvo_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie", " "}),
           {}}},
         false, true},

        // Entry grid: rights; criteria buffer
        {"rights", sent(framework::rightsSql()),
         {{"SELECT COALESCE(talvo.pkg_talvo__get_no_insert(),0) NO_INSERT, COALESCE(talvo.pkg_talvo__get_no_update(),0) "
           "NO_UPDATE, COALESCE(talvo.pkg_talvo__get_no_delete(),0) NO_DELETE from DUAL",
           {}}},
         false, true},
        {"criteria_buffer", sent(framework::criteriaBufferSql()),
         {{lines({"select  rpad(' ',2) conector, ", "rpad(' ',30) campo,", "rpad(' ',15) operador,",
                  "rpad(' ',40) valor1,", "rpad(' ',40) valor2", "from dual", "where 1 = 0"}),
           {}}},
         false, true},

        // Title sort and filter on a marked statement
        {"title_sort", sent(framework::sortedStatement(markedStatement(), QStringLiteral("ORDER BY \"DATA_SALDO\" DESC"))),
         {{lines({markedHead(), "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"data_saldo\" DESC"}),
           {}}},
         false, true},
        {"filter_test",
         filterTrial(markedStatement(),
                     criterionLines({{"", "CODIGO_MATERIAL", "IGUAL", "10", "", framework::LiteralKind::Number},
                                     {"OU", "HISTORICO", "CONTENDO", "d'agua", "", framework::LiteralKind::Text},
                                     {"E", "DATA_SALDO", "ENTRE", "01/01/2024", "31/12/2025", framework::LiteralKind::Date},
                                     {"E", "OPERACAO", "DENTRO", "'E', 'S'", "", framework::LiteralKind::Text},
                                     {"E", "HISTORICO", "NULO", "", "", framework::LiteralKind::Text}})),
         {{lines({markedHead(), "/* Clausula WHERE */", "WHERE ", "  \"codigo_material\" = 10",
                  "OR  \"historico\"::text LIKE '%d''agua%' ESCAPE ''",
                  "AND  \"data_saldo\" BETWEEN TO_DATE('01/01/2024', 'DD-MM-YYYY') AND TO_DATE('31/12/2025', "
                  "'DD-MM-YYYY')",
                  "AND  \"operacao\" IN ('E', 'S')", "AND  \"historico\" IS NULL ", "AND 1 = 0"}),
           {}}},
         false, true},
        {"filter_applied",
         filterApplied(framework::sortedStatement(markedStatement(), QStringLiteral("ORDER BY \"SEQUENCIAL_MATERIAL\" ASC")),
                       criterionLines({{"", "OPERACAO", "IGUAL", "E", "", framework::LiteralKind::Text},
                                       {"E", "DATA_SALDO", "MAIOR IGUAL", "01/01/2000", "", framework::LiteralKind::Date}})),
         {{lines({markedHead(), "/* Clausula WHERE */", "WHERE ", "  \"operacao\" = 'E'",
                  "AND  \"data_saldo\" >= TO_DATE('01/01/2000', 'DD-MM-YYYY')", "/* Clausula ORDER BY */",
                  "ORDER BY \"sequencial_material\" ASC"}),
           {}}},
         false, true},
        {"filter_cleared_test", filterTrial(markedStatement(), {}), {{lines({markedHead(), "WHERE 1 = 0"}), {}}},
         false, true},

        // Ledger screen
        {"ledger_load", sent(ledger::prepareSql()),
         {{"CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos($1, $2, $3, $4)",
           {"CODIGO_ALMOXARIFADO", "CODIGO_PRODUTO", "DATAINI", "DATAFIM"}}},
         true},
        {"ledger", oracleLedger(), {{pgLedger(), {}}}, false, true},
        // A condition appended after the ORDER BY, which no database accepts (the filter then
        // reports invalid criteria).
        {"ledger_filter_test", lines({oracleLedger(), "/* Clausula WHERE */", "WHERE ", "  \"OPERACAO\" = 'S'", "AND 1 = 0"}),
         {{lines({pgLedger(), "/* Clausula WHERE */", "WHERE ", "  \"operacao\" = 'S'", "AND 1 = 0"}), {}}}, false,
         true},
        {"product_lookup", sent(lookup::wrappedStatement(ledger::productLookupSql())),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "/* Clausula WHERE */",
                  "/* Clausula ORDER BY */"}),
           {}}},
         false, true},
        {"product_lookup_search", productSearch("Produto", "Iniciado", "Costela Suína T", lookup::CaseMode::Upper),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "/* Clausula WHERE */",
                  "WHERE Upper(\"Produto\"::text) LIKE 'COSTELA SUÍNA T%' ESCAPE '' ", "/* Clausula ORDER BY */"}),
           {}}},
         false, true},
        {"product_lookup_code_search",
         productSearch("Código", "Contendo", "9000_", lookup::CaseMode::Lower, "Produto"),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "/* Clausula WHERE */",
                  "WHERE Lower(\"Código\"::text) LIKE '%9000_%' ESCAPE '' ", "/* Clausula ORDER BY */", "ORDER BY \"Produto\""}),
           {}}},
         false, true},
        {"product_lookup_exact", productSearch("Código", "Iniciado", "9000", lookup::CaseMode::Identical),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "/* Clausula WHERE */",
                  "WHERE \"Código\"::text LIKE '9000%' ESCAPE '' ", "/* Clausula ORDER BY */"}),
           {}}},
         false, true},
        {"product_lookup_quote", productSearch("Produto", "=", "d'agua /* x */ :nao", lookup::CaseMode::Upper),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "/* Clausula WHERE */",
                  "WHERE Upper(\"Produto\"::text) = 'D''AGUA /* X */ :NAO' ", "/* Clausula ORDER BY */"}),
           {}}},
         false, true},
        {"product_lookup_filter_test", filterTrial(lookup::wrappedStatement(ledger::productLookupSql()), {}),
         {{lines({"SELECT * FROM (", productLookupSql(), ") inline_view_1", "WHERE 1 = 0"}), {}}}, false, true},
        {"warehouse_lookup", warehouseSearch("Código", "Contendo", lookup::CaseMode::Upper, true, false),
         {{lines({"SELECT T.*  FROM (", warehouseLookupSql(), ") T ", "/* Clausula WHERE */",
                  "WHERE Upper(\"Código\"::text) LIKE '%%' ESCAPE '' ", "/* Clausula ORDER BY */", " AND ATIVO = 1 "}),
           {}}},
         false, true},
        {"warehouse_lookup_all", warehouseSearch("Almoxarifado", "Iniciado", lookup::CaseMode::Identical, true, true),
         {{lines({"SELECT T.*  FROM (", warehouseLookupSql(), ") T ", "/* Clausula WHERE */",
                  "WHERE \"Almoxarifado\"::text LIKE '%' ESCAPE '' ", "/* Clausula ORDER BY */", ""}),
           {}}},
         false, true},
        // The oldest lookup: the caller's statement with its bind, re-sorted by the title click.
        {"old_lookup_sorted",
         "SELECT CODIGO_PRODUTO, DESCRICAO FROM TALVO_VEN.PRODUTO  where UPPER(DESCRICAO) LIKE :WordSearch "
         "order by \"DESCRICAO\" DESC /* ORDER DESC */",
         {{"SELECT CODIGO_PRODUTO, DESCRICAO FROM TALVO_VEN.PRODUTO  where UPPER(DESCRICAO) LIKE $1 ESCAPE '' "
           "order by \"descricao\" DESC /* ORDER DESC */",
           {"WORDSEARCH"}}},
         false, true},

        // Ledger write statements (never applied by this screen, but sent if they were)
        {"ledger_modify", sent(ledger::updateSql().modifySql), {{ledgerModify(pgBind), modifyBinds}}},
        {"ledger_insert", sent(ledger::updateSql().insertSql), {{ledgerInsert(pgBind), writeBinds}}},
        {"ledger_delete", sent(ledger::updateSql().deleteSql),
         {{lines({"delete /*PRG 6238*/ from TALVO_MAT.CONTA_CORRENTE_ESTOQUE", "where", "  SEQUENCIAL_MATERIAL = $1"}),
           {"OLD_SEQUENCIAL_MATERIAL"}}}},

        // Unit-cost adjustment
        {"cost_adjustment", sent(ledger::costAdjustmentSql()),
         {{replaced(lines({padded("UPDATE TALVO_MAT.CONTA_CORRENTE_ESTOQUE", 97),
                           padded("     SET VALOR_UNITARIO = :VALOR_UNITARIO,", 99), costBlockUpdateLine(),
                           "   WHERE SEQUENCIAL_MATERIAL = :SEQUENCIAL_MATERIAL"}),
                    {{":VALOR_UNITARIO", "$1"}, {":HISTORICO", "$2"}, {":SEQUENCIAL_MATERIAL", "$3"}}),
           {"VALOR_UNITARIO", "HISTORICO", "SEQUENCIAL_MATERIAL"}}},
         true},

        // Stock recalculation
        {"stock_recalculation", sent(ledger::stockRecalculationSql()),
         {{"CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque($1, $2)", {"DATA_INICIAL", "DATA_FINAL"}},
          {"", {}, true}},
         true},
    };
    // Callers share this one table, and references to its entries stay valid until the program
    // ends.
    return all;
}

} // namespace ccp_test
