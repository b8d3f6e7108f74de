// The one-value server lookups and IIf.

#include "HostSession.h"
#include "support/PgCluster.h"

#include "data/TDataModule_Library.h"
#include "data/U_TALVO.h"
#include "db/Database.h"
#include "db/DatabaseError.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using testsupport::exec;

namespace {

// Each test gets a data module working on the fixture's own connection, so a statement sent
// through conn() changes the very session the lookups read.
class LookupsTest : public testsupport::ErpTest {
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        // The session gets its role, NLS parameters and company 1 before the module adopts it, in
        // the order the host follows.
        hostsession::prepare(conn(), 1);
        dm = std::make_unique<TDataModule_Library>();
        dm->Database1->adoptHandle(conn());
    }
    void TearDown() override
    {
        // The module goes first, so it no longer holds the adopted handle when the base fixture is
        // torn down.
        dm.reset();
        ErpTest::TearDown();
    }
    // The code is pasted into the statement as it stands, so "9" is a number and "NULL" is the SQL
    // null that leaves the session without a company.
    void setCompany(const char* code) { exec(conn(), std::string("CALL talvo.pkg_talvo__set_empresa(") + code + ")"); }

    std::unique_ptr<TDataModule_Library> dm;
};

// A one-colour picture encoded as a BMP file in memory; the caller checks only its size.
QByteArray bitmap(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

TEST(LookupsWithoutDatabaseTest, NoCompanyNeedsNoDatabaseAndNoLogoIsNotAnError)
{
    // No data module: any statement would fail for want of the alias.
    ASSERT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    EXPECT_EQ(BuscaNomeEmpresa(0), "<Todas>");
    EXPECT_EQ(BuscaNomeEmpresa(-1), "<Todas>");
    // The logo lookup turns the missing database into an empty optional, while the user lookup
    // lets the error out.
    EXPECT_FALSE(CarregaLogotipo().has_value());
    EXPECT_THROW(UsuarioAtual(), db::DatabaseError);
}

TEST_F(LookupsTest, CompanyNameUpperCasesOnlyAsciiLetters)
{
    // Only a to z are raised, so í and ã stay lower case among capitals.
    EXPECT_EQ(BuscaNomeEmpresa(1), QString::fromUtf8("FRIGORíFICO SãO JOãO LTDA"));
    EXPECT_EQ(BuscaNomeEmpresa(9), "EMPRESA DE TESTES DO CONTA CORRENTE LTDA");
    // An unknown code gives an empty name, neither an error nor the "<Todas>" of zero and negative
    // codes.
    EXPECT_EQ(BuscaNomeEmpresa(4242), "");
}

TEST_F(LookupsTest, CurrentCompanyIsAWholeNumberAndZeroWhenNone)
{
    const QVariant company = EmpresaAtual();
    EXPECT_EQ(company.typeId(), QMetaType::Int);
    EXPECT_EQ(company.toInt(), 1);
    setCompany("NULL");
    // A null company reads as 0, which the name lookup in turn shows as "<Todas>".
    EXPECT_EQ(EmpresaAtual(), QVariant(0));
    EXPECT_EQ(BuscaNomeEmpresa(EmpresaAtual().toDouble()), "<Todas>");
}

TEST_F(LookupsTest, LogoOfTheCurrentCompanyOrNone)
{
    // Company 1 keeps a PNG of 145 x 47 pixels.
    const std::optional<QImage> png = CarregaLogotipo();
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->size(), QSize(145, 47));

    // The update runs on a second connection outside any explicit transaction, so it is committed
    // when the host's session next reads. The text form of a bytea is \x followed by hex digits.
    testsupport::PgConn admin = db().connect();
    exec(admin.get(), "UPDATE talvo_fis.empresa SET logotipo = $1::bytea WHERE codigo_empresa = 9",
         {"\\x" + bitmap(20, 10).toHex().toStdString()});
    setCompany("9");
    const std::optional<QImage> bmp = CarregaLogotipo();
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->size(), QSize(20, 10));

    setCompany("2");  // no logo
    EXPECT_FALSE(CarregaLogotipo().has_value());
    setCompany("NULL");  // no row
    EXPECT_FALSE(CarregaLogotipo().has_value());
    exec(admin.get(), "UPDATE talvo_fis.empresa SET logotipo = '\\x00010203'::bytea WHERE codigo_empresa = 9");
    setCompany("9");  // not a picture
    EXPECT_FALSE(CarregaLogotipo().has_value());
    // A database error: the host's transaction has failed.
    exec(conn(), "BEGIN");
    // After this error PostgreSQL refuses further statements until the ROLLBACK, so the lookup's
    // own query fails and must still end in an empty optional.
    testsupport::errorText(conn(), "SELECT 1/0");
    EXPECT_FALSE(CarregaLogotipo().has_value());
    exec(conn(), "ROLLBACK");
}

TEST_F(LookupsTest, UserIsTheLoginEvenWithTheApplicationRoleEnabled)
{
    // In PostgreSQL session_user keeps the login name after SET ROLE, whereas current_user follows
    // the role.
    EXPECT_EQ(UsuarioAtual().toStdString(), testsupport::scalar(conn(), "SELECT upper(session_user)"));

    testsupport::PgConn gerente = db().connect(cluster().gerente());
    hostsession::prepare(gerente.get(), 1);
    dm->Database1->adoptHandle(gerente.get());
    EXPECT_EQ(UsuarioAtual(), "ERP_GERENTE");
    // The connection is local to this test and ends before TearDown runs, so the module has to let
    // go of it here.
    dm->Database1->close();
}

TEST_F(LookupsTest, FieldByKeyIsBoundAsTextAndNullWhenThereIsNoRow)
{
    const QString description = QString::fromUtf8("Picanha Bovina Teste");
    // The arguments are table, wanted column, key column, extra condition and key. The key 90001
    // finds the same row as a double, as text and as an integer.
    EXPECT_EQ(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", 90001.0), description);
    EXPECT_EQ(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", "90001"), description);
    EXPECT_EQ(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", 90001), description);
    const QVariant material = BuscaCampo("TALVO_VEN.PRODUTO", "CODIGO_MATERIAL", "CODIGO_PRODUTO", "", 90001);
    // A numeric column comes back as a double, even when it holds a whole number such as 9001.
    EXPECT_EQ(material.typeId(), QMetaType::Double);
    EXPECT_EQ(material.toDouble(), 9001.0);

    // The condition is a second line of the statement.
    EXPECT_EQ(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "ATIVO = 1", 90001), description);
    EXPECT_FALSE(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "ATIVO = 0", 90001).isValid());

    // An unknown key, an empty text and a null key all give an invalid QVariant instead of an
    // exception.
    EXPECT_FALSE(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", 99999).isValid());
    EXPECT_FALSE(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", "").isValid());
    EXPECT_FALSE(BuscaCampo("TALVO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", QVariant()).isValid());
    // A key never becomes part of the statement.
    EXPECT_FALSE(BuscaCampo("TALVO_MAT.UNIDADE_MEDIDA", "DESCRICAO", "CODIGO_UNIDADE_MEDIDA", "", "X' OR '1'='1").isValid());
    // An ordinary text key does find its row in this table, so the miss above comes from the key's
    // value.
    EXPECT_EQ(BuscaCampo("TALVO_MAT.UNIDADE_MEDIDA", "DESCRICAO", "CODIGO_UNIDADE_MEDIDA", "", "KG"), "Quilograma");
}

TEST_F(LookupsTest, ConfigurationColumnOrNullOnAnEmptyTable)
{
    const QVariant totvs = BuscaConfiguracao("INTEGRACAO_TOTVS");
    EXPECT_EQ(totvs.typeId(), QMetaType::Double);
    EXPECT_EQ(totvs.toDouble(), 1.0);
    // The column name may be given in lower case.
    EXPECT_EQ(BuscaConfiguracao("nome_sistema"), "TALVO ERP");
    // A column that does not exist throws, unlike the empty table below, which gives an invalid
    // QVariant.
    EXPECT_THROW(BuscaConfiguracao("COLUNA_QUE_NAO_EXISTE"), db::DatabaseError);

    testsupport::PgConn admin = db().connect();
    exec(admin.get(), "DELETE FROM talvo.config_talvo");
    EXPECT_FALSE(BuscaConfiguracao("INTEGRACAO_TOTVS").isValid());
}

TEST_F(LookupsTest, ServerClockFollowsTheSessionsTimeZoneInWholeSeconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Qt counts the offset in seconds east of UTC and PostgreSQL's interval zones also count
    // eastwards, so the sign is kept: three hours west is -10800 / 60 = -180 minutes.
    const int offsetMinutes = now.offsetFromUtc() / 60;
    exec(conn(), "SET TIME ZONE INTERVAL '" + std::to_string(offsetMinutes) + " minutes'");
    const QDateTime local = DataHoraServidor();
    EXPECT_EQ(local.time().msec(), 0);
    // The five seconds leave room for the dropped milliseconds and for the time the statements
    // take.
    EXPECT_LT(std::abs(local.secsTo(QDateTime(now.date(), now.time()))), 5);

    // Moving the session's zone 180 minutes further east must put the server's clock 180 * 60 =
    // 10800 seconds ahead.
    exec(conn(), "SET TIME ZONE INTERVAL '" + std::to_string(offsetMinutes + 180) + " minutes'");
    const qint64 ahead = QDateTime(now.date(), now.time()).secsTo(DataHoraServidor());
    EXPECT_NEAR(static_cast<double>(ahead), 3 * 3600.0, 5.0);
}

TEST(IIfTest, ConvertsTheConditionAsTheVariantRulesDo)
{
    // The two results differ in type and value, so the wrong branch cannot compare equal.
    const QVariant yes("sim"), no(2.5);
    struct Case {
        QVariant condition;
        bool expected;
    };
    // Numbers are true when not zero, and -0.5 shows that the fraction is not cut off first. Text
    // may be true or false in mixed case with blanks around it, or a number, so "-2" is true and
    // "0" is false.
    const std::vector<Case> cases = {
        {true, true},       {false, false},          {1, true},       {0, false},
        {-0.5, true},       {0.0, false},            {"True", true},  {"FALSE", false},
        {" true ", true},   {"1", true},             {"0", false},    {"-2", true},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.toString().toStdString());
        EXPECT_EQ(IIf(c.condition, yes, no), c.expected ? yes : no);
    }
    // What cannot be converted throws instead of counting as false; the bytes "1" are refused
    // although the text "1" is true.
    EXPECT_THROW(IIf(QVariant(), yes, no), std::invalid_argument);
    EXPECT_THROW(IIf("talvez", yes, no), std::invalid_argument);
    EXPECT_THROW(IIf("", yes, no), std::invalid_argument);
    EXPECT_THROW(IIf(QByteArray("1"), yes, no), std::invalid_argument);
}
