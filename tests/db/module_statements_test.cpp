// Every statement the module sends, translated by the bridge and run through the access layer on
// the reference ERP database (demo data plus the small fixture), with the result checked.

#include "db/DbFixture.h"
#include "db/ModuleStatements.h"

#include <QDateTime>

#include <fstream>
#include <iterator>
#include <set>

namespace {

using ccp_test::moduleStatements;

// Statements of the table that a test below runs; the last test holds the two lists together.
std::set<std::string>& ranStatements()
{
    // A static local outlives the single test: GoogleTest builds a new fixture object for each
    // one, so names kept in a member would be lost before the last test compares them.
    static std::set<std::string> names;
    return names;
}

// Midnight unless a time is given. The write tests pass a time of day on purpose, to see it
// dropped from the stored date.
QDateTime day(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Helpers that take a statement from the table to its result. oracleText finds the text by name,
// onAlias puts it in a query on some connection, statement does both for the host's connection,
// and opened also runs it. Tests that need another login adopt that login's handle under an alias
// of their own and call onAlias with it. Parameters have to be bound between statement and open or
// execSql, so opened suits statements without parameters.
class ModuleStatementsTest : public DbTest {
protected:
    // The name is recorded when its text is fetched, before anything runs, so a test that asks for
    // a text takes on the duty to run it. A misspelled name throws, which fails the test that used
    // it.
    static const std::string& oracleText(const std::string& name)
    {
        for (const auto& m : moduleStatements())
            if (m.name == name) {
                ranStatements().insert(name);
                return m.oracle;
            }
        throw std::runtime_error("no module statement " + name);
    }

    // A query holding the module's statement, on the alias given (the host's connection by default).
    static std::unique_ptr<db::Query> onAlias(const QString& alias, const std::string& text)
    {
        // The query is handed over closed and owned by the caller. setSql takes a list of lines,
        // hence the split; the line breaks matter to statements whose clause markers stand on
        // lines of their own.
        auto q = std::make_unique<db::Query>();
        q->setDatabaseName(alias);
        q->setSql(QString::fromStdString(text).split(u'\n'));
        return q;
    }
    std::unique_ptr<db::Query> statement(const std::string& name)
    {
        return onAlias(QStringLiteral("Data_Base"), oracleText(name));
    }
    std::unique_ptr<db::Query> opened(const std::string& name)
    {
        auto q = statement(name);
        q->open();
        return q;
    }

    // Every value of a column, all rows fetched.
    static QStringList column(db::Query& q, const QString& field)
    {
        // Walks the query from the first row to the end and leaves it there. A caller that wants
        // to read fields afterwards has to call first() again, as the ledger tests do.
        QStringList values;
        q.fetchAll();
        for (q.first(); !q.eof(); q.next())
            values << q.fieldByName(field).asString();
        return values;
    }

    // The company belongs to the database session, not to a query: it stays set for later
    // statements on the host's connection and is unknown to other logins.
    void setCompany(double company)
    {
        auto q = statement("set_empresa");
        q->paramByName("empresa").setAsFloat(company);
        q->execSql();
    }

    // Changes one movement, found by its key, and hands over a note for its history. It neither
    // starts nor commits a transaction, so the caller decides whether several adjustments stand or
    // fall together.
    void adjustCost(double sequencial, double value, const QString& note)
    {
        auto q = statement("cost_adjustment");
        q->paramByName("VALOR_UNITARIO").setAsFloat(value);
        q->paramByName("HISTORICO").setAsString(note);
        q->paramByName("SEQUENCIAL_MATERIAL").setAsFloat(sequencial);
        q->execSql();
    }

    // Returns nothing itself: it fills the session's ledger, which the "ledger" statement then
    // reads. A material of 0 does not narrow the load: for March 2025 in warehouse 901 it gives
    // six movements, where 9001 gives three.
    void loadLedger(double warehouse, double material, const QDateTime& first, const QDateTime& last)
    {
        auto q = statement("ledger_load");
        q->paramByName("codigo_almoxarifado").setAsFloat(warehouse);
        q->paramByName("codigo_produto").setAsFloat(material);
        q->paramByName("dataini").setAsDate(first);
        q->paramByName("datafim").setAsDate(last);
        q->execSql();
    }

    // The block commits by itself, so a transaction the caller has open ends here, together with
    // the work done in it.
    void recalculate(const QDateTime& first, const QDateTime& last)
    {
        auto q = statement("stock_recalculation");
        q->paramByName("DATA_INICIAL").setAsDate(first);
        q->paramByName("DATA_FINAL").setAsDate(last);
        q->execSql();
    }

    // Reads over the host's raw connection, past the bridge and the query class, so a check does
    // not depend on the code under test. A missing value comes back as "<null>", which is how the
    // delete test sees that the row is gone.
    std::string hostText(const std::string& sql) { return testsupport::scalarOpt(conn(), sql).value_or("<null>"); }
};

TEST_F(ModuleStatementsTest, SessionHandOverRowsAreReadInOrderAndConsumed)
{
    // The two *BDE* rows go in out of order, to show that the statement sorts them. The third
    // lacks the prefix and has to survive the delete.
    testsupport::exec(conn(), "insert into talvo.talvo_session (name, c_value, n_value) values "
                              "('*BDE*LANGUAGE', '3', 2), ('*BDE*DEFAULT COMPANY', '7', 1), ('HOST ONLY', 'x', 3)");
    auto rows = opened("session_rows");
    EXPECT_EQ(column(*rows, "NAME"), (QStringList{"*BDE*DEFAULT COMPANY", "*BDE*LANGUAGE"}));
    EXPECT_EQ(column(*rows, "c_value"), (QStringList{"7", "3"}));
    rows->close();

    statement("session_delete")->execSql();
    EXPECT_EQ(hostScalar("select string_agg(name, ',') from talvo.talvo_session"), "HOST ONLY");
}

TEST_F(ModuleStatementsTest, ConnectHookOnAnErpLogin)
{
    // The connection is declared before the Database that adopts its handle. Locals are destroyed
    // in reverse order, so the Database goes first and does not outlive the handle.
    const testsupport::PgConn login = db().connect(cluster().gerente());
    db::Database erp;
    erp.setAliasName(QStringLiteral("Erp_Login"));
    erp.adoptHandle(login.get());
    const auto loginScalar = [&](const std::string& sql) { return testsupport::scalar(login.get(), sql); };
    // Lower case on purpose: the alias was set as Erp_Login, and the queries have to find it all
    // the same.
    const QString alias = QStringLiteral("erp_login");
    const std::string setRole = "SET ROLE TALVO_USER IDENTIFIED BY ";
    // The text returned is dropped and the call only records the name. What runs is built from
    // setRole, because the password differs from case to case.
    oracleText("set_role");

    // A wrong password, or one written to break out of the statement, is only a wrong password.
    for (const std::string& bad : {std::string("WRONG"), std::string("x'); SET ROLE talvo_dono; --"),
                                   std::string("x\\'); SET ROLE talvo_dono; --")}) {
        SCOPED_TRACE(bad);
        try {
            onAlias(alias, setRole + bad)->execSql();
            ADD_FAILURE() << "accepted";
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
        }
        // A refused password must leave the login as it was. Had the second or third text closed
        // its quote, the SET ROLE inside it would have run and current_user would be talvo_dono.
        EXPECT_EQ(loginScalar("select current_user"), "erp_gerente");
    }

    onAlias(alias, setRole + cluster().rolePassword())->execSql();
    EXPECT_EQ(loginScalar("select current_user"), "talvo_user");
    // Back to the plain login, or the check after the bound variant would pass on the role enabled
    // just before.
    testsupport::exec(login.get(), "RESET ROLE");

    // The same with the password bound, so that it stays out of the statement text.
    auto bound = onAlias(alias, setRole + ":SENHA");
    bound->paramByName("SENHA").setAsString(QString::fromStdString(cluster().rolePassword()));
    bound->execSql();
    EXPECT_EQ(loginScalar("select current_user"), "talvo_user");

    onAlias(alias, oracleText("set_nls"))->execSql();
    // ISO is the output form and DMY the reading of ambiguous input, so 05/03/2024 is taken as 5
    // March.
    EXPECT_EQ(loginScalar("show DateStyle"), "ISO, DMY");

    auto company = onAlias(alias, oracleText("set_empresa"));
    company->paramByName("EMPRESA").setAsFloat(9);
    company->execSql();
    EXPECT_EQ(loginScalar("select talvo.pkg_talvo__get_empresa()"), "9");

    // USER is the login, not the role the session enabled.
    auto user = onAlias(alias, oracleText("current_user"));
    user->open();
    EXPECT_EQ(user->fieldByName("USER").asString(), "ERP_GERENTE");

    auto rights = onAlias(alias, oracleText("rights"));
    rights->open();
    EXPECT_EQ(rights->fieldNames(), (QStringList{"NO_INSERT", "NO_UPDATE", "NO_DELETE"}));
    for (const char* f : {"NO_INSERT", "NO_UPDATE", "NO_DELETE"})
        EXPECT_EQ(rights->fieldByName(f).asInteger(), 0) << f;
}

TEST_F(ModuleStatementsTest, AFailedRoleActivationShowsNoPassword)
{
    const testsupport::PgConn login = db().connect(cluster().gerente());
    db::Database erp;
    erp.setAliasName(QStringLiteral("Erp_Log"));
    erp.adoptHandle(login.get());
    // The number of the server process behind this login, by which the host's connection can find
    // the session in pg_stat_activity from outside.
    const std::string pid = testsupport::scalar(login.get(), "select pg_backend_pid()");
    // A wrong password shaped like the real one, unique to this run, so it can be looked for.
    const std::string wrong = "ZQ" + db().name() + "X9";
    oracleText("set_role");
    try {
        onAlias(QStringLiteral("Erp_Log"), "SET ROLE TALVO_USER IDENTIFIED BY " + wrong)->execSql();
        ADD_FAILURE() << "accepted";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
    }
    // The session's visible query holds no password.
    const std::string visible = testsupport::scalar(conn(), "select query from pg_stat_activity where pid = $1", {pid});
    // Checked before the absence of the password: it shows that the query seen is the role
    // activation, so that the next check does not pass on some unrelated text. The error code
    // looked for in the log serves the same end.
    EXPECT_NE(visible.find("set_role_identified"), std::string::npos) << visible;
    EXPECT_EQ(visible.find(wrong), std::string::npos) << visible;
    // Nor does the server's log, which records the failed statement.
    testsupport::exec(conn(), "select pg_catalog.pg_sleep(0.2)");
    // The pause gives the server time to write its log. The stream is checked before use, since an
    // unreadable file would give an empty text, in which no password is found either.
    std::ifstream in(cluster().serverLog());
    ASSERT_TRUE(in) << cluster().serverLog();
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("ORA-01979"), std::string::npos);
    EXPECT_EQ(log.find(wrong), std::string::npos);
}

TEST_F(ModuleStatementsTest, RightsAndVisibleWarehousesOfARestrictedLogin)
{
    const testsupport::PgConn login = db().connect(cluster().consulta());
    db::Database erp;
    erp.setAliasName(QStringLiteral("Erp_Consulta"));
    erp.adoptHandle(login.get());
    const QString alias = QStringLiteral("Erp_Consulta");
    // The role has to be enabled before the rights are read. In the result 1 means denied: this
    // login may update but neither insert nor delete.
    onAlias(alias, "SET ROLE TALVO_USER IDENTIFIED BY " + cluster().rolePassword())->execSql();

    auto rights = onAlias(alias, oracleText("rights"));
    rights->open();
    EXPECT_EQ(rights->fieldByName("NO_INSERT").asInteger(), 1);
    EXPECT_EQ(rights->fieldByName("NO_UPDATE").asInteger(), 0);
    EXPECT_EQ(rights->fieldByName("NO_DELETE").asInteger(), 1);

    // Companies 1 and 9 only: the warehouses of company 2 (20, 21) are not offered.
    auto lookup = onAlias(alias, oracleText("warehouse_lookup_all"));
    lookup->open();
    const QStringList codes = column(*lookup, QStringLiteral("Código"));
    // The codes that must appear are checked along with those that must not, so an empty list
    // cannot pass.
    EXPECT_TRUE(codes.contains("901") && codes.contains("10"));
    EXPECT_FALSE(codes.contains("20") || codes.contains("21"));
}

TEST_F(ModuleStatementsTest, ServerLookups)
{
    auto name = statement("company_name");
    name->paramByName("empresa").setAsFloat(9);
    name->open();
    EXPECT_EQ(name->fieldByName("NOME").asString(), "Empresa de Testes do Conta Corrente Ltda");
    // The query is closed, given another value and opened again; the second result must come from
    // the new parameter. An unknown company gives no row and no error.
    name->close();
    name->paramByName("empresa").setAsFloat(4242);
    name->open();
    EXPECT_TRUE(name->isEmpty());

    // No company yet in this session.
    auto current = opened("current_company");
    EXPECT_TRUE(current->fieldByName("EMPRESA").isNull());
    current->close();
    EXPECT_TRUE(opened("logo")->isEmpty());

    setCompany(9);
    // The same query object as before: opening it again runs the statement anew and picks up the
    // company set in between.
    current->open();
    EXPECT_EQ(current->fieldByName("EMPRESA").asInteger(), 9);
    auto logo = opened("logo");
    // Three states are told apart: without a company there is no row, company 9 has a row with a
    // null logo, and company 1 has an image. The image is known by the first four bytes of the PNG
    // signature.
    ASSERT_EQ(logo->recordCount(), 1);
    EXPECT_TRUE(logo->fieldByName("LOGOTIPO").isNull());
    logo->close();
    setCompany(1);
    logo->open();
    EXPECT_EQ(logo->fieldByName("LOGOTIPO").type(), db::FieldType::Blob);
    EXPECT_TRUE(logo->fieldByName("LOGOTIPO").asBlob().startsWith("\x89PNG"));

    EXPECT_EQ(opened("current_user")->fieldByName("USER").asString().toStdString(),
              hostScalar("select upper(session_user)"));

    struct Lookup {
        const char* statement;
        const char* key;
        const char* expected;  // nullptr: no row
    };
    // Keys are bound as text even where the column is a number. The last three cases belong
    // together: 901 is found with and without the extra condition, while 903 exists, as the lookup
    // of all warehouses shows, but the condition shuts it out.
    for (const Lookup& f : {Lookup{"field_product_name", "90001", "Picanha Bovina Teste"},
                           Lookup{"field_product_name", "424242", nullptr},
                           Lookup{"field_product_material", "90002", "9002"},
                           Lookup{"field_warehouse_name", "901", "Câmara Teste"},
                           Lookup{"field_with_condition", "901", "Câmara Teste"},
                           Lookup{"field_with_condition", "903", nullptr}}) {
        SCOPED_TRACE(std::string(f.statement) + " " + f.key);
        auto q = statement(f.statement);
        q->paramByName("1").setAsString(QString::fromUtf8(f.key));
        q->open();
        if (!f.expected) {
            EXPECT_TRUE(q->isEmpty());
            continue;
        }
        ASSERT_FALSE(q->isEmpty());
        EXPECT_EQ(q->field(0).asString(), QString::fromUtf8(f.expected));
    }

    EXPECT_EQ(opened("config_estoque")->fieldByName("estoque_automatico").asInteger(), 0);
    EXPECT_EQ(opened("config_totvs")->fieldByName("INTEGRACAO_TOTVS").asInteger(), 1);

    auto clock = opened("server_clock");
    EXPECT_EQ(clock->fieldNames(), QStringList{"Data"});
    ASSERT_EQ(clock->field(0).type(), db::FieldType::DateTime);
    const QDateTime server = QDateTime::fromString(QString::fromStdString(hostScalar("select localtimestamp(0)")),
                                                   Qt::ISODate);
    // The two clocks are read one after the other and localtimestamp(0) has whole seconds, so they
    // cannot be expected to match exactly. A minute is still narrow enough to catch an answer in
    // another time zone.
    EXPECT_LE(std::abs(clock->field(0).asDateTime().secsTo(server)), 60);
}

TEST_F(ModuleStatementsTest, ErrorTranslation)
{
    auto q = statement("error_message");
    // The text has the shape of a PostgreSQL error. What comes back has lost the prefix up to the
    // code ORA-20004 and everything from the CONTEXT line on.
    q->paramByName("1").setAsString(
        QStringLiteral("ERROR:  ORA-20004: Almoxarifado 5 não cadastrado.\nCONTEXT:  PL/pgSQL function x"));
    q->open();
    EXPECT_EQ(q->fieldByName("mensagem").asString(), "Almoxarifado 5 não cadastrado.");
}

TEST_F(ModuleStatementsTest, RightsAndCriteriaBuffer)
{
    auto rights = opened("rights");
    for (const char* f : {"NO_INSERT", "NO_UPDATE", "NO_DELETE"})
        EXPECT_EQ(rights->fieldByName(f).asInteger(), 0) << f;

    auto buffer = opened("criteria_buffer");
    EXPECT_TRUE(buffer->isEmpty());
    EXPECT_EQ(buffer->fieldNames(), (QStringList{"CONECTOR", "CAMPO", "OPERADOR", "VALOR1", "VALOR2"}));
    // There is no row, so the types can only come from the statement itself. The screen can lay
    // out its columns before the first criterion exists.
    for (int i = 0; i < buffer->fieldCount(); ++i)
        EXPECT_EQ(buffer->field(i).type(), db::FieldType::Text);
}

TEST_F(ModuleStatementsTest, FilterAndTitleSortOnAMarkedStatement)
{
    auto sorted = opened("title_sort");
    const QStringList days = column(*sorted, "DATA_SALDO");
    // The count comes straight from the table, so a sort that lost or doubled rows would fail
    // before the order is looked at. The order is by date, newest first, and equal dates may
    // follow each other.
    EXPECT_EQ(days.size(), std::stoi(hostScalar("select count(*) from talvo_mat.conta_corrente_estoque")));
    sorted->fetchAll();
    QDateTime previous;
    for (sorted->first(); !sorted->eof(); sorted->next()) {
        const QDateTime d = sorted->fieldByName("DATA_SALDO").asDateTime();
        if (previous.isValid()) {
            ASSERT_LE(d, previous);
        }
        previous = d;
    }

    auto test = opened("filter_test");
    EXPECT_TRUE(test->isEmpty());
    EXPECT_EQ(test->fieldCount(), 5);
    EXPECT_TRUE(opened("filter_cleared_test")->isEmpty());

    auto applied = opened("filter_applied");
    const QStringList ops = column(*applied, "OPERACAO");
    EXPECT_EQ(ops.size(),
              std::stoi(hostScalar("select count(*) from talvo_mat.conta_corrente_estoque where operacao = 'E'")));
    EXPECT_EQ(ops.count("E"), ops.size());
    // Starts below any sequence number in the data, so the first row passes. The comparison is
    // strict: a repeated number fails as much as a wrong order.
    double last = -1;
    for (applied->first(); !applied->eof(); applied->next()) {
        ASSERT_GT(applied->fieldByName("SEQUENCIAL_MATERIAL").asFloat(), last);
        last = applied->fieldByName("SEQUENCIAL_MATERIAL").asFloat();
    }

    // The ledger query has no clause markers: its filter test fails on the database, as it
    // does on Oracle, and the filter reports invalid criteria.
    EXPECT_THROW(opened("ledger_filter_test"), db::DatabaseError);
}

TEST_F(ModuleStatementsTest, LedgerLoadAndQuery)
{
    // Before any load the session has no ledger: the screen's first open shows nothing.
    EXPECT_TRUE(opened("ledger")->isEmpty());

    loadLedger(901, 0, day(2025, 3, 1), day(2025, 3, 31));
    auto ledger = opened("ledger");
    // The local variable ledger does not hide the namespace: a name before :: is looked up among
    // namespaces and types only. The screen's computed columns have to follow the loaded ones.
    EXPECT_EQ(ledger->fieldNames(), ledger::ledgerColumns() + ledger::computedColumns());
    EXPECT_EQ(column(*ledger, "SEQUENCIAL_MATERIAL"), (QStringList{"1004", "1005", "1006", "1007", "1008", "1011"}));
    ledger->first();
    EXPECT_DOUBLE_EQ(ledger->fieldByName("VALOR_TOTAL_GERAL").asFloat(), 8415.0);
    EXPECT_DOUBLE_EQ(ledger->fieldByName("QUANTIDADE_GERAL").asFloat(), 420.0);
    EXPECT_DOUBLE_EQ(ledger->fieldByName("QUANTIDADE2_GERAL").asFloat(), 24.0);
    EXPECT_EQ(ledger->fieldByName("DATA_SALDO").asDateTime(), day(2025, 3, 5));
    // The next load runs through another query, and this one is opened again afterwards. The new
    // rows have to replace those of the first load, not join them.
    ledger->close();

    // One product: the package receives its material.
    loadLedger(901, 9001, day(2025, 3, 1), day(2025, 3, 31));
    ledger->open();
    EXPECT_EQ(column(*ledger, "SEQUENCIAL_MATERIAL"), (QStringList{"1004", "1006", "1008"}));
    ledger->first();
    // The figures fit together: 60 + 100 - 30 = 130 in KG and 6 + 10 - 3 = 13 in UN. The two
    // general quantities equal these closing balances.
    const std::pair<const char*, double> balances[] = {
        {"SALDO_ANTERIOR_KG", 60}, {"SALDO_ANTERIOR_UN", 6}, {"ENTRADAS_KG", 100}, {"ENTRADAS_UN", 10},
        {"SAIDAS_KG", 30},         {"SAIDAS_UN", 3},         {"SALDO_ATUAL_KG", 130}, {"SALDO_ATUAL_UN", 13},
        {"VALOR_TOTAL_GERAL", 4790}, {"QUANTIDADE_GERAL", 130}, {"QUANTIDADE2_GERAL", 13}};
    for (const auto& [field, value] : balances)
        EXPECT_DOUBLE_EQ(ledger->fieldByName(field).asFloat(), value) << field;
}

TEST_F(ModuleStatementsTest, TheLedgerRowTypeAndTheScreensColumnsAgree)
{
    // The database's side of the ledger's columns is the package's row type; the screen's is its
    // column list. Names and order must be the same on both.
    QStringList typeColumns;
    // attnum follows the order of declaration, and values above 0 leave out system columns.
    // Dropped columns keep their entry in the catalog and have to be skipped. PostgreSQL stores
    // unquoted names in lower case, hence upper().
    const std::string names = hostScalar(
        "select string_agg(upper(attname), ',' order by attnum) from pg_attribute "
        "where attrelid = 'talvo_pcp.linha_conta_corrente_produto'::regclass and attnum > 0 and not attisdropped");
    typeColumns = QString::fromStdString(names).split(u',');
    EXPECT_EQ(typeColumns, ledger::ledgerColumns());
    // Keeps the number itself fixed, since the comparison above would still pass if a column went
    // from both sides.
    EXPECT_EQ(ledger::ledgerColumns().size(), 43);
}

TEST_F(ModuleStatementsTest, LookupDialogs)
{
    auto all = opened("product_lookup");
    EXPECT_EQ(all->fieldNames(), (QStringList{"Código", "Produto"}));
    EXPECT_EQ(column(*all, "Código").size(), std::stoi(hostScalar("select count(*) from talvo_ven.produto")));

    // Upper-case search with accented letters on the text column.
    EXPECT_EQ(column(*opened("product_lookup_search"), "Código"), QStringList{"90002"});
    // Searches on the number column, as Oracle converts it to text; sorted by the name.
    EXPECT_EQ(column(*opened("product_lookup_code_search"), "Código"), (QStringList{"90002", "90001", "90003"}));
    EXPECT_EQ(column(*opened("product_lookup_exact"), "Código").size(), 3);
    // A search text with a quote, a comment and a colon stays a literal.
    auto quoted = statement("product_lookup_quote");
    // The colon stands inside a quoted text, so the parser must not take it for the start of a
    // parameter.
    EXPECT_EQ(quoted->params().count(), 0);
    quoted->open();
    EXPECT_TRUE(quoted->isEmpty());
    auto test = opened("product_lookup_filter_test");
    EXPECT_TRUE(test->isEmpty());
    EXPECT_EQ(test->fieldCount(), 2);

    // Oracle has no LIKE escape character: a backslash in a search text is an ordinary letter.
    const auto backslash = [](const char* pattern) {
        // One row holds the five characters a, backslash, b, percent, c, and the count tells
        // whether the pattern matches. PostgreSQL by default takes the backslash as an escape:
        // a\b% would then mean ab% and miss the row, and a pattern ending in a backslash would be
        // an error.
        auto q = onAlias(QStringLiteral("Data_Base"),
                         std::string("SELECT * FROM (\nSELECT 'a\\b%c' T FROM DUAL\n)\n/* Clausula WHERE */\n"
                                     "WHERE \"T\" LIKE '") + pattern + "' \n/* Clausula ORDER BY */");
        q->open();
        return q->recordCount();
    };
    EXPECT_EQ(backslash("%\\"), 0);     // ends in a backslash: no error, no row
    EXPECT_EQ(backslash("a\\b%"), 1);
    EXPECT_EQ(backslash("%\\%c"), 1);   // the percent after the backslash is still a wildcard

    auto active = opened("warehouse_lookup");
    EXPECT_EQ(active->fieldNames(), (QStringList{"Almoxarifado", "Código", "ATIVO"}));
    const QStringList activeCodes = column(*active, "Código");
    EXPECT_TRUE(activeCodes.contains("901") && activeCodes.contains("902"));
    EXPECT_FALSE(activeCodes.contains("903"));
    // Each row listed must be active: as many values of 1 as there are codes.
    EXPECT_EQ(column(*active, "ATIVO").count("1"), activeCodes.size());
    EXPECT_TRUE(column(*opened("warehouse_lookup_all"), "Código").contains("903"));

    auto old = statement("old_lookup_sorted");
    // The wildcards travel in the bound value, not in the statement. The order expected is not
    // that of the codes, so it also checks the sort.
    old->paramByName("WordSearch").setAsString(QStringLiteral("%TESTE%"));
    old->open();
    EXPECT_EQ(column(*old, "CODIGO_PRODUTO"), (QStringList{"90003", "90001", "90002"}));
}

TEST_F(ModuleStatementsTest, LedgerWriteStatements)
{
    // Binds the values that insert and modify have in common. The total is ten times the unit
    // value, in step with the quantity of 10, and the history is a null that still carries its
    // type. The company is not bound, yet the stored row shows 9, so it is filled in on the
    // database side.
    const auto bindRow = [](db::Query& q, double sequencial, double unitValue, const QDateTime& day) {
        q.paramByName("SEQUENCIAL_MATERIAL").setAsFloat(sequencial);
        q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(901);
        q.paramByName("CODIGO_MATERIAL").setAsFloat(9001);
        q.paramByName("CODIGO_OBJETO_CUSTO").setAsFloat(9100);
        q.paramByName("DATA_SALDO").setAsDate(day);
        q.paramByName("VALOR_UNITARIO").setAsFloat(unitValue);
        q.paramByName("VALOR_TOTAL").setAsFloat(unitValue * 10);
        q.paramByName("ESPECIE").setAsString("MAN");
        q.paramByName("DOCUMENTO").setAsString("X-1");
        q.paramByName("OPERACAO").setAsString("E");
        q.paramByName("CODIGO_TIPO_MOVIMENTACAO").setAsFloat(1);
        q.paramByName("QUANTIDADE_DIGITADA").setAsFloat(10);
        q.paramByName("CODIGO_UNIDADE_DIGITADA").setAsString("KG");
        q.paramByName("QUANTIDADE").setAsFloat(10);
        q.paramByName("QUANTIDADE2").setAsFloat(1);
        q.paramByName("PESO1").setAsFloat(0);
        q.paramByName("PESO2").setAsFloat(0);
        q.paramByName("HISTORICO").setNull(db::ParamType::Text);
    };
    const std::string row = "select data_saldo || ' ' || valor_unitario::float8 || ' ' || codigo_empresa "
                            "from talvo_mat.conta_corrente_estoque where sequencial_material = 990001";

    auto insert = statement("ledger_insert");
    bindRow(*insert, 990001, 12.5, day(2025, 3, 15, 14, 30));
    insert->execSql();
    EXPECT_EQ(hostText(row), "2025-03-15 00:00:00 12.5 9");

    auto modify = statement("ledger_modify");
    // One minute before midnight: the time is cut off, not rounded, so the date stays 16 March.
    bindRow(*modify, 990001, 13.25, day(2025, 3, 16, 23, 59));
    // The key goes in twice, once as a new value and once as the old one by which the row is
    // found.
    modify->paramByName("OLD_SEQUENCIAL_MATERIAL").setAsFloat(990001);
    modify->execSql();
    EXPECT_EQ(hostText(row), "2025-03-16 00:00:00 13.25 9");

    auto remove = statement("ledger_delete");
    remove->paramByName("OLD_SEQUENCIAL_MATERIAL").setAsFloat(990001);
    remove->execSql();
    EXPECT_EQ(hostText(row), "<null>");
}

TEST_F(ModuleStatementsTest, UnitCostAdjustment)
{
    // In SQL a null joined to a text makes the whole result null, so without coalesce a row with
    // no history would look like a missing row.
    const auto history = [&](int sequencial) {
        return hostText("select coalesce(historico, '<null>') || ' ' || valor_unitario::float8 "
                        "from talvo_mat.conta_corrente_estoque where sequencial_material = "
                        + std::to_string(sequencial));
    };

    database->startTransaction();
    for (int sequencial : {1004, 1006, 1007, 1008})
        adjustCost(sequencial, 37.5, QStringLiteral("Ajuste de custo"));
    adjustCost(1005, 12, QString(""));
    database->commit();
    // Empty or blank histories take the note; others get it on a new line; an empty note adds
    // only the line break.
    EXPECT_EQ(history(1004), "Ajuste de custo 37.5");
    EXPECT_EQ(history(1006), "Ajuste de custo 37.5");
    EXPECT_EQ(history(1007), "Ajuste de custo 37.5");
    EXPECT_EQ(history(1008), "Lote 2025/031\r\nAjuste de custo 37.5");
    EXPECT_EQ(history(1005), "<null> 12");

    // A rolled back batch leaves nothing behind.
    database->startTransaction();
    adjustCost(1004, 1, QStringLiteral("desfeito"));
    database->rollback();
    EXPECT_EQ(history(1004), "Ajuste de custo 37.5");

    // A failing block inside the transaction undoes only itself.
    database->startTransaction();
    adjustCost(1011, 2, QStringLiteral("mantido"));
    // In PostgreSQL an error normally makes the whole transaction unusable until a rollback. That
    // the adjustment of 1011 can still be committed shows that the failure was held inside the
    // block.
    EXPECT_THROW(adjustCost(1008, 3, QString(4001, u'x')), db::DatabaseError);
    database->commit();
    EXPECT_EQ(history(1011), "mantido 2");
    EXPECT_EQ(history(1008), "Lote 2025/031\r\nAjuste de custo 37.5");

    // Outside a transaction a failing block leaves none open.
    EXPECT_THROW(adjustCost(1008, 3, QString(4001, u'x')), db::DatabaseError);
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    EXPECT_EQ(history(1008), "Lote 2025/031\r\nAjuste de custo 37.5");
}

// Under the row policy a numeric comparison may only run after it, so a write by key would read
// every movement of the login's companies; the key's own type keeps it to the primary key.
TEST_F(ModuleStatementsTest, AnErpLoginsWritesByKeyReadOnlyTheirRow)
{
    const testsupport::PgConn login = db().connect(cluster().gerente());
    db::Database erp;
    erp.setAliasName(QStringLiteral("Erp_Chave"));
    erp.adoptHandle(login.get());
    const QString alias = QStringLiteral("Erp_Chave");
    onAlias(alias, "SET ROLE TALVO_USER IDENTIFIED BY " + cluster().rolePassword())->execSql();
    // Counts the rows of the table read so far by scans and through indexes. The view covers the
    // current transaction of the connection that asks, so it has to be queried on the login
    // itself, not on the host's connection.
    const auto read = [&] {
        return testsupport::scalar(login.get(), "SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) "
                                                "FROM pg_stat_xact_user_tables WHERE relid = "
                                                "'talvo_mat.conta_corrente_estoque'::regclass");
    };
    // Makes sure the login sees enough rows: with one or two in the table, a full read could not
    // be told from a read by key.
    ASSERT_GT(std::stoi(testsupport::scalar(login.get(), "SELECT count(*) FROM talvo_mat.conta_corrente_estoque")), 10);

    erp.startTransaction();
    // On a small table the planner may prefer a sequential scan even with a usable index. LOCAL
    // ends the setting with the transaction.
    testsupport::exec(login.get(), "SET LOCAL enable_seqscan = off");
    const int before = std::stoi(read());
    auto cost = onAlias(alias, oracleText("cost_adjustment"));
    cost->paramByName("VALOR_UNITARIO").setAsFloat(41);
    cost->paramByName("HISTORICO").setAsString(QStringLiteral("por chave"));
    cost->paramByName("SEQUENCIAL_MATERIAL").setAsFloat(1004);
    cost->execSql();
    EXPECT_EQ(std::stoi(read()) - before, 1);

    auto remove = onAlias(alias, oracleText("ledger_delete"));
    remove->paramByName("OLD_SEQUENCIAL_MATERIAL").setAsFloat(1004);
    remove->execSql();
    // The difference is still taken from the first reading: one row for the update and one for the
    // delete.
    EXPECT_EQ(std::stoi(read()) - before, 2);
    erp.rollback();
    EXPECT_NE(hostText("select valor_unitario::float8 from talvo_mat.conta_corrente_estoque "
                       "where sequencial_material = 1004"), "41");
}

TEST_F(ModuleStatementsTest, StockRecalculationAndInconsistencies)
{
    setCompany(9);
    const std::string balance = "select saldo_kg::float8 || ' ' || saldo_un::float8 from talvo_mat.saldo_estoque "
                                "where codigo_almoxarifado = 901 and codigo_material = 9001 "
                                "and data_saldo = '2025-03-31'";

    // The block's COMMIT ends the transaction in progress, with the work done before it.
    database->startTransaction();
    adjustCost(1004, 40, QStringLiteral("antes do recalculo"));
    recalculate(day(2025, 3, 1), day(2025, 3, 31));
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);
    EXPECT_EQ(hostText(balance), "130 13");
    // A second connection sees committed data only, so the 40 read there proves that the commit
    // took the earlier adjustment with it.
    const testsupport::PgConn other = db().connect();
    EXPECT_EQ(testsupport::scalar(other.get(), "select valor_unitario::float8 from talvo_mat.conta_corrente_estoque "
                                               "where sequencial_material = 1004"),
              "40");

    // A period that touches the closed January is refused by the accounting run.
    try {
        recalculate(day(2025, 1, 1), day(2025, 3, 31));
        ADD_FAILURE() << "closed period accepted";
    } catch (const db::DatabaseError& e) {
        // The message is checked as well as the type, so that some other database error does not
        // pass for the refusal of the closed period.
        EXPECT_NE(std::string(e.what()).find("CTB_ONLINE"), std::string::npos) << e.what();
    }
    EXPECT_EQ(PQtransactionStatus(conn()), PQTRANS_IDLE);

    statement("record_inconsistencies")->execSql();
    auto report = opened("inconsistencies");
    EXPECT_EQ(column(*report, "CHAVE"), (QStringList{"1001", "1002"}));
    for (const char* f : {"CODIGO_EMPRESA", "DATA", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO", "DESCRICAO"})
        EXPECT_TRUE(report->hasField(f)) << f;
    // column() left the report at its end. first and next lead to the second row, 1002, whose long
    // text exceeds 250 characters; the short field must hold exactly its first 250.
    report->first();
    report->next();
    EXPECT_GT(report->fieldByName("DESCRICAO_ERRO").asString().size(), 250);
    EXPECT_EQ(report->fieldByName("DESCRICAO").asString(), report->fieldByName("DESCRICAO_ERRO").asString().left(250));
    report->close();

    statement("reset_inconsistencies")->execSql();
    report->open();
    EXPECT_TRUE(report->isEmpty());
    report->close();
    // Recording once more after the reset must not bring the two rows back.
    statement("record_inconsistencies")->execSql();
    report->open();
    EXPECT_TRUE(report->isEmpty());
}

// Last: every statement of the table ran in one of the tests above.
TEST_F(ModuleStatementsTest, EveryModuleStatementRan)
{
    // With a filter some tests do not run and their statements would be reported as missing. The
    // check also relies on running after the others, which GoogleTest does in order of definition
    // unless told to shuffle.
    if (::testing::GTEST_FLAG(filter) != "*")
        GTEST_SKIP() << "only meaningful when every test runs";
    for (const auto& m : moduleStatements())
        EXPECT_TRUE(ranStatements().count(m.name)) << m.name;
}

} // namespace
