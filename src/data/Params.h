#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace Digest {

/// One named parameter of a query's text: bound at every place its name occurs.
class TParam {
public:
    /// A parameter named Name, without a value.
    explicit TParam(QString name)
        : m_name(std::move(name)) {}

    /// The name without its colon.
    const QString& Name() const { return m_name; }
    /// Binds Value (a null QVariant binds NULL).
    void SetValue(const QVariant& value);
    /// The bound value; a null QVariant for none or NULL.
    QVariant Value() const { return m_value; }
    /// A value was given since the parameter appeared or was cleared.
    bool Bound() const { return m_bound; }
    /// Forgets the value.
    void Clear();

private:
    QString m_name;
    QVariant m_value;
    bool m_bound = false;
};

/// The parameters of a query's text. A colon outside quoted texts, bracketed names and comments
/// (the spans of SqlSpanAt) starts a parameter name (letters, digits, "_"); "::" there stands for
/// one literal colon. The text given to the
/// driver has "?" in place of every occurrence, and values follow in the order of occurrence.
class TParams {
public:
    TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;
    ~TParams();

    /// Reads the parameters of Sql, all without values: a value given for an earlier text must not
    /// hide the master's value from a query that is reused for another statement.
    void Parse(const QString& sql);

    /// Number of parameters.
    int Count() const { return static_cast<int>(m_items.size()); }
    /// Parameters in the order of their first occurrence.
    ///@{
    TParam& Item(int index) { return *m_items[index]; }
    const TParam& Item(int index) const { return *m_items[index]; }
    ///@}
    /// The parameter named Name (case-insensitive), nullptr if none.
    TParam* FindParam(const QString& name) const;
    /// \throws EDataError "Parameter 'X' not found."
    TParam& ParamByName(const QString& name) const;

    /// The text for the driver: "?" in place of parameters, "::" turned into ":".
    const QString& DriverSQL() const { return m_driverSql; }
    /// For each "?" of DriverSQL(), the index of its parameter.
    const std::vector<int>& Occurrences() const { return m_occurrences; }

private:
    std::vector<std::unique_ptr<TParam>> m_items;
    QString m_driverSql;
    std::vector<int> m_occurrences;
};

} // namespace Digest
