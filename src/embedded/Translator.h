#pragma once

#include "embedded/Catalog.h"
#include "embedded/SqlTree.h"

#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace Digest::Embedded {

/// Where a value bound into a translated statement comes from at run time.
struct TBindSource {
    enum TKind {
        Parameter,
        Variable,
        ScopeIdentity,
        Identity,
        RowCount,
        TranCount,
        Error,
        XactState
    };
    TKind Kind = Parameter;
    int Index = 0; ///< Parameter: the "?" number in the batch
    QString Name;  ///< Variable: "@name"
};

/// A result column: its name and type as SQL Server reports them.
struct TOutputColumn {
    QString Name;
    TSqlType Type;
    bool Nullable = true;
    bool Identity = false;
};

/// A statement turned into SQLite SQL.
struct TTranslation {
    QString Sql;
    std::vector<TBindSource> Binds;       ///< ?1, ?2, … in order
    std::vector<TOutputColumn> Columns;   ///< the columns of a select
    std::vector<QString> AssignVariables; ///< select @v = …: the variable of each column
    const TTableMeta* Target = nullptr;   ///< the table an insert, update or delete changes
};

/// The type of a declared variable, null when it is not declared.
using TVariableTypes = std::function<std::optional<TSqlType>(const QString& name)>;

/// Translates parsed Transact-SQL into SQLite SQL: names resolved through the catalog
/// (case-insensitive, owner-qualified), SQL Server's types and conversions made explicit,
/// functions mapped, "?" and @variables turned into numbered parameters.
class TTranslator {
public:
    TTranslator(const TCatalog& catalog, TVariableTypes variables, QString database);
    ~TTranslator();

    /// \throws EDataError 207, 208, 4104, 209, 195, 137 and conversion errors as SQL Server
    TTranslation Select(const TSelect& select);
    /// A view's select: every column named in the SQL. \throws EDataError 4511 for one unnamed
    TTranslation View(const TSelect& select);
    TTranslation Insert(const TInsertStatement& statement);
    TTranslation Update(const TUpdateStatement& statement);
    TTranslation Delete(const TDeleteStatement& statement);
    /// "SELECT expr": the value of an expression (set @v = …, return …).
    TTranslation Scalar(const TExpr& expr, const TSqlType* target = nullptr);
    /// "SELECT @v op expr" converted to Target: the value of set @v += expr and its kin.
    TTranslation Compound(const QString& variable, const QString& op, const TExpr& value,
                          const TSqlType& target);
    /// "SELECT CASE WHEN cond THEN 1 ELSE 0 END": the truth of a condition (if, while).
    TTranslation Condition(const TExpr& condition);
    /// The SQLite statements that create Statement's table, and its catalog entry in Meta.
    /// \throws EDataError 2714, 2744, NotSupported
    QStringList CreateTable(const TCreateTableStatement& statement, TTableMeta& meta);
    /// The SQLite statement that adds Column to Table; the column's catalog entry in Meta and
    /// its default, if any, in Constraints. \throws EDataError 2705, 4901, NotSupported
    QString AddColumn(const TTableMeta& table, const TColumnDef& column, TColumnMeta& meta,
                      std::vector<TConstraintMeta>& constraints);
    /// Column's definition in Table's SQLite CREATE TABLE, its default translated again from
    /// the text it was written as. \throws EDataError
    QString ColumnDefinition(const TTableMeta& table, const TColumnMeta& column);
    /// The value of Table's column From as it is stored in a column of To's type: an error for a
    /// value that does not convert or does not fit, as an UPDATE gives. \throws EDataError
    QString ColumnConversion(const TTableMeta& table, const TColumnMeta& from,
                             const TColumnMeta& to);
    /// The SQLite condition of a check of Table, as CreateTable writes it.
    QString CheckCondition(const TTableMeta& table, const TExpr& condition);
    /// The SQLite statement that creates an index; its catalog entry in Constraint.
    QString CreateIndex(const TCreateIndexStatement& statement, const TTableMeta& table,
                        TConstraintMeta& constraint);

    /// The table Parts names. \throws EDataError 208
    const TTableMeta& ResolveTable(const QStringList& parts) const;

    /// SQL text for an identifier.
    static QString Quote(const QString& name);

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

} // namespace Digest::Embedded
