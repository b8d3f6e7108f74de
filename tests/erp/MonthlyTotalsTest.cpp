// The monthly totals of the movements: kept exact by the database on every change, read by the
// ledger for its openings and CMP, checked against the movements and rebuilt by the recalculation.
// Small fixture: company 9, warehouses 901 and 902, materials 9001..9003, movements of 2025.
#include "support/PgCluster.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Warehouse, material, first day and last day travel as text and are cast in the call. The result
// stays in a table under the session's key and the current load's number, which is where kFigures
// looks, so the load and the reading must use the same connection.
const char* const kLoad = "CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos("
                          "$1::float8, $2::float8, $3::timestamp, $4::timestamp)";
// With no differences string_agg gives null, and coalesce turns that into the empty text the tests
// compare with. Ordering by the row's own text gives several differences a fixed sequence, so they
// can be matched against a literal.
const char* const kCheck = "SELECT coalesce(string_agg(d::text, ' ' ORDER BY d::text), '') FROM talvo_mat.confere_totais_mes() d";

// A load's figures per material, as text: the package's numbers exactly, scale included.
const char* const kFigures =
    "SELECT coalesce(string_agg(f::text, E'\\n' ORDER BY f.codigo_material), '') FROM ("
    " SELECT m.codigo_material, m.cmp, m.saldo_anterior_un, m.saldo_anterior_kg, m.entradas_un, m.entradas_kg,"
    "        m.saidas_un, m.saidas_kg, m.menor_data_saldo, m.maior_data_saldo, m.valor_total, m.quantidade,"
    "        m.quantidade2, m.primeiro_sequencial, m.ultimo_sequencial"
    "   FROM talvo_pcp.conta_corrente_produto_material m"
    "  WHERE m.chave_sessao = talvo.chave_sessao() AND m.carga = current_setting('talvo.cursor_carga')::bigint) f";

// The same figures summed over every movement up to the last day, as the ledger defines them.
const char* const kPlainSums =
    "SELECT coalesce(string_agg(f::text, E'\\n' ORDER BY f.codigo_material), '') FROM ("
    " SELECT c.codigo_material,"
    "        CASE WHEN count(*) FILTER (WHERE c.data_saldo >= $3 AND c.operacao = 'E') > 0"
    "             THEN round(sum(c.valor_total) FILTER (WHERE c.operacao = 'E')"
    "                        / nullif(sum(c.quantidade) FILTER (WHERE c.operacao = 'E'), 0), 6) END AS cmp,"
    "        sum(CASE WHEN c.data_saldo < $3 THEN CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE -c.quantidade2 END ELSE 0 END),"
    "        sum(CASE WHEN c.data_saldo < $3 THEN CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE -c.quantidade END ELSE 0 END),"
    "        sum(CASE WHEN c.data_saldo >= $3 AND c.operacao = 'E' THEN c.quantidade2 ELSE 0 END),"
    "        sum(CASE WHEN c.data_saldo >= $3 AND c.operacao = 'E' THEN c.quantidade ELSE 0 END),"
    "        sum(CASE WHEN c.data_saldo >= $3 AND c.operacao = 'S' THEN c.quantidade2 ELSE 0 END),"
    "        sum(CASE WHEN c.data_saldo >= $3 AND c.operacao = 'S' THEN c.quantidade ELSE 0 END),"
    "        min(c.data_saldo) FILTER (WHERE c.data_saldo >= $3), max(c.data_saldo) FILTER (WHERE c.data_saldo >= $3),"
    "        sum(c.valor_total) FILTER (WHERE c.data_saldo >= $3), sum(c.quantidade) FILTER (WHERE c.data_saldo >= $3),"
    "        sum(c.quantidade2) FILTER (WHERE c.data_saldo >= $3),"
    "        min(c.sequencial_material) FILTER (WHERE c.data_saldo >= $3),"
    "        max(c.sequencial_material) FILTER (WHERE c.data_saldo >= $3)"
    "   FROM talvo_mat.conta_corrente_estoque c"
    "  WHERE c.codigo_almoxarifado = $1::numeric AND ($2::numeric = 0 OR c.codigo_material = $2::numeric)"
    "    AND c.data_saldo < $4::timestamp + interval '1 day'"
    "  GROUP BY c.codigo_material HAVING count(*) FILTER (WHERE c.data_saldo >= $3) > 0) f";

// Two independent routes to the same figures are compared: the package's load, and sums taken
// straight from the movements. Neither the check nor the ledger comparison cleans up or resets
// movements, so a test may call them repeatedly between its changes.
class MonthlyTotalsTest : public ErpTest {
protected:
    // Each login opened in these tests calls this straight after connecting, before it touches
    // movements or totals. The password goes as a bound parameter, not as part of the statement's
    // text.
    static void enableRole(PGconn* c)
    {
        exec(c, "CALL talvo.set_role_identified('TALVO_USER', $1)", {PgCluster::instance().rolePassword()});
    }
    // The package's figures for the period against the plain sums, for every material and one.
    void expectLedgerMatchesPlainSums(const std::string& warehouse, const std::string& first, const std::string& last)
    {
        // Material 0 lifts the material filter in kPlainSums, so the first round compares the
        // whole warehouse and the others one material each. A material with no movement in the
        // period falls out through the HAVING clause and leaves an empty text.
        for (const char* material : {"0", "9001", "9002", "9003"}) {
            SCOPED_TRACE(warehouse + "/" + material + " " + first + ".." + last);
            // The load must come before each reading, because kFigures takes the load number from
            // a session setting and would otherwise show the figures of an earlier period.
            exec(conn(), kLoad, {warehouse, material, first, last});
            // Rows are compared as text, so 7.0 and 7.00 would count as different. The average
            // cost covers every entry up to the last day, not just the period's: 10 kg for 20.00
            // before it and 10 kg for 40.00 inside it give 60 / 20 = 3.000000. Without an entry
            // inside the period it is null. The opening adds entries and subtracts exits before
            // the first day; quantidade feeds the kg figures and quantidade2 the unit figures.
            EXPECT_EQ(scalar(conn(), kFigures), scalar(conn(), kPlainSums, {warehouse, material, first, last}));
        }
        // The demo data makes these periods a small share of the table, so the whole warehouse
        // was read material by material; as if the table held little else, in one pass.
        SCOPED_TRACE(warehouse + "/0 in one pass " + first + ".." + last);
        // The transaction confines the altered table statistic to this comparison; the load and
        // both readings must happen before the rollback, which also discards the loaded figures.
        exec(conn(), "BEGIN");
        exec(conn(), "UPDATE pg_catalog.pg_class SET reltuples = 0 WHERE oid = 'talvo_mat.conta_corrente_estoque'::regclass");
        exec(conn(), kLoad, {warehouse, "0", first, last});
        EXPECT_EQ(scalar(conn(), kFigures), scalar(conn(), kPlainSums, {warehouse, "0", first, last}));
        exec(conn(), "ROLLBACK");
    }
    // Runs on the fixture's own connection, which sees every warehouse, whereas a login would be
    // shown only those of its companies. An empty text means that totals and movements agree.
    std::string differences() { return scalar(conn(), kCheck); }
};

// The total is worked out in the statement from quantity and unit value: 7 at 10 gives 70.00.
// Company and sequence number are not supplied, so a caller finds the row again by query, not by a
// number it chose.
const char* const kPost = "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo,"
                          " operacao, quantidade, quantidade2, valor_unitario, valor_total)"
                          " VALUES ($1::numeric, $2::numeric, $3::timestamp, $4, $5::numeric, $6::numeric, $7::numeric,"
                          " round($5::numeric * $7::numeric, 2))";

} // namespace

// A random history of postings (many back-dated), changes of every figure and key, and deletes,
// written half by the owner and half by an ERP login: after each stretch the totals agree with
// the movements and every ledger's figures are the plain sums over the movements.
TEST_F(MonthlyTotalsTest, RandomHistoryKeepsTotalsExactAndLedgerFiguresUnchanged)
{
    PgConn login = db().connect(cluster().gerente());
    enableRole(login.get());
    const unsigned seed = 20261215;
    // The seed appears in every failure message, so a failing history can be run again with the
    // same choices.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rnd(seed);
    // Gives 0 to n - 1, so n must be above zero. The remainder is taken on unsigned numbers and
    // cannot turn negative.
    auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    auto day = [&]() {
        // About one date in forty lies far outside the usual years, so months remote from all
        // others also get totals.
        if (pick(40) == 0)
            return std::string(pick(2) ? "1901-03-04" : "2199-11-30");
        char buf[40];
        // Days stop at 28 so that every month, February included, accepts them. Fixed width with
        // the year first makes text order equal date order, which the later min and max of two
        // days rely on.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2023 + pick(4), 1 + pick(12), 1 + pick(28));
        return std::string(buf);
    };
    auto warehouse = [&]() { return std::string(pick(3) ? "901" : "902"); };
    auto material = [&]() { return std::to_string(9001 + pick(3)); };
    // One quantity in ten is exactly zero. The part after the point is not padded, so 12 and 7
    // give 12.7, not 12.007.
    auto quantity = [&]() { return pick(10) == 0 ? std::string("0") : std::to_string(pick(5000)) + "." + std::to_string(pick(1000)); };
    // Never zero, and with up to six decimals, so that the rounding to two places in kPost has
    // something to round.
    auto value = [&]() { return std::to_string(1 + pick(60)) + "." + std::to_string(pick(1000000)); };

    for (int step = 1; step <= 360; ++step) {
        // Odd steps go to the owner and even ones to the login. Each statement commits by itself,
        // so either connection sees the other's earlier changes.
        PGconn* c = step % 2 ? conn() : login.get();
        // Chooses one of the first forty movements of the two test warehouses. The random offset
        // is reduced by the row count when the statement runs: with 7 rows, 23 becomes 23 % 7 = 2,
        // the third row. The lower bound of 1 avoids a division by zero when no rows are left; the
        // subquery then yields null and the statement changes nothing.
        const std::string row = "(SELECT sequencial_material FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado"
                                " IN (901, 902) ORDER BY sequencial_material OFFSET "
            + std::to_string(pick(40)) + " % greatest((SELECT count(*) FROM talvo_mat.conta_corrente_estoque"
                                         " WHERE codigo_almoxarifado IN (901, 902)), 1) LIMIT 1)";
        const std::string where = " WHERE sequencial_material = " + row;
        // Four of the twelve outcomes post one to three rows and only one deletes a row, so the
        // history tends to grow and later steps have movements to change.
        switch (pick(12)) {
        case 0: case 1: case 2: case 3:
            for (int i = 1 + pick(3); i > 0; --i)
                exec(c, kPost, {warehouse(), material(), day(), pick(2) ? "E" : "S", quantity(), std::to_string(pick(30)), value()});
            break;
        case 4: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET quantidade = $1::numeric, quantidade2 = $2::numeric" + where,
                     {quantity(), std::to_string(pick(30))}); break;
        // The plain sums never read the unit value, only valor_total. Whatever this change does to
        // the total, the monthly figures must follow it.
        case 5: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET valor_unitario = $1::numeric" + where, {value()}); break;
        // Can carry a movement into another month, so one month has to lose it and another gain
        // it.
        case 6: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET data_saldo = $1::timestamp" + where, {day()}); break;
        // The new key may equal the old one, in which case the totals must come out unchanged.
        case 7: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET codigo_almoxarifado = $1::numeric, codigo_material = $2::numeric"
                         + where, {warehouse(), material()}); break;
        // The quantity stays but changes sides, leaving the entry figures and joining the exit
        // figures of the same month.
        case 8: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET operacao = CASE operacao WHEN 'E' THEN 'S' ELSE 'E' END" + where);
                break;
        case 9: exec(c, "DELETE FROM talvo_mat.conta_corrente_estoque" + where); break;
        case 10: // several rows at once: a month of one material
            // Twenty days move only part of the month onward: 5 March becomes 25 March and stays,
            // 15 March becomes 4 April. One statement therefore changes figures within a month and
            // moves rows between months, in every warehouse holding the material.
            exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET quantidade = quantidade + 1, valor_total = valor_total + 2,"
                    " data_saldo = data_saldo + interval '20 days' WHERE codigo_material = $1::numeric"
                    " AND data_saldo >= date_trunc('month', $2::timestamp) AND data_saldo < date_trunc('month', $2::timestamp)"
                    " + interval '1 month'", {material(), day()});
            break;
        // Touches a column that enters no figure, so the totals must stay as they are.
        default: exec(c, "UPDATE talvo_mat.conta_corrente_estoque SET historico = 'conferido'" + where); break;
        }
        if (step % 60 == 0) {
            SCOPED_TRACE("step " + std::to_string(step));
            // Stops the test at the first disagreement, since later steps would only build on
            // totals already wrong.
            ASSERT_EQ(differences(), "");
            for (int i = 0; i < 3; ++i) {
                const std::string a = day(), b = day();
                // The two random days are put in order because a period needs its first day first.
                // Equal days make a period of one day, and a remote date can stretch it over
                // centuries.
                expectLedgerMatchesPlainSums(warehouse(), std::min(a, b), std::max(a, b));
            }
            expectLedgerMatchesPlainSums("901", "2025-03-01", "2025-03-31");
        }
    }
}

// Postings of different materials never wait for each other, not even for a month that has no
// totals yet; one of the same material and month waits (here: gives up at once); a rolled-back
// posting leaves the totals as they were.
TEST_F(MonthlyTotalsTest, PostingsOfDifferentMaterialsDoNotWaitAndARollbackLeavesNoTrace)
{
    // Leaves out material 9002, whose postings are committed below. Everything else must read the
    // same afterwards, including the absence of a row for May 2027.
    const std::string others = "SELECT coalesce(string_agg(t::text, ' ' ORDER BY t::text), '') FROM talvo_mat.conta_corrente_estoque_mes t"
                               " WHERE t.codigo_material <> 9002";
    const std::string before = scalar(conn(), others);
    PgConn a = db().connect(cluster().gerente());
    PgConn b = db().connect(cluster().gerente());
    enableRole(a.get());
    enableRole(b.get());
    // Both connections are driven from this one thread, so waiting for the open transaction would
    // never end. The timeout turns such a wait into an error.
    exec(b.get(), "SET lock_timeout = '200ms'");

    exec(a.get(), "BEGIN");
    exec(a.get(), kPost, {"901", "9001", "2025-03-10", "E", "7", "1", "10"});
    exec(a.get(), kPost, {"901", "9001", "2027-05-03", "E", "7", "1", "10"}); // a month without totals
    // Runs while the first transaction is still open, for the same warehouse and months but
    // another material. A wait here would fail the test through the timeout.
    exec(b.get(), kPost, {"901", "9002", "2025-03-10", "S", "3", "1", "10"});
    exec(b.get(), kPost, {"901", "9002", "2027-05-03", "E", "3", "1", "10"});
    // Another day of the same month is enough to collide, because the totals are kept per month.
    EXPECT_NE(errorText(b.get(), kPost, {"901", "9001", "2025-03-20", "E", "1", "1", "10"}).find("lock timeout"), std::string::npos);
    exec(a.get(), "ROLLBACK");

    EXPECT_EQ(scalar(conn(), others), before);
    EXPECT_EQ(differences(), "");
    // The committed exit added one movement and 3 kg to March, so the month held 3 movements and
    // 80.50000 kg of exits before it.
    EXPECT_EQ(scalar(conn(), "SELECT movimentos || '/' || saidas_kg FROM talvo_mat.conta_corrente_estoque_mes"
                             " WHERE codigo_almoxarifado = 901 AND codigo_material = 9002 AND mes = '2025-03-01'"),
              "4/83.50000");
}

// Totals changed behind the database's back (by hand, or by movements written with the triggers
// off) are reported figure by figure; the recalculation of a period rebuilds its months only.
TEST_F(MonthlyTotalsTest, CheckReportsTamperedTotalsAndRecalculationRepairsThem)
{
    ASSERT_EQ(differences(), "");
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque_mes SET saidas_kg = saidas_kg + 5"
                 " WHERE codigo_almoxarifado = 901 AND codigo_material = 9001 AND mes = '2025-03-01'");
    // In this mode ordinary triggers do not fire, so the next insert reaches the movements without
    // reaching the totals.
    exec(conn(), "SET session_replication_role = replica");
    exec(conn(), "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_empresa, codigo_material, data_saldo,"
                 " operacao, quantidade, valor_unitario, valor_total) VALUES (901, 9, 9003, '2025-02-10', 'E', 7, 4, 28)");
    // Must come before any further change, or the triggers would stay off for the rest of the
    // session.
    exec(conn(), "RESET session_replication_role");

    // Each difference gives warehouse, material, first day of the month, figure, stored value and
    // value from the movements: 30 raised by 5 is stored as 35 against 30. A month with no totals
    // row counts as 0 in every figure. No unit figure appears, since the insert gave no
    // quantidade2.
    EXPECT_EQ(differences(), "(901,9001,2025-03-01,saidas_kg,35.00000,30.00000) "
                             "(901,9003,2025-02-01,entradas,0,1) "
                             "(901,9003,2025-02-01,entradas_kg,0,7.00000) "
                             "(901,9003,2025-02-01,movimentos,0,1) "
                             "(901,9003,2025-02-01,valor_entradas,0,28.00)");

    exec(conn(), "CALL talvo.pkg_talvo__set_empresa($1::float8)", {"9"});
    // The period covers only 10 to 20 March, yet the whole of March is put right, because totals
    // are rebuilt by month. February lies outside it and keeps its differences.
    exec(conn(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-03-10', '2025-03-20')");
    EXPECT_EQ(differences(), "(901,9003,2025-02-01,entradas,0,1) "
                             "(901,9003,2025-02-01,entradas_kg,0,7.00000) "
                             "(901,9003,2025-02-01,movimentos,0,1) "
                             "(901,9003,2025-02-01,valor_entradas,0,28.00)");
    exec(conn(), "CALL talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque('2025-02-01', '2025-02-28')");
    EXPECT_EQ(differences(), "");
    expectLedgerMatchesPlainSums("901", "2025-03-01", "2025-03-31");

    // A login sees the differences of its companies' warehouses only.
    exec(conn(), "UPDATE talvo_mat.conta_corrente_estoque_mes SET movimentos = movimentos + 1 WHERE ctid ="
                 " (SELECT ctid FROM talvo_mat.conta_corrente_estoque_mes WHERE codigo_almoxarifado = 20 LIMIT 1)");
    PgConn login = db().connect(cluster().consulta()); // companies 1 and 9
    enableRole(login.get());
    // The same altered row is asked for twice: hidden from this login, but counted once for the
    // owner, since only one figure of one row was changed.
    EXPECT_EQ(scalar(login.get(), "SELECT count(*) FROM talvo_mat.confere_totais_mes() WHERE codigo_almoxarifado = 20"), "0");
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo_mat.confere_totais_mes() WHERE codigo_almoxarifado = 20"), "1");
    // The login can call the check but cannot read the totals table directly, which would show it
    // every company's rows.
    EXPECT_NE(errorText(login.get(), "SELECT * FROM talvo_mat.conta_corrente_estoque_mes").find("permission denied"),
              std::string::npos);
}

// The triggers that write with the owner's rights serve the movements alone: a login may not put
// them on a table of its own (which would let it write any company's totals or changed
// movements), and the posting's own routine refuses any other table, whoever put it there.
TEST_F(MonthlyTotalsTest, TheOwnersTriggersWriteForTheMovementsAlone)
{
    PgConn login = db().connect(cluster().consulta());
    enableRole(login.get());
    // Copies the columns without rows or triggers. Temporary tables belong to their session, so
    // the owner can later create one of the same name.
    exec(login.get(), "CREATE TEMP TABLE t AS SELECT * FROM talvo_mat.conta_corrente_estoque WHERE false");
    for (const char* trigger :
         {"AFTER INSERT ON t REFERENCING NEW TABLE AS linhas FOR EACH ROW EXECUTE FUNCTION"
          " talvo_mat.conta_corrente_estoque__mes_lancamento('talvo_mat.conta_corrente_estoque__mes_ins')",
          "AFTER INSERT ON t REFERENCING NEW TABLE AS linhas FOR EACH ROW EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes_ins()",
          "AFTER DELETE ON t REFERENCING OLD TABLE AS linhas FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes()",
          "AFTER UPDATE ON t REFERENCING OLD TABLE AS antigas NEW TABLE AS novas FOR EACH STATEMENT EXECUTE FUNCTION"
          " talvo_mat.conta_corrente_estoque__mes_upd()",
          "AFTER DELETE ON t REFERENCING OLD TABLE AS antigas FOR EACH STATEMENT EXECUTE FUNCTION"
          " talvo_mat.conta_corrente_estoque__substituidas()"}) {
        SCOPED_TRACE(trigger);
        // The refusal comes when the trigger is created, before any row is written: PostgreSQL
        // asks for the right to execute the function at that point.
        EXPECT_NE(errorText(login.get(), std::string("CREATE TRIGGER x ") + trigger).find("permission denied"), std::string::npos);
    }

    const std::string totals = "SELECT coalesce(string_agg(t::text, ' ' ORDER BY t::text), '') FROM talvo_mat.conta_corrente_estoque_mes t";
    const std::string before = scalar(conn(), totals);
    exec(conn(), "CREATE TEMP TABLE t AS SELECT * FROM talvo_mat.conta_corrente_estoque WHERE false");
    // The owner is allowed to create the trigger, so here it is the routine itself that must
    // refuse, once a row arrives.
    exec(conn(), "CREATE TRIGGER x AFTER INSERT ON t REFERENCING NEW TABLE AS linhas FOR EACH ROW EXECUTE FUNCTION"
                 " talvo_mat.conta_corrente_estoque__mes_lancamento('talvo_mat.conta_corrente_estoque__mes_ins')");
    EXPECT_NE(errorText(conn(), "INSERT INTO t (codigo_almoxarifado, codigo_material, data_saldo, operacao, quantidade, quantidade2,"
                                " valor_unitario, valor_total, sequencial_material) VALUES (901, 9001, '2025-03-10', 'E', 1e9, 0, 1, 1e9, 1)")
                  .find("ORA-01031"),
              std::string::npos);
    // The refused insert would have added 1e9 to March for material 9001; the stored totals must
    // match the copy taken before it.
    EXPECT_EQ(scalar(conn(), totals), before);
}

// Bad input of every kind leaves the totals exact and the ledger's figures those of the movements.
TEST_F(MonthlyTotalsTest, BadInputKeepsTotalsExact)
{
    // The cases build on each other and are not undone in between, so their order matters. The
    // statement with many rows posts every 7 days from 8 March to 6 December 2025, covers all six
    // pairs of warehouse and material, and makes every fourth row an exit. TRUNCATE comes last
    // because it leaves nothing to change; it does not fire delete triggers, so the totals have to
    // be emptied another way.
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"a date far in the past",
         "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, quantidade,"
         " quantidade2, valor_unitario, valor_total) VALUES (901, 9001, '0200-02-28', 'E', 5, 1, 2, 10)"},
        {"a date far in the future",
         "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, quantidade,"
         " quantidade2, valor_unitario, valor_total) VALUES (901, 9001, '9999-12-31', 'S', 5, 1, 2, 10)"},
        {"a quantity of zero",
         "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, quantidade,"
         " quantidade2, valor_unitario, valor_total) VALUES (901, 9002, '2025-02-11', 'E', 0, 0, 9, 0)"},
        {"many rows in one statement, of months with and without totals",
         "INSERT INTO talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo, operacao, quantidade,"
         " quantidade2, valor_unitario, valor_total) SELECT 901 + i % 2, 9001 + i % 3, DATE '2025-03-01' + i * 7,"
         " CASE WHEN i % 4 = 0 THEN 'S' ELSE 'E' END, i, i % 5, 3, 3 * i FROM generate_series(1, 40) i"},
        {"a quantity changed to zero", "UPDATE talvo_mat.conta_corrente_estoque SET quantidade = 0 WHERE sequencial_material = 1002"},
        {"a material changed", "UPDATE talvo_mat.conta_corrente_estoque SET codigo_material = 9003 WHERE sequencial_material = 1004"},
        {"a warehouse changed", "UPDATE talvo_mat.conta_corrente_estoque SET codigo_almoxarifado = 902 WHERE sequencial_material = 1003"},
        {"a bulk delete of a month",
         "DELETE FROM talvo_mat.conta_corrente_estoque WHERE codigo_almoxarifado = 901"
         " AND data_saldo >= '2025-03-01' AND data_saldo < '2025-04-01'"},
        {"every movement gone at once", "TRUNCATE talvo_mat.conta_corrente_estoque"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(conn(), c.sql);
        EXPECT_EQ(differences(), "");
        for (const char* warehouse : {"901", "902"}) {
            // Movements before March, even the one of the year 200, count here only towards the
            // opening balance and the average cost.
            expectLedgerMatchesPlainSums(warehouse, "2025-03-01", "2025-03-31");
            // Reaches the far-future movement. The plain sums add a day to the last date, which
            // passes the year 9999 but stays within the range of a PostgreSQL timestamp.
            expectLedgerMatchesPlainSums(warehouse, "2025-04-01", "9999-12-31");
            // Starts before the earliest movement, so the opening balance is zero and the remote
            // past falls inside the period.
            expectLedgerMatchesPlainSums(warehouse, "0100-01-01", "2025-02-15");
        }
    }
}
