/*
 * Answers small questions about the session, the company and single table fields, with a local
 * query for each, and adds a conditional on variants that touches no database. The lookups follow
 * one pattern: prepare() sets alias and statement, parameters are bound, the query is opened and
 * its first row becomes the result. LeParametrosSessao differs, as it walks through all the rows
 * and then runs a delete. The connection must be registered under the alias beforehand.
 * CarregaLogotipo turns failures into "no picture", while the other lookups let them through.
 */
#include "data/U_TALVO.h"

#include "data/DataStatements.h"
#include "db/Query.h"
#include "db/Value.h"

#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace {

// Every lookup runs on a query local to its scope, so it is freed also when a step fails.
void prepare(db::Query& q, const QString& alias, const QStringList& sql)
{
    q.setDatabaseName(alias);
    q.setSql(sql);
}

// Text of a key value as the platform converts a variant to text.
QString variantText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // 12.0 becomes "12", while 12.5 goes on to the line below and becomes "12.5", with a point
        // in every locale. The bound keeps the cast within the range of qlonglong, and isfinite
        // keeps NaN and infinity away from it.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qlonglong>(number));
        return QString::number(number, 'g', 15);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // Midnight counts as having no time: a value at 00:00 gives day, month and year only, one
        // at 14:30 adds "14:30:00".
        return dateTime.time() == QTime(0, 0) ? dateTime.toString(QStringLiteral("dd/MM/yyyy"))
                                               : dateTime.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

bool isNullVariant(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

[[noreturn]] void castError(const char* typeName)
{
    throw std::invalid_argument(std::string("Could not convert variant of type (") + typeName
                                + ") into type (Boolean)");
}

} // namespace

QString LeParametrosSessao()
{
    db::Query q;
    prepare(q, QStringLiteral("data_base"), data::sessionRowsSql());
    q.open();
    QString text;
    while (!q.eof()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        // The marker is cut out of the stored name, so "*BDE*LANGUAGE" with the value 2 yields the
        // line "LANGUAGE=2", the form in which DBSync hands it to Database1.
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        text += name + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString() + QLatin1Char('\n');
        q.next();
    }
    // The same query object is reused, so the delete can start only after the loop has read the
    // last row. If it fails, the exception leaves the caller without the collected text.
    q.setSql(data::sessionDeleteSql());
    q.execSql();
    return text;
}

QString BuscaNomeEmpresa(double codigo)
{
    if (codigo <= 0)
        return QStringLiteral("<Todas>");
    db::Query q;
    prepare(q, QStringLiteral("Data_Base"), data::companyNameSql());
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo);
    q.open();
    if (q.isEmpty())
        return {};
    // "Comércio" comes out as "COMéRCIO": the loop takes 32 off the codes of a to z and passes
    // over the é.
    QString name = q.fieldByName(QStringLiteral("NOME")).asString();
    // Only a-z change case: accented letters stay as stored.
    for (QChar& c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return name;
}

std::optional<QImage> CarregaLogotipo()
{
    try {
        db::Query q;
        prepare(q, QStringLiteral("Data_Base"), data::logoSql());
        q.open();
        if (q.isEmpty())
            return std::nullopt;
        const db::Field logo = q.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return std::nullopt;
        QImage picture;
        // No format is named, so Qt detects it from the bytes; data it cannot decode ends the same
        // way as a missing logo.
        if (!picture.loadFromData(logo.asBlob()))
            return std::nullopt;
        return picture;
    } catch (...) {
        // A report without its logo is still a report: the caller just draws none.
        return std::nullopt;
    }
}

QString UsuarioAtual()
{
    db::Query q;
    prepare(q, QStringLiteral("Data_Base"), data::currentUserSql());
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave,
                    const QString& condicao, const QVariant& valorChave)
{
    db::Query q;
    prepare(q, QStringLiteral("data_base"), data::fieldLookupSql(tabela, campo, campoChave, condicao));
    // The placeholder in the statement is :1, so the parameter's name is the digit itself.
    db::Param& key = q.paramByName(QStringLiteral("1"));
    // A numeric key of 15.0 is bound as "15". A Null key becomes an empty text and so takes the
    // Null branch below.
    const QString keyText = isNullVariant(valorChave) ? QString() : variantText(valorChave);
    // Oracle reads an empty text as Null: no row matches it, and no conversion error arises.
    if (keyText.isEmpty())
        key.setNull(db::ParamType::Text);
    else
        key.setAsString(keyText);
    q.open();
    if (q.isEmpty())
        return {};
    return q.field(0).value();
}

QVariant BuscaConfiguracao(const QString& coluna)
{
    db::Query q;
    prepare(q, QStringLiteral("data_base"), data::configurationSql(coluna));
    q.open();
    if (q.isEmpty())
        return {};
    // Fetched by name, so coluna must be the name the result column carries; BuscaCampo takes the
    // first column by position instead.
    return q.fieldByName(coluna).value();
}

QVariant EmpresaAtual()
{
    db::Query q;
    prepare(q, QStringLiteral("Data_Base"), data::currentCompanySql());
    q.open();
    if (q.isEmpty())
        return QVariant(0);
    // The cast makes this variant hold an int, the same type as the 0 returned when there is no
    // row.
    return QVariant(static_cast<int>(q.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

QDateTime DataHoraServidor()
{
    db::Query q;
    prepare(q, QStringLiteral("Data_Base"), data::serverClockSql());
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

// Unlike the ?: operator, both values are worked out by the caller before the call, so neither may
// rely on condicao to be valid to compute.
QVariant IIf(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso)
{
    // Tested first because a null that still has a number type would reach the switch, convert to
    // 0 and quietly count as false.
    if (isNullVariant(condicao))
        castError("Null");
    bool value = false;
    switch (condicao.typeId()) {
    case QMetaType::Bool:
        value = condicao.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        value = condicao.toDouble() != 0;
        break;
    case QMetaType::QDateTime:
        value = db::toDays(condicao.toDateTime()) != 0;
        break;
    case QMetaType::QString: {
        const QString text = condicao.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            value = true;
        } else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            value = false;
        } else {
            bool ok = false;
            // The default locale is tried first and the C locale second, so under a locale with a
            // decimal comma both "0,5" and "0.5" count as numbers. Text that fails both throws.
            double number = QLocale().toDouble(text, &ok);
            if (!ok)
                number = QLocale::c().toDouble(text, &ok);
            if (!ok)
                castError("String");
            value = number != 0;
        }
        break;
    }
    default:
        // A type without a case above, such as a list or a byte array, is an error and does not
        // count as false.
        castError(condicao.typeName() ? condicao.typeName() : "Unknown");
    }
    return value ? seVerdadeiro : seFalso;
}
