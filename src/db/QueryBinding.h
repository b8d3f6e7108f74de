#pragma once

#include "db/Field.h"
#include "db/OracleBridge.h"
#include "db/Param.h"
#include "db/PgSupport.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// The binding part of Query: the values a statement sends, in the server's text form, and a
// translated statement run with them. For the access layer's own use.
namespace db::binding {

// The values of a statement's binds, in order.
using Binder = std::function<std::vector<pg::BindValue>(const oracle::PgStatement&)>;

// A parameter's value, typed after the parameter.
pg::BindValue bindParam(const Param& p);
// A field's value bound in an update statement, typed after the field.
pg::BindValue bindField(FieldType type, const QVariant& value);
// The binds of a statement taken from params by name.
Binder paramBinder(Params& params);
// A whole number compared with a column goes untyped, so the server reads it as the column's
// type: a bigint key compared as bigint keeps its index even under a row policy (a numeric
// comparison may not run before the policy). Every other value keeps the type it was given.
void typeByColumn(const oracle::PgStatement& s, std::vector<pg::BindValue>& values);
// The field type of a result column of type oid.
FieldType typeOf(Oid oid);

// Runs the statements of a translation, atomically when there are several or a transaction is
// in progress (inside one, a failure undoes only this work). Returns the last result.
pg::Result runTranslation(PGconn* conn, const oracle::Translation& t, const Binder& bind, pg::AtomicScope* outer);
// A statement's lines (joined with "\n") as PostgreSQL takes them.
oracle::Translation translateLines(const QString& text);

// The value turned into the field's type; throws DatabaseError when it cannot be.
QVariant normalize(FieldType type, const QVariant& v, const QString& fieldName);

}  // namespace db::binding
