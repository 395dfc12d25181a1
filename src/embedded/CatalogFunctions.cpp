// OBJECT_NAME and COL_LENGTH: what the catalog says of an object and a column.
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

namespace {

/// A one-to-three-part name as a text gives it ("dbo.[Order Details]"), brackets removed.
QStringList NameParts(const QString& text) {
    // Splits on each dot outside brackets and drops the brackets themselves, so "dbo.[Order
    // Details]" gives "dbo" and "Order Details", while "[a.b]" stays one part. Only the last part
    // is trimmed, and an empty text gives one empty part.
    QStringList parts;
    QString current;
    bool bracket = false;
    for (const QChar c : text) {
        if (bracket && c == QLatin1Char(']'))
            bracket = false;
        else if (!bracket && c == QLatin1Char('['))
            bracket = true;
        else if (!bracket && c == QLatin1Char('.'))
            parts.append(std::exchange(current, QString()));
        else
            current += c;
    }
    parts.append(current.trimmed());
    return parts;
}

/// The bytes a column of Type takes at most: -1 for (max) kinds.
int ColumnBytes(const TSqlType& type) {
    // Text, ntext and image report 16 whatever their Length; any other negative Length marks a
    // (max) type and gives -1.
    if (type.Length < 0 || type.Base == TBaseType::Text || type.Base == TBaseType::NText ||
        type.Base == TBaseType::Image)
        return type.Base == TBaseType::Text || type.Base == TBaseType::NText ||
                       type.Base == TBaseType::Image
                   ? 16
                   : -1;
    // Lengths count characters, so a Unicode type doubles them: nvarchar(50) gives 100, while
    // varbinary(50) gives 50.
    if (type.IsText() || type.IsBinary())
        return type.Length * (type.IsUnicode() ? 2 : 1);
    return StorageSize(type);
}

} // namespace

// Returns nothing for a function name it does not handle, which leaves that name to the caller's
// other translations.
std::optional<TSqlExpr> TTranslator::TImpl::CatalogFunction(const TExpr& expr,
                                                            const TScope& scope) {
    const QString name = expr.Text.toLower();
    if (name == QLatin1StringView("object_name")) {
        if (expr.Args.empty() || expr.Args.size() > 2)
            throw EDataError(QStringLiteral("The object_name function requires 1 to 2 "
                                            "argument(s)."),
                             189, 15);
        const TSqlExpr id = Expr(*expr.Args[0], scope);
        // OBJECT_NAME stays a subquery that runs with the statement, since its id may be any
        // expression; an id with no row in sysobjects yields NULL.
        return TSqlExpr{QStringLiteral("(SELECT name FROM sysobjects WHERE id = %1)").arg(id.Sql),
                        TypeOf(TBaseType::NVarChar, 128), true, nullptr};
    }
    if (name == QLatin1StringView("col_length")) {
        if (expr.Args.size() != 2)
            throw EDataError(QStringLiteral("The col_length function requires 2 argument(s)."), 174,
                             15);
        // Read from the catalog as the statement is translated: the names are constants.
        const TExpr& table = *expr.Args[0];
        const TExpr& column = *expr.Args[1];
        // The lookup happens while the statement is translated, so only string literals can name
        // the table and the column.
        if (table.Kind != TExprKind::String || column.Kind != TExprKind::String)
            throw ServerErrors::NotSupported(QStringLiteral("COL_LENGTH of computed names"),
                                             expr.Line);
        const TTableMeta* meta = Catalog.FindTable(NameParts(table.Text));
        const TColumnMeta* found = meta ? meta->Column(column.Text) : nullptr;
        const TSqlType smallint = TypeOf(TBaseType::SmallInt);
        // An unknown table or an unknown column gives a NULL smallint.
        if (!found)
            return TSqlExpr{QStringLiteral("NULL"), smallint, true, nullptr};
        // The size goes into the SQL as a literal: for an nvarchar(50) column it is "100".
        return TSqlExpr{QString::number(ColumnBytes(found->Type)), smallint, false, nullptr};
    }
    return std::nullopt;
}

} // namespace Digest::Embedded
