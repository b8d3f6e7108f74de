#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace db {

enum class ParamType { Unknown, Float, Text, Date };

// One named bind parameter of a query. Its value survives a change of the statement when the
// new statement still names it.
class Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    ParamType type() const { return m_type; }
    const QVariant& value() const { return m_value; }
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }

    void setAsFloat(double v) { m_type = ParamType::Float; m_value = v; }
    void setAsString(const QString& v) { m_type = ParamType::Text; m_value = v; }
    void setAsDate(const QDateTime& v) { m_type = ParamType::Date; m_value = v; }
    // Null of the given type (Unknown lets the server infer it).
    void setNull(ParamType type = ParamType::Unknown) { m_type = type; m_value = QVariant(); }
    // Takes the type from the variant: double/int -> Float, QString -> Text, QDateTime/QDate -> Date.
    void setValue(const QVariant& v);

private:
    QString m_name;
    ParamType m_type = ParamType::Unknown;
    QVariant m_value;
};

// The parameters of a query, in order of first appearance in the statement.
class Params {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    Param& operator[](int index) { return m_items.at(index); }
    const Param& operator[](int index) const { return m_items.at(index); }
    // Matched without regard to case; throws DatabaseError when there is no such parameter.
    Param& byName(const QString& name);
    Param* find(const QString& name);
    // Rebuilds the list for new names, keeping the values of names that stay.
    void rebuild(const std::vector<std::string>& names);

private:
    std::vector<Param> m_items;
};

} // namespace db
