#pragma once

#include <QString>
#include <QStringList>

// Every statement the data module and the server lookups send, as their lines. Kept apart so
// that what goes over the wire can be read, and tested, without building a window.
namespace data {

// The host's "*BDE*" session rows, in their order, and their deletion.
QStringList sessionRowsSql();
QStringList sessionDeleteSql();
// The connect hook: the application role (its password written into the text, as the ERP's
// own statement has it), the session's NLS parameters and its company (binds empresa).
QStringList setRoleSql(const QString& password);
QStringList setNlsSql();
QStringList setCompanySql();
// A company's name (binds empresa); the current company's logo; the login's user name.
QStringList companyNameSql();
QStringList logoSql();
QStringList currentUserSql();
// campo of the row of tabela whose campoChave is the bind :1, narrowed by condicao when given.
QStringList fieldLookupSql(const QString& tabela, const QString& campo, const QString& campoChave,
                           const QString& condicao);
// A column of the ERP's configuration row.
QStringList configurationSql(const QString& coluna);
// The session's current company; the server's clock.
QStringList currentCompanySql();
QStringList serverClockSql();

}  // namespace data
