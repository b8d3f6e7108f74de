/*
 * Builds Oracle statements as lists of lines, neither running them nor keeping state; values
 * marked with a colon are bound by the caller, while identifiers, conditions and the role password
 * become part of the text.
 */
#include "data/DataStatements.h"

namespace data {

QStringList sessionRowsSql()
{
    // Only % is a wildcard in this LIKE; the asterisks are literal, so names starting with *BDE*
    // match.
    return {QStringLiteral("select * from talvo.talvo_session where name like '*BDE*%' order by n_value")};
}

QStringList sessionDeleteSql()
{
    return {QStringLiteral("delete talvo.talvo_session where name like '*BDE*%'")};
}

QStringList setRoleSql(const QString& password)
{
    return {QStringLiteral("SET ROLE TALVO_USER IDENTIFIED BY ") + password};
}

QStringList setNlsSql()
{
    return {QStringLiteral("BEGIN TALVO.SET_NLS_PARAMETERS; END;")};
}

QStringList setCompanySql()
{
    return {QStringLiteral("BEGIN TALVO.PKG_TALVO.SET_EMPRESA(:empresa); END;")};
}

QStringList companyNameSql()
{
    return {QStringLiteral("select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")};
}

QStringList logoSql()
{
    return {QStringLiteral("SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA"),
            QStringLiteral(" WHERE CODIGO_EMPRESA = TALVO.PKG_TALVO.GET_EMPRESA")};
}

QStringList currentUserSql()
{
    // USER is a reserved word in Oracle, so the alias needs its quotes.
    return {QStringLiteral("select user \"USER\" from dual")};
}

QStringList fieldLookupSql(const QString& tabela, const QString& campo, const QString& campoChave,
                           const QString& condicao)
{
    QStringList sql{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
                    + campoChave + QStringLiteral(" = :1")};
    // The parentheses keep an OR within the key test: A=1 OR B=2 becomes AND (A=1 OR B=2). Joining
    // the lines needs whitespace between :1 and AND.
    if (!condicao.isEmpty())
        sql << QStringLiteral("AND (") + condicao + QLatin1Char(')');
    return sql;
}

QStringList configurationSql(const QString& coluna)
{
    return {QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM TALVO.CONFIG_TALVO")};
}

QStringList currentCompanySql()
{
    return {QStringLiteral("select TALVO.PKG_TALVO.Get_Empresa EMPRESA from dual")};
}

QStringList serverClockSql()
{
    // Unquoted, the alias would come back as DATA.
    return {QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")};
}

}  // namespace data
