// Session set-up objects: the hand-over table, the application role, the current company,
// rights per login and the companies a login may see.
#include "support/PgCluster.h"

#include <string>

using namespace testsupport;

namespace {

class SessionTest : public ErpTest {};

void enableRole(PGconn* c)
{
    exec(c, "CALL talvo.set_role_identified('TALVO_USER', $1)", {PgCluster::instance().rolePassword()});
}

} // namespace

TEST_F(SessionTest, HandOverRowsArePrivateToTheSession)
{
    PgConn host = db().connect(cluster().gerente());
    PgConn other = db().connect(cluster().gerente());
    // The host writes before enabling the role and the module reads after it, in the same session.
    exec(host.get(), "INSERT INTO talvo.talvo_session (name, c_value, n_value) VALUES "
                     "('*BDE*USER NAME', 'ERP_GERENTE', 2), ('*BDE*PASSWORD', 'segredo', 1), ('OUTRO', 'x', 3)");
    enableRole(host.get());

    EXPECT_EQ(scalar(other.get(), "SELECT count(*) FROM talvo.talvo_session"), "0");
    exec(other.get(), "DELETE FROM talvo.talvo_session WHERE name LIKE '*BDE*%'");
    exec(other.get(), "INSERT INTO talvo.talvo_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '3', 1)");

    EXPECT_EQ(scalar(host.get(), "SELECT string_agg(name || '=' || coalesce(c_value, ''), ';' ORDER BY n_value) "
                                 "FROM talvo.talvo_session WHERE name LIKE '*BDE*%'"),
              "*BDE*PASSWORD=segredo;*BDE*USER NAME=ERP_GERENTE");
    PgResult del = exec(host.get(), "DELETE FROM talvo.talvo_session WHERE name LIKE '*BDE*%'");
    EXPECT_STREQ(PQcmdTuples(del.get()), "2");
    EXPECT_EQ(scalar(host.get(), "SELECT string_agg(name, ';') FROM talvo.talvo_session"), "OUTRO");
    EXPECT_EQ(scalar(other.get(), "SELECT string_agg(name, ';') FROM talvo.talvo_session"), "*BDE*LANGUAGE");

    // Rows that are alike are consumed one by one.
    exec(host.get(), "INSERT INTO talvo.talvo_session (name, c_value) VALUES ('D', 'v'), ('D', 'v')");
    exec(host.get(), "UPDATE talvo.talvo_session SET c_value = 'w' WHERE name = 'D'");
    EXPECT_EQ(scalar(host.get(), "SELECT count(*) FROM talvo.talvo_session WHERE name = 'D' AND c_value = 'w'"), "2");

    // Nothing stays behind when the session ends.
    host.reset();
    PgConn later = db().connect(cluster().gerente());
    EXPECT_EQ(scalar(later.get(), "SELECT count(*) FROM talvo.talvo_session"), "0");
}

TEST_F(SessionTest, RolePasswordIsChecked)
{
    PgConn c = db().connect(cluster().consulta());
    // Without the role the login reaches no ERP data.
    EXPECT_NE(errorText(c.get(), "SELECT count(*) FROM talvo_ven.produto").find("permission denied"), std::string::npos);

    const std::string wrong = errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', 'ERRADA')");
    EXPECT_NE(wrong.find("ORA-01979: senha ausente ou inválida para a role 'TALVO_USER'"), std::string::npos) << wrong;
    EXPECT_EQ(wrong.find(cluster().rolePassword()), std::string::npos);
    EXPECT_NE(errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', NULL)").find("ORA-01979"), std::string::npos);
    // An unknown role is refused like a wrong password.
    EXPECT_NE(errorText(c.get(), "CALL talvo.set_role_identified('TALVO_CHEFE', $1)", {cluster().rolePassword()})
                  .find("ORA-01979: senha ausente ou inválida para a role 'TALVO_CHEFE'"),
              std::string::npos);
    EXPECT_EQ(scalar(c.get(), "SELECT current_user"), "erp_consulta");

    enableRole(c.get());
    EXPECT_EQ(scalar(c.get(), "SELECT current_user || '/' || session_user"), "talvo_user/erp_consulta");
    EXPECT_EQ(scalar(c.get(), "SELECT count(*) FROM talvo_ven.produto WHERE codigo_produto = 90001"), "1");
    // The role does not open the password table.
    EXPECT_NE(errorText(c.get(), "SELECT * FROM talvo.role_senha").find("permission denied"), std::string::npos);

    // The password is stored only as a salted hash.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM talvo.role_senha WHERE salt || hash LIKE '%' || $1 || '%'",
                     {cluster().rolePassword()}),
              "0");
}

// A login that may not enable the role learns nothing about the password: the right one and a
// wrong one get the same refusal.
TEST_F(SessionTest, OnlyMembersThatAreActiveErpUsersMayEnableTheRole)
{
    const std::string name = "erp_fora_" + db().name();
    const Login outsider{name, "Senha123"};
    exec(conn(), "CREATE ROLE " + name + " LOGIN PASSWORD 'Senha123'");
    exec(conn(), "UPDATE talvo.usuario SET ativo = 0 WHERE usuario = 'ERP_CONSULTA'");
    for (const Login* login : {&outsider, &cluster().semCadastro(), &cluster().consulta()}) {
        SCOPED_TRACE(login->user);
        PgConn c = db().connect(*login);
        const std::string right = errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', $1)", {cluster().rolePassword()});
        const std::string wrong = errorText(c.get(), "CALL talvo.set_role_identified('TALVO_USER', 'ERRADA')");
        EXPECT_NE(right.find("ORA-01979: senha ausente ou inválida para a role 'TALVO_USER'"), std::string::npos) << right;
        EXPECT_EQ(right, wrong);
        EXPECT_EQ(scalar(c.get(), "SELECT current_user"), login->user);
    }
    exec(conn(), "DROP ROLE " + name);
}

TEST_F(SessionTest, RightsFollowTheLogin)
{
    struct Case {
        const Login* login;
        const char* rights; // NO_INSERT/NO_UPDATE/NO_DELETE, '-' for NULL
        const char* companies; // permissao_empresa of 1, 2, 9, 99
    };
    const Case cases[] = {
        {&cluster().gerente(), "-/-/-", "1/1/1/0"},
        {&cluster().consulta(), "1/-/1", "1/0/1/0"},
    };
    const std::string sql =
        "SELECT coalesce(talvo.pkg_talvo__get_no_insert()::text, '-') || '/' || coalesce(talvo.pkg_talvo__get_no_update()::text, '-')"
        " || '/' || coalesce(talvo.pkg_talvo__get_no_delete()::text, '-'), "
        " talvo.permissao_empresa(1) || '/' || talvo.permissao_empresa(2) || '/' || talvo.permissao_empresa(9)"
        " || '/' || talvo.permissao_empresa(99)";
    for (const Case& c : cases) {
        PgConn session = db().connect(*c.login);
        enableRole(session.get()); // current_user becomes TALVO_USER; the rights stay the login's
        PgResult r = exec(session.get(), sql);
        EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), c.rights) << c.login->user;
        EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), c.companies) << c.login->user;
        // The screen's own statement turns NULL into 0.
        EXPECT_NO_THROW(exec(session.get(), "SELECT COALESCE(talvo.pkg_talvo__get_no_insert(),0) NO_INSERT FROM DUAL"));
    }
    // The loader's login administers the database.
    EXPECT_EQ(scalar(conn(), "SELECT coalesce(talvo.pkg_talvo__get_no_delete()::text, '-') || talvo.permissao_empresa(2)"), "-1");
}

TEST_F(SessionTest, CurrentCompanyAndNls)
{
    PgConn c = db().connect(cluster().gerente());
    enableRole(c.get());
    EXPECT_FALSE(scalarOpt(c.get(), "SELECT talvo.pkg_talvo__get_empresa() FROM dual"));
    exec(c.get(), "CALL talvo.pkg_talvo__set_empresa($1::float8)", {"7"});
    EXPECT_EQ(scalar(c.get(), "SELECT talvo.pkg_talvo__get_empresa()"), "7");
    // Another session has its own company.
    PgConn other = db().connect(cluster().gerente());
    enableRole(other.get());
    EXPECT_FALSE(scalarOpt(other.get(), "SELECT talvo.pkg_talvo__get_empresa()"));
    exec(c.get(), "CALL talvo.pkg_talvo__set_empresa(NULL)");
    EXPECT_FALSE(scalarOpt(c.get(), "SELECT talvo.pkg_talvo__get_empresa()"));

    exec(c.get(), "CALL talvo.set_nls_parameters()");
    // Dates are read day first and still written in ISO form.
    EXPECT_EQ(scalar(c.get(), "SELECT '03/02/2025'::timestamp"), "2025-02-03 00:00:00");
    EXPECT_EQ(scalar(c.get(), "SELECT current_setting('talvo.nls_date_format')"), "DD/MM/YYYY");
}
