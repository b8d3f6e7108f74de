// Stock recalculation and the accounting inconsistencies it leaves for the report, on the small
// fixture: company 9 closed January 2025 (movements 1001 and 1002 lie there).
#include "support/PgCluster.h"

#include <string>

using namespace testsupport;

namespace {

const char* const kRecalc = "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque($1::timestamp, $2::timestamp)";
const char* const kRecord = "CALL talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()";
const char* const kReset = "CALL talvo_fis.pkg_inconsistencia_contabil__zera_inconsistencia()";
const char* const kCount = "SELECT count(*) FROM talvo_fis.inconsistencia_contabilizacao";

std::string balance(PGconn* c, const char* warehouse, const char* material, const char* day)
{
    return scalar(c, "SELECT saldo_kg::float8 || '/' || saldo_un::float8 || '/' || coalesce(custo_medio::float8::text, '') "
                     "FROM talvo_mat.saldo_estoque WHERE codigo_almoxarifado = $1 AND codigo_material = $2 "
                     "AND data_saldo = $3",
                  {warehouse, material, day});
}

class RecalculationTest : public ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        exec(conn(), "CALL talvo.pkg_talvo__set_empresa($1::float8)", {"9"});
    }
};

} // namespace

TEST_F(RecalculationTest, RebuildsDailyBalancesInTheCallersTransaction)
{
    // A stale row of the period goes, rows outside it stay.
    exec(conn(), "INSERT INTO talvo_mat.saldo_estoque (codigo_empresa, codigo_almoxarifado, codigo_material, data_saldo, "
                 "entradas_kg, entradas_un, saidas_kg, saidas_un, saldo_kg, saldo_un) VALUES "
                 "(9, 901, 9001, '2025-03-20', 0, 0, 0, 0, 999, 9), (9, 901, 9001, '2025-04-02', 0, 0, 0, 0, 1, 1)");

    exec(conn(), "BEGIN");
    exec(conn(), kRecalc, {"2025-03-01 10:00", "2025-03-31"});
    exec(conn(), "ROLLBACK");
    EXPECT_EQ(balance(conn(), "901", "9001", "2025-03-20"), "999/9/");

    exec(conn(), "BEGIN");
    exec(conn(), kRecalc, {"2025-03-01 10:00", "2025-03-31"});
    exec(conn(), "COMMIT");
    // Material 9001: 60 before March; +50 on 05/03, -30 on 12/03, +50 on 31/03.
    EXPECT_EQ(balance(conn(), "901", "9001", "2025-03-05"), "110/11/32");
    EXPECT_EQ(balance(conn(), "901", "9001", "2025-03-12"), "80/8/32");
    EXPECT_EQ(balance(conn(), "901", "9001", "2025-03-31"), "130/13/34");
    EXPECT_EQ(balance(conn(), "901", "9002", "2025-03-20"), "139/6/12.5");
    EXPECT_EQ(balance(conn(), "903", "9001", "2025-03-15"), "999/99/1");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE data_saldo = '2025-03-20' AND codigo_material = 9001"), "0");
    EXPECT_EQ(balance(conn(), "901", "9001", "2025-04-02"), "1/1/");
    // Only company 9 was recalculated.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque WHERE codigo_empresa <> 9"), "0");
}

TEST_F(RecalculationTest, ReversedPeriodIsRefused)
{
    const std::string err = errorText(conn(), kRecalc, {"2025-03-31", "2025-03-01"});
    EXPECT_NE(err.find("ORA-20003: Período inválido: a data inicial (31/03/2025) é posterior à data final (01/03/2025)."),
              std::string::npos)
        << err;
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque"), "0");
}

TEST_F(RecalculationTest, ClosedAccountingPeriodFailsAndItsInconsistenciesAreRecorded)
{
    // Nothing failed yet: nothing to record.
    exec(conn(), kRecord);
    EXPECT_EQ(scalar(conn(), kCount), "0");

    exec(conn(), "BEGIN");
    const std::string err = errorText(conn(), kRecalc, {"2025-01-01", "2025-03-31"});
    exec(conn(), "ROLLBACK");
    EXPECT_NE(err.find("CTB_ONLINE"), std::string::npos) << err;
    EXPECT_NE(err.find("01/2025"), std::string::npos) << err;
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.saldo_estoque"), "0");

    // The module's report path: record, read, reset and empty.
    exec(conn(), kRecord);
    PgResult r = exec(conn(), "select i.*, substr(i.descricao_erro, 1, 250) descricao "
                              "from talvo_fis.inconsistencia_contabilizacao i order by i.data, i.especie");
    ASSERT_EQ(PQntuples(r.get()), 2);
    const int chave = PQfnumber(r.get(), "chave"), empresa = PQfnumber(r.get(), "codigo_empresa"),
              especie = PQfnumber(r.get(), "especie"), documento = PQfnumber(r.get(), "documento"),
              data = PQfnumber(r.get(), "data"), erro = PQfnumber(r.get(), "descricao_erro"),
              descricao = PQfnumber(r.get(), "descricao");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, chave), "1001");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, chave), "1002");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, empresa), "9");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, especie), "NF");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, documento), "7001");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, data), "2025-01-28 00:00:00");
    // Each description leads with its cause, so that the grid's first 250 characters say why.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::string(PQgetvalue(r.get(), row, descricao)).rfind("Período contábil 01/2025 fechado em 05/02/2025 por CONTADOR: ", 0), 0u)
            << PQgetvalue(r.get(), row, descricao);
    // One description fits the grid's 250 characters, the other (with the movement's history) does not.
    EXPECT_LE(std::string(PQgetvalue(r.get(), 0, erro)).size(), 250u);
    EXPECT_GT(std::stoi(scalar(conn(), "SELECT max(char_length(descricao_erro)) FROM talvo_fis.inconsistencia_contabilizacao")), 250);
    EXPECT_EQ(scalar(conn(), "SELECT char_length($1)", {std::string(PQgetvalue(r.get(), 1, descricao))}), "250");

    // Recording again replaces the session's rows instead of doubling them.
    exec(conn(), kRecord);
    EXPECT_EQ(scalar(conn(), kCount), "2");

    exec(conn(), "BEGIN");
    exec(conn(), kReset);
    exec(conn(), "DELETE FROM TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO");
    exec(conn(), "COMMIT");
    EXPECT_EQ(scalar(conn(), kCount), "0");
    // After the reset the failure is forgotten.
    exec(conn(), kRecord);
    EXPECT_EQ(scalar(conn(), kCount), "0");

    // A period that only touches the closed month fails too.
    EXPECT_NE(errorText(conn(), kRecalc, {"2025-01-31", "2025-02-10"}).find("CTB_ONLINE"), std::string::npos);
    exec(conn(), kRecord);
    EXPECT_EQ(scalar(conn(), kCount), "0"); // no movement of 31/01 to 10/02 lies in January
}

TEST_F(RecalculationTest, InconsistenciesBelongToTheSessionThatRecordedThem)
{
    PgConn other = db().connect();
    exec(other.get(), "CALL talvo.pkg_talvo__set_empresa(9)");

    errorText(conn(), kRecalc, {"2025-01-01", "2025-03-31"});
    exec(conn(), kRecord);
    errorText(other.get(), kRecalc, {"2025-01-20", "2025-01-31"});
    exec(other.get(), kRecord);

    EXPECT_EQ(scalar(conn(), kCount), "2");
    EXPECT_EQ(scalar(other.get(), "SELECT string_agg(chave::text, ',') FROM talvo_fis.inconsistencia_contabilizacao"), "1002");

    // The module empties the table without naming a session: only its own rows go.
    exec(other.get(), "DELETE FROM talvo_fis.inconsistencia_contabilizacao");
    EXPECT_EQ(scalar(other.get(), kCount), "0");
    EXPECT_EQ(scalar(conn(), kCount), "2");

    // A session that ends leaves nothing another session could see.
    other.reset();
    PgConn third = db().connect();
    EXPECT_EQ(scalar(third.get(), kCount), "0");
    exec(third.get(), kRecord);
    EXPECT_EQ(scalar(third.get(), kCount), "0");
}
