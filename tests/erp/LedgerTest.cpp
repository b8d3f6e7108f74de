// The ledger package on the small fixture (erp/fixtures/small.sql), whose numbers are worked out
// by hand there: warehouse 901, March 2025.
#include "support/PgCluster.h"

#include <map>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Typed as the access layer binds them: numbers as float8, dates as timestamp.
const char* const kLoad = "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos("
                          "$1::float8, $2::float8, $3::timestamp, $4::timestamp)";
const char* const kLedger =
    "SELECT * FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()";

// One ledger row, column name -> text (empty for NULL).
using Row = std::map<std::string, std::string>;

std::vector<Row> ledger(PGconn* c)
{
    PgResult r = exec(c, kLedger);
    std::vector<Row> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        Row row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row[PQfname(r.get(), j)] = PQgetvalue(r.get(), i, j);
        rows.push_back(row);
    }
    return rows;
}

void load(PGconn* c, const Param& warehouse, const Param& material, const Param& first, const Param& last)
{
    exec(c, kLoad, {warehouse, material, first, last});
}

double num(const Row& r, const std::string& column)
{
    return std::stod(r.at(column));
}

class LedgerTest : public ErpTest {};

} // namespace

TEST_F(LedgerTest, OneProductOverAPeriod)
{
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31 17:45:00");
    const auto rows = ledger(conn());

    // Only the period's movements of that material in that warehouse, by entry number.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("sequencial_material"), "1004");
    EXPECT_EQ(rows[1].at("sequencial_material"), "1006");
    EXPECT_EQ(rows[2].at("sequencial_material"), "1008");
    EXPECT_EQ(rows[1].at("operacao"), "S");
    EXPECT_EQ(rows[2].at("data_saldo"), "2025-03-31 00:00:00"); // the last day belongs to the period

    for (const Row& r : rows) {
        // Opening 100 - 40 before March; entries 50 + 50, exit 30.
        EXPECT_DOUBLE_EQ(num(r, "saldo_anterior_kg"), 60);
        EXPECT_DOUBLE_EQ(num(r, "saldo_anterior_un"), 6);
        EXPECT_DOUBLE_EQ(num(r, "entradas_kg"), 100);
        EXPECT_DOUBLE_EQ(num(r, "entradas_un"), 10);
        EXPECT_DOUBLE_EQ(num(r, "saidas_kg"), 30);
        EXPECT_DOUBLE_EQ(num(r, "saidas_un"), 3);
        EXPECT_DOUBLE_EQ(num(r, "saldo_atual_kg"), 130);
        EXPECT_DOUBLE_EQ(num(r, "saldo_atual_un"), 13);
        // Grand totals of the rows returned.
        EXPECT_DOUBLE_EQ(num(r, "valor_total_geral"), 4790);
        EXPECT_DOUBLE_EQ(num(r, "quantidade_geral"), 130);
        EXPECT_DOUBLE_EQ(num(r, "quantidade2_geral"), 13);
        // Entries up to the last day: (3000 + 1800 + 2000) / (100 + 50 + 50).
        EXPECT_DOUBLE_EQ(num(r, "cmp"), 34);
        EXPECT_EQ(r.at("menor_data_saldo"), "2025-03-05 00:00:00");
        EXPECT_EQ(r.at("maior_data_saldo"), "2025-03-31 00:00:00");
        EXPECT_EQ(r.at("codigo_produto"), "90001");
        EXPECT_EQ(r.at("descricao_produto"), "Picanha Bovina Teste");
        EXPECT_EQ(r.at("descricao_material"), "PICANHA BOVINA TESTE");
        EXPECT_EQ(r.at("codigo_unidade_medida"), "KG");
        EXPECT_EQ(r.at("codigo_almoxarifado"), "901");
        EXPECT_EQ(r.at("codigo_empresa"), "9");
    }
    // The descriptive columns come from their tables.
    EXPECT_EQ(rows[0].at("descricao_tipo_movimentacao"), "Entrada por produção (desossa)");
    EXPECT_EQ(rows[0].at("descricao_objeto_custo"), "Desossa Teste");
    EXPECT_EQ(rows[2].at("desc_historico"), "Lote 2025/031");
    EXPECT_EQ(rows[1].at("data_digitacao"), "2025-03-12 13:00:00");
    EXPECT_EQ(rows[1].at("usuario"), "TESTE");
    EXPECT_EQ(rows[1].at("nome_terminal"), "TERM02");
}

TEST_F(LedgerTest, ColumnsNamesOrderAndTypes)
{
    load(conn(), "901", "0", "2025-03-01", "2025-03-31");
    PgResult r = exec(conn(), kLedger + std::string(" LIMIT 1"));
    const std::vector<std::string> expected = {
        "sequencial_material", "data_saldo", "quantidade", "quantidade2", "operacao", "codigo_material",
        "valor_unitario", "valor_total", "peso1", "peso2", "quantidade_digitada", "codigo_unidade_medida",
        "codigo_unidade_digitada", "descricao_material", "especie", "documento", "codigo_almoxarifado",
        "codigo_empresa", "descricao_tipo_movimentacao", "data_digitacao", "usuario", "nome_terminal",
        "codigo_objeto_custo", "descricao_objeto_custo", "desc_historico", "codigo_produto",
        "descricao_produto", "menor_data_saldo", "maior_data_saldo", "valor_total_geral",
        "quantidade_geral", "quantidade2_geral", "cmp", "saldo_anterior_un", "saldo_anterior_kg",
        "entradas_un", "entradas_kg", "saidas_un", "saidas_kg", "saldo_atual_un", "saldo_atual_kg",
        // the ledger screen's own: weight per piece and its deviation from the period's entries
        "peso_unidade", "desvio_peso"};
    ASSERT_EQ(PQnfields(r.get()), 43);
    const std::string numeric = scalar(conn(), "SELECT 'numeric'::regtype::oid");
    const std::string bigint = scalar(conn(), "SELECT 'bigint'::regtype::oid");
    const std::string timestamp = scalar(conn(), "SELECT 'timestamp'::regtype::oid");
    for (int i = 0; i < 43; ++i) {
        EXPECT_EQ(PQfname(r.get(), i), expected[static_cast<size_t>(i)]) << "column " << i + 1;
        const std::string type = std::to_string(PQftype(r.get(), i));
        const std::string& name = expected[static_cast<size_t>(i)];
        if (name == "sequencial_material")
            EXPECT_EQ(type, bigint) << name;
        else if (name.find("data") != std::string::npos && name.find("descricao") == std::string::npos)
            EXPECT_EQ(type, timestamp) << name;
        else if (name.rfind("descricao", 0) == 0 || name == "operacao" || name == "especie"
                 || name == "documento" || name == "usuario" || name == "nome_terminal"
                 || name == "desc_historico" || name.rfind("codigo_unidade", 0) == 0)
            EXPECT_NE(type, numeric) << name;
        else
            EXPECT_EQ(type, numeric) << name;
    }
}

TEST_F(LedgerTest, AllProductsOfAWarehouse)
{
    load(conn(), "901", "0", "2025-03-01", "2025-03-31");
    const auto rows = ledger(conn());

    // 1011 is dated on the first day but was entered last: the order is by entry number.
    std::vector<std::string> seq;
    for (const Row& r : rows)
        seq.push_back(r.at("sequencial_material"));
    EXPECT_EQ(seq, (std::vector<std::string>{"1004", "1005", "1006", "1007", "1008", "1011"}));

    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(num(r, "valor_total_geral"), 8415);
        EXPECT_DOUBLE_EQ(num(r, "quantidade_geral"), 420);
        EXPECT_DOUBLE_EQ(num(r, "quantidade2_geral"), 24);
        if (r.at("codigo_material") == "9002") {
            EXPECT_DOUBLE_EQ(num(r, "saldo_anterior_kg"), 10);
            EXPECT_DOUBLE_EQ(num(r, "entradas_kg"), 209.5);
            EXPECT_DOUBLE_EQ(num(r, "entradas_un"), 8);
            EXPECT_DOUBLE_EQ(num(r, "saidas_kg"), 80.5);
            EXPECT_DOUBLE_EQ(num(r, "saldo_atual_kg"), 139);
            EXPECT_DOUBLE_EQ(num(r, "saldo_atual_un"), 6);
            EXPECT_DOUBLE_EQ(num(r, "cmp"), 12.5);
            EXPECT_EQ(r.at("menor_data_saldo"), "2025-03-01 00:00:00");
        } else {
            EXPECT_DOUBLE_EQ(num(r, "saldo_atual_kg"), 130);
        }
    }
}

TEST_F(LedgerTest, EmptyResults)
{
    // Before any load the session has an empty ledger, not an error.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"), "0");

    struct Case {
        const char* what;
        Param warehouse, material, first, last;
    };
    const Case cases[] = {
        {"warehouse without movements", "902", "0", "2025-01-01", "2025-12-31"},
        {"period without movements", "901", "0", "2025-05-01", "2025-05-31"},
        {"material of another warehouse only", "903", "9002", "2025-03-01", "2025-03-31"},
        {"no such product (the screen binds NULL)", "901", std::nullopt, "2025-03-01", "2025-03-31"},
    };
    for (const Case& c : cases) {
        load(conn(), c.warehouse, c.material, c.first, c.last);
        EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"), "0")
            << c.what;
    }
}

TEST_F(LedgerTest, BadArgumentsAreClearApplicationErrors)
{
    struct Case {
        Param warehouse, material, first, last;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "0", "2025-03-01", "2025-03-31", "ORA-20001: Informe o almoxarifado"},
        {"901", "0", std::nullopt, "2025-03-31", "ORA-20002: Informe a data inicial e a data final"},
        {"901", "0", "2025-03-31", "2025-03-01",
         "ORA-20003: Período inválido: a data inicial (31/03/2025) é posterior à data final (01/03/2025)."},
        {"777", "0", "2025-03-01", "2025-03-31", "ORA-20004: Almoxarifado 777 não cadastrado."},
    };
    load(conn(), "901", "0", "2025-03-01", "2025-03-31");
    for (const Case& c : cases) {
        try {
            load(conn(), c.warehouse, c.material, c.first, c.last);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const PgError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            EXPECT_EQ(e.sqlState(), "P0001");
        }
    }
    // A failed load leaves the session's previous ledger as it was.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"), "6");
    // The same day as first and last is a period of one day.
    load(conn(), "901", "0", "2025-03-12", "2025-03-12");
    EXPECT_EQ(scalar(conn(), "SELECT string_agg(sequencial_material::text, ',') FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"),
              "1006");
}

TEST_F(LedgerTest, EachSessionSeesOnlyItsOwnLedger)
{
    PgConn other = db().connect();
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    load(other.get(), "901", "0", "2025-03-01", "2025-03-31");
    EXPECT_EQ(ledger(conn()).size(), 3u);
    EXPECT_EQ(ledger(other.get()).size(), 6u);

    // A third session that prepared nothing sees nothing.
    PgConn third = db().connect();
    EXPECT_TRUE(ledger(third.get()).empty());

    // A new load replaces only that session's ledger.
    load(other.get(), "902", "0", "2025-03-01", "2025-03-31");
    EXPECT_TRUE(ledger(other.get()).empty());
    EXPECT_EQ(ledger(conn()).size(), 3u);
}

TEST_F(LedgerTest, CompanyPermissionIsChecked)
{
    // ERP_CONSULTA may see companies 1 and 9 only; warehouse 20 belongs to company 2.
    PgConn c = db().connect(cluster().consulta());
    exec(c.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()});
    load(c.get(), "901", "0", "2025-03-01", "2025-03-31");
    EXPECT_EQ(ledger(c.get()).size(), 6u);
    const std::string err = errorText(c.get(), kLoad, {"20", "0", "2026-01-01", "2026-01-31"});
    EXPECT_NE(err.find("ORA-20005: O usuário ERP_CONSULTA não tem permissão para a empresa 2"), std::string::npos) << err;
}

TEST_F(LedgerTest, GeneratorScalesAWarehouse)
{
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 5000)");
    PgResult r = exec(conn(),
                      "SELECT count(*), min(data_saldo)::date, max(data_saldo)::date, "
                      "       bool_and(codigo_empresa = 9), count(DISTINCT codigo_material) "
                      "  FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "5000");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "2026-01-01");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "2026-12-31");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 3), "t");
    // Dates follow the entry numbers, as movements written over a year do.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM (SELECT data_saldo < lag(data_saldo) OVER (ORDER BY sequencial_material) AS back "
                             "FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902) x WHERE back"),
              "0");
    // Scaling again replaces the warehouse's movements and leaves the others alone.
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 100)");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902"), "100");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 901"), "10");

    load(conn(), "902", "0", "2026-01-01", "2026-12-31");
    const auto rows = ledger(conn());
    ASSERT_EQ(rows.size(), 100u);
    double kg = 0;
    for (const Row& row : rows)
        kg += num(row, "quantidade");
    EXPECT_NEAR(num(rows[0], "quantidade_geral"), kg, 1e-6);

    // A ledger open on the warehouse when its movements are replaced in bulk reports the change.
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 50)");
    const std::string err = errorText(conn(), kLedger);
    EXPECT_NE(err.find("ORA-20011"), std::string::npos) << err;
}

TEST_F(LedgerTest, UnitCostUpdateFindsTheRowByItsKeyThroughAnIndex)
{
    // The module sends a whole entry number compared with the key untyped, so the server reads it
    // as the key's bigint and the primary key serves the update.
    const std::string sql = "UPDATE TALVO_MAT.CONTA_CORRENTE_ESTOQUE SET VALOR_UNITARIO = $1::numeric "
                            "WHERE SEQUENCIAL_MATERIAL = $2";
    PgResult plan = exec(conn(), "EXPLAIN " + sql, {"1", "1004"});
    std::string text;
    for (int i = 0; i < PQntuples(plan.get()); ++i)
        text += std::string(PQgetvalue(plan.get(), i, 0)) + "\n";
    EXPECT_NE(text.find("conta_corrente_estoque_pkey"), std::string::npos) << text;
    PgResult r = exec(conn(), sql, {"36.5", "1004"});
    EXPECT_STREQ(PQcmdTuples(r.get()), "1");
}

TEST_F(LedgerTest, CmpIsEmptyForAMaterialWithoutEntriesInThePeriod)
{
    // April: 9001 only leaves (1009); its entries were all before the period.
    load(conn(), "901", "9001", "2025-04-01", "2025-04-30");
    const auto april = ledger(conn());
    ASSERT_EQ(april.size(), 1u);
    EXPECT_EQ(april[0].at("sequencial_material"), "1009");
    EXPECT_EQ(april[0].at("cmp"), "");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto() "
                             "WHERE cmp IS NULL"),
              "1");
    // Its balances are still there: 130 at the start of April, 10 out.
    EXPECT_DOUBLE_EQ(num(april[0], "saldo_anterior_kg"), 130);
    EXPECT_DOUBLE_EQ(num(april[0], "saldo_atual_kg"), 120);
}

TEST_F(LedgerTest, RowsStreamInEntryOrderWithoutASortOrAFunctionScan)
{
    // The ledger's rows come straight from an ordered scan of the movements: nothing builds the
    // whole result before the first row is handed out.
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 5000)");
    exec(conn(), "ANALYZE talvo_mat.conta_corrente_estoque");
    load(conn(), "902", "0", "2026-01-01", "2026-12-31");
    const std::string query = "SELECT * FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto() "
                              "ORDER BY sequencial_material ASC";
    exec(conn(), "BEGIN");
    PgResult plan = exec(conn(), "EXPLAIN DECLARE c NO SCROLL CURSOR FOR " + query);
    exec(conn(), "ROLLBACK");
    std::string text;
    for (int i = 0; i < PQntuples(plan.get()); ++i)
        text += std::string(PQgetvalue(plan.get(), i, 0)) + "\n";
    EXPECT_EQ(text.find("Sort  ("), std::string::npos) << text;  // no Sort node
    EXPECT_EQ(text.find("Function Scan"), std::string::npos) << text;
    // Only the load's few material figures may be held in memory, never the movements.
    for (size_t at = text.find("Materialize"); at != std::string::npos; at = text.find("Materialize", at + 1)) {
        const size_t next = text.find('\n', at) + 1;
        const std::string below = text.substr(next, text.find('\n', next) - next);
        EXPECT_NE(below.find("on conta_corrente_produto_material"), std::string::npos) << text;
    }
    // The name tables are read once per statement, not joined again for every row.
    EXPECT_EQ(text.find("Nested Loop Left Join"), std::string::npos) << text;
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM (" + query + ") l"), "5000");

    // Each movement looks its material's figures up by their key, also once the statistics say
    // how few rows the figures' table holds (a whole scan for every movement costs far more).
    exec(conn(), "ANALYZE talvo_pcp.conta_corrente_produto_material");
    exec(conn(), "BEGIN");
    plan = exec(conn(), "EXPLAIN DECLARE c NO SCROLL CURSOR FOR " + query);
    exec(conn(), "ROLLBACK");
    text.clear();
    for (int i = 0; i < PQntuples(plan.get()); ++i)
        text += std::string(PQgetvalue(plan.get(), i, 0)) + "\n";
    EXPECT_EQ(text.find("Seq Scan on conta_corrente_produto_material"), std::string::npos) << text;
    EXPECT_NE(text.find("using conta_corrente_produto_material_pkey on conta_corrente_produto_material f "),
              std::string::npos)
        << text;
}

namespace {

// The plan of the ledger statement as a data set reads a later batch: after a key.
std::string batchPlan(PGconn* c)
{
    exec(c, "BEGIN");
    PgResult plan = exec(c, "EXPLAIN DECLARE c NO SCROLL CURSOR FOR SELECT * FROM (SELECT * FROM "
                            "talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto() ORDER BY sequencial_material) k "
                            "WHERE k.sequencial_material > $1 ORDER BY k.sequencial_material",
                         {"0"});
    exec(c, "ROLLBACK");
    std::string text;
    for (int i = 0; i < PQntuples(plan.get()); ++i)
        text += std::string(PQgetvalue(plan.get(), i, 0)) + "\n";
    return text;
}

} // namespace

// A ledger reads its warehouse's movements by the warehouse's index (a one-product ledger by
// the material's), bounded by the load's entry numbers and starting after the key a data set
// holds: nothing of other warehouses, nothing before the key, no sort.
TEST_F(LedgerTest, EachBatchReadsOnlyItsWarehouseFromTheKeyHeld)
{
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 5000)");
    exec(conn(), "ANALYZE talvo_mat.conta_corrente_estoque");
    load(conn(), "902", "0", "2026-01-01", "2026-12-31");
    std::string plan = batchPlan(conn());
    EXPECT_NE(plan.find("conta_corrente_estoque_alm_seq_ix"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort  ("), std::string::npos) << plan;

    const std::string middle = scalar(conn(), "SELECT sequencial_material FROM talvo_mat.conta_corrente_estoque "
                                              "WHERE codigo_almoxarifado = 902 ORDER BY 1 OFFSET 2500 LIMIT 1");
    exec(conn(), "SELECT set_config('talvo.cursor_chave', $1, false)", {middle});
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"), "2499");
    EXPECT_EQ(scalar(conn(), "SELECT min(sequencial_material) > " + middle
                                 + " FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"),
              "t");
    exec(conn(), "RESET talvo.cursor_chave");

    const std::string material = scalar(conn(), "SELECT min(codigo_material) FROM talvo_mat.conta_corrente_estoque "
                                                "WHERE codigo_almoxarifado = 902");
    load(conn(), "902", material, "2026-06-01", "2026-06-30");
    plan = batchPlan(conn());
    EXPECT_NE(plan.find("conta_corrente_estoque_alm_mat_seq_ix"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort  ("), std::string::npos) << plan;
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()"),
              scalar(conn(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 902 "
                             "AND codigo_material = " + material + " AND data_saldo BETWEEN '2026-06-01' AND '2026-06-30'"));
}

// One session may hold several loads (one per ledger window): the load a statement reads is the
// one named by talvo.cursor_carga; one that is gone is the "changed" error, never an empty ledger.
TEST_F(LedgerTest, LoadsOfOneSessionStayApartAndAGoneLoadIsReported)
{
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    const std::string first = scalar(conn(), "SELECT current_setting('talvo.cursor_carga')");
    load(conn(), "901", "0", "2025-03-01", "2025-03-31");
    EXPECT_EQ(ledger(conn()).size(), 6u);
    exec(conn(), "SELECT set_config('talvo.cursor_carga', $1, false)", {first});
    EXPECT_EQ(ledger(conn()).size(), 3u);

    // A load rolled back with the host's transaction is gone.
    exec(conn(), "BEGIN");
    load(conn(), "901", "0", "2025-01-01", "2025-12-31");
    const std::string rolledBack = scalar(conn(), "SELECT current_setting('talvo.cursor_carga')");
    exec(conn(), "ROLLBACK");
    EXPECT_EQ(scalar(conn(), "SELECT current_setting('talvo.cursor_carga')"), first);
    exec(conn(), "SELECT set_config('talvo.cursor_carga', $1, false)", {rolledBack});
    const std::string err = errorText(conn(), kLedger);
    EXPECT_NE(err.find("ORA-20011: Os dados da consulta mudaram no banco desde que ela foi aberta. Carregue-a novamente."),
              std::string::npos) << err;
}

// Within one transaction the load's moment is a command: the session's writes before the load are
// part of it, later ones are not, and a change to a row it may hold is reported, never mixed in.
TEST_F(LedgerTest, TheSessionsOwnWritesAfterTheLoadAreNotPartOfIt)
{
    const std::string post = "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, "
                             "data_saldo, operacao, quantidade, quantidade2, valor_unitario, valor_total) "
                             "VALUES (901, 9001, $1::timestamp, 'E', $2::numeric, 1, 10, 10 * $2::numeric) "
                             "RETURNING sequencial_material";
    const auto entriesAgree = [&](std::size_t rows, double entries) {
        const auto ledgerRows = ledger(conn());
        ASSERT_EQ(ledgerRows.size(), rows);
        double kg = 0;
        for (const Row& r : ledgerRows)
            kg += r.at("operacao") == "E" ? num(r, "quantidade") : 0;
        EXPECT_DOUBLE_EQ(kg, entries);
        EXPECT_DOUBLE_EQ(num(ledgerRows[0], "entradas_kg"), entries);
    };
    const auto changed = [&] {
        const std::string err = errorText(conn(), kLedger);
        EXPECT_NE(err.find("ORA-20011"), std::string::npos) << err;
    };

    exec(conn(), "BEGIN");
    const std::string before = scalar(conn(), post, {"2025-03-10", "7"});
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    entriesAgree(4, 107);
    scalar(conn(), post, {"2025-03-20", "5"});
    entriesAgree(4, 107);  // posted after the load: the next load shows it
    // The rows' balances hold the same movements, the last one the block's closing 60 + 107 - 30.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) || ' ' || max(kg)::float8 "
                             "FROM talvo_pcp.pkg_consulta_estoque__saldos_carga() b(s, un, kg)"),
              "4 137");
    exec(conn(), "SAVEPOINT s");
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque SET quantidade = 8 WHERE sequencial_material = $1", {before});
    changed();
    exec(conn(), "ROLLBACK TO SAVEPOINT s");
    exec(conn(), "DELETE FROM talvo_mat.conta_corrente_estoque WHERE sequencial_material = 1004");
    changed();
    exec(conn(), "ROLLBACK");

    // A load of an earlier transaction holds none of the writes of a later one.
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    exec(conn(), "BEGIN");
    scalar(conn(), post, {"2025-03-21", "4"});
    entriesAgree(3, 100);
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque SET historico = 'revisto' WHERE sequencial_material = 1006");
    changed();
    exec(conn(), "ROLLBACK");
}

// A load never waits for another session: not for one whose transaction stays open after its own
// load, nor for one that holds what ended sessions left.
TEST_F(LedgerTest, LoadsNeverWaitForEachOther)
{
    // Leftovers of a session that has ended.
    exec(conn(), "INSERT INTO talvo_pcp.conta_corrente_produto_selecao (chave_sessao, carga, codigo_almoxarifado, "
                 "codigo_material, data_inicial, data_limite, instantaneo, valor_total_geral, quantidade_geral, "
                 "quantidade2_geral) VALUES ('1.1', 1, 901, 0, '2025-01-01', '2025-02-01', pg_current_snapshot(), 0, 0, 0)");
    PgConn other = db().connect();
    exec(other.get(), "BEGIN");
    load(other.get(), "901", "0", "2025-03-01", "2025-03-31");  // removes the leftovers, and keeps them locked
    exec(conn(), "SET lock_timeout = '5s'");
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    EXPECT_EQ(ledger(conn()).size(), 3u);
    exec(other.get(), "ROLLBACK");
    // The next load takes what the other left behind.
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_pcp.conta_corrente_produto_selecao WHERE chave_sessao = '1.1'"), "0");
}

// The record of changed and deleted movements keeps a day: a load drops what is older and no
// load still needs, and nothing younger.
TEST_F(LedgerTest, ALoadDropsTheChangesOlderThanADay)
{
    exec(conn(), "INSERT INTO talvo_mat.conta_corrente_estoque_substituida (codigo_almoxarifado, codigo_material, data_saldo,"
                 " sequencial_material, xid_versao, xid_substituicao, substituida_em)"
                 " SELECT 901, 9001, '2025-03-10', n, '1', '2', clock_timestamp() - make_interval(hours => h)"
                 " FROM (VALUES (1, 25), (2, 23), (3, 1)) AS t(n, h)");
    load(conn(), "901", "9001", "2025-03-01", "2025-03-31");
    EXPECT_EQ(scalar(conn(), "SELECT string_agg(sequencial_material::text, ',' ORDER BY 1)"
                             " FROM talvo_mat.conta_corrente_estoque_substituida WHERE sequencial_material <= 3"),
              "2,3");
}

// The balances a criterion on them reads are computed for the whole load on the first question,
// kept with the load and read from there by every later batch, each from the key it continues
// after.
TEST_F(LedgerTest, TheBalancesACriterionReadsAreKeptWithTheLoad)
{
    exec(conn(), "CALL talvo_mat.gera_movimentos(902, 3000)");
    load(conn(), "902", "0", "2026-01-01", "2026-12-31");
    const std::string carga = scalar(conn(), "SELECT current_setting('talvo.cursor_carga')");
    const std::string all = "SELECT count(*) || ' ' || sum(un)::text || ' ' || sum(kg)::text "
                            "FROM talvo_pcp.pkg_consulta_estoque__saldos_carga() b(s, un, kg)";
    const std::string first = scalar(conn(), all);
    EXPECT_EQ(first.substr(0, first.find(' ')), "3000");
    const std::string kept = "SELECT count(*) || ' ' || count(DISTINCT xmin::text) || ' ' || min(xmin::text) "
                             "FROM talvo_pcp.conta_corrente_produto_saldo WHERE carga = " + carga;
    const std::string keptFirst = scalar(conn(), kept);
    EXPECT_EQ(keptFirst.substr(0, keptFirst.find(' ', 5)), "3000 1");
    EXPECT_EQ(scalar(conn(), all), first);
    EXPECT_EQ(scalar(conn(), kept), keptFirst) << "computed again";

    const std::string middle = scalar(conn(), "SELECT sequencial_material FROM talvo_mat.conta_corrente_estoque "
                                              "WHERE codigo_almoxarifado = 902 ORDER BY 1 OFFSET 1000 LIMIT 1");
    exec(conn(), "SELECT set_config('talvo.cursor_chave', $1, false)", {middle});
    EXPECT_EQ(scalar(conn(), "SELECT count(*) || ' ' || (min(s) > " + middle
                                 + ")::text FROM talvo_pcp.pkg_consulta_estoque__saldos_carga() b(s, un, kg)"),
              "1999 true");
    exec(conn(), "RESET talvo.cursor_chave");
}
