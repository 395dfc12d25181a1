/*
 * Turns parsed definition statements into SQLite SQL while filling the catalog metadata that
 * describes tables in SQL Server terms. CreateTable builds a table's column and constraint
 * metadata and returns its CREATE TABLE statement, plus a sqlite_sequence row when the identity
 * seed is not 1. AddColumn, ColumnDefinition, ColumnConversion, CheckCondition and CreateIndex
 * each return one SQL fragment for an existing table. Before translating expressions, each public
 * method except CreateIndex points m_impl->Out at a fresh local TTranslation, and its Binds are
 * checked afterwards to catch variables in DEFAULT and CHECK. ColumnSql is the shared column
 * writer, and AutoName gives names to constraints written without one.
 */
#include "embedded/Parser.h"
#include "embedded/TranslatorImpl.h"

#include <QCryptographicHash>

namespace Digest::Embedded {

namespace {

// Takes the MD5 of the UTF-8 text and keeps the first 8 hex digits, uppercased. The same input
// always gives the same 8 characters.
QString ShortHash(const QString& text) {
    return QString::fromLatin1(
               QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(8))
        .toUpper();
}

} // namespace

/// The name SQL Server makes up for a constraint written without one.
QString AutoName(const char* prefix, const TTableMeta& table, const QString& column) {
    // Table and column are each cut to 16 characters, but the hash covers owner, full table name
    // and full column. For example, "PK" for dbo.Orders with no column gives "PK__Orders__" plus 8
    // hex digits, and an empty column drops the middle part.
    return QString::fromLatin1(prefix) + QStringLiteral("__") + table.Name.left(16) +
           (column.isEmpty() ? QString() : QStringLiteral("__") + column.left(16)) +
           QStringLiteral("__") + ShortHash(table.Owner + table.Name + column);
}

/// A column's definition in SQLite; its default goes into Constraints.
QString TTranslator::TImpl::ColumnSql(const TTableMeta& table, const TColumnDef& column,
                                      const TColumnMeta& columnMeta,
                                      std::vector<TConstraintMeta>& constraints,
                                      TTranslation& scratch) {
    QString sql = Quote(column.Name) + QLatin1Char(' ');
    // An identity column becomes SQLite's INTEGER PRIMARY KEY AUTOINCREMENT, whose counter lives
    // in sqlite_sequence. That row is what CreateTable seeds.
    if (column.Identity)
        sql += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    else
        sql += column.Type.StorageDeclaration();
    // The identity text already carries NOT NULL, so it is not added twice.
    if (!columnMeta.Nullable && !column.Identity)
        sql += QStringLiteral(" NOT NULL");
    if (column.Default) {
        // The default is translated with an empty scope, so no table is in view while it is
        // translated.
        TScope none;
        TSqlExpr value = Expr(*column.Default, none);
        // A bind recorded by Expr means the default used a variable. This relies on scratch being
        // fresh, with Out pointing at it.
        if (!scratch.Binds.empty())
            throw EDataError(QStringLiteral("Variables are not allowed in the DEFAULT "
                                            "clause."),
                             128, 15);
        // Assign fits the value to the column's type before it goes into the DEFAULT clause.
        sql += QStringLiteral(" DEFAULT (") + Assign(value, columnMeta) + QLatin1Char(')');
        TConstraintMeta constraint;
        constraint.Kind = TKeyKind::Default;
        // The default constraint is recorded in the caller's vector, named as SQL Server would
        // name it when the text gave no name.
        constraint.Name =
            column.DefaultName.isEmpty() ? AutoName("DF", table, column.Name) : column.DefaultName;
        constraint.Columns = QStringList{column.Name};
        constraint.Text = column.DefaultText;
        constraints.push_back(constraint);
    }
    // Text and uniqueidentifier columns get a collation: BINARY when case-sensitive, otherwise
    // CaseInsensitiveCollation.
    if (column.Type.IsText() || column.Type.Base == TBaseType::UniqueIdentifier)
        sql += QStringLiteral(" COLLATE ") + (columnMeta.CaseSensitive
                                                  ? QStringLiteral("BINARY")
                                                  : QLatin1StringView(CaseInsensitiveCollation));
    return sql;
}

QStringList TTranslator::CreateTable(const TCreateTableStatement& statement, TTableMeta& meta) {
    TTranslation scratch;
    // Out must point at scratch before any Expr call, so that binds from DEFAULT and CHECK land
    // where they are checked below.
    m_impl->Out = &scratch;
    const QStringList& parts = statement.Table;
    meta.Name = parts.last();
    // The owner is the second-to-last part when it is present and not empty, e.g. "Sales.T" gives
    // Sales, while "T" or "db..T" give dbo.
    meta.Owner = parts.size() >= 2 && !parts[parts.size() - 2].isEmpty() ? parts[parts.size() - 2]
                                                                         : QStringLiteral("dbo");
    // Any spelling of dbo is normalised to lowercase, so lookups and storage names match.
    if (meta.Owner.compare(QLatin1StringView("dbo"), Qt::CaseInsensitive) == 0)
        meta.Owner = QStringLiteral("dbo");
    meta.Storage = TCatalog::StorageName(meta.Owner, meta.Name);
    // A name already held by a table, or by any object under the same owner-qualified name, is
    // rejected.
    if (m_impl->Catalog.FindTable({meta.Owner, meta.Name}) ||
        m_impl->Catalog.ObjectId(meta.Owner + QLatin1Char('.') + meta.Name))
        throw ServerErrors::ObjectExists(meta.Name);
    // Names that would clash with internal or SQLite tables are refused.
    if (meta.Name.startsWith(QLatin1StringView("__digest"), Qt::CaseInsensitive) ||
        meta.Name.compare(QLatin1StringView("sysobjects"), Qt::CaseInsensitive) == 0 ||
        meta.Name.startsWith(QLatin1StringView("sqlite_"), Qt::CaseInsensitive))
        throw ServerErrors::NotSupported(QStringLiteral("the table name '%1'").arg(meta.Name));

    // Constraints in the catalog, named as SQL Server names them when the text gives no name.
    std::vector<const TConstraintDef*> definitions;
    // Column-level constraints come first, then table-level ones. This order sets the order in the
    // catalog and decides which PRIMARY KEY counts as the second.
    for (const TColumnDef& column : statement.Columns)
        for (const TConstraintDef& constraint : column.Constraints)
            definitions.push_back(&constraint);
    for (const TConstraintDef& constraint : statement.Constraints)
        definitions.push_back(&constraint);

    const TColumnDef* identity = nullptr;
    for (const TColumnDef& column : statement.Columns) {
        // The duplicate check is against columns already added, ignoring case, so "Id" and "ID"
        // clash.
        for (const TColumnMeta& other : meta.Columns)
            if (other.Name.compare(column.Name, Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Column names in each table must be unique. "
                                                "Column name '%1' in table '%2' is specified "
                                                "more than once.")
                                     .arg(column.Name, meta.Name),
                                 2705, 16);
        TColumnMeta columnMeta;
        columnMeta.Name = column.Name;
        columnMeta.Type = column.Type;
        columnMeta.Identity = column.Identity;
        columnMeta.Seed = column.Seed;
        columnMeta.Step = column.Step;
        columnMeta.DefaultText = column.DefaultText;
        columnMeta.CaseSensitive = IsCaseSensitiveCollation(column.Collation);
        bool inPrimaryKey = false;
        // Membership in any PRIMARY KEY, column-level or table-level, makes the column
        // non-nullable, as do NOT NULL and IDENTITY.
        for (const TConstraintDef* constraint : definitions)
            if (constraint->Kind == TConstraintKind::PrimaryKey)
                for (const QString& name : constraint->Columns)
                    if (name.compare(column.Name, Qt::CaseInsensitive) == 0)
                        inPrimaryKey = true;
        columnMeta.Nullable = !(column.NotNull || column.Identity || inPrimaryKey);
        if (column.Identity) {
            if (identity)
                throw EDataError(QStringLiteral("Multiple identity columns specified for table "
                                                "'%1'. Only one identity column is allowed per "
                                                "table.")
                                     .arg(meta.Name),
                                 2744, 16);
            identity = &column;
            // Only integer types other than bit may be identity columns.
            if (!column.Type.IsInteger() || column.Type.Base == TBaseType::Bit)
                throw EDataError(QStringLiteral("Identity column '%1' must be of data type int, "
                                                "bigint, smallint, tinyint, or decimal or "
                                                "numeric with a scale of 0, and constrained to "
                                                "be nonnullable.")
                                     .arg(column.Name),
                                 2749, 16);
            // Only an increment of 1 is accepted, because the AUTOINCREMENT rowid counts by one.
            if (column.Step != 1)
                throw ServerErrors::NotSupported(
                    QStringLiteral("IDENTITY with an increment other than 1"));
        }
        meta.Columns.push_back(columnMeta);
    }

    auto autoName = [&](const char* prefix, const QString& column) {
        return AutoName(prefix, meta, column);
    };

    // The scope holds this table so that CHECK expressions can resolve its columns.
    TScope scope;
    {
        TScopeEntry entry;
        entry.Table = &meta;
        entry.Alias = meta.Name;
        scope.Entries.push_back(entry);
    }

    QStringList elements;
    // ColumnSql pushes default constraints into meta.Constraints here, before any key or check.
    // meta.Column cannot miss, since each column was pushed above.
    for (const TColumnDef& column : statement.Columns)
        elements.append(
            m_impl->ColumnSql(meta, column, *meta.Column(column.Name), meta.Constraints, scratch));

    bool hasPrimaryKey = false;
    for (const TConstraintDef* definition : definitions) {
        TConstraintMeta constraint;
        constraint.Columns = definition->Columns;
        // Names are rewritten to the column's declared spelling. A name that matches no column
        // fails with error 1911.
        for (QString& name : constraint.Columns) {
            const TColumnMeta* column = meta.Column(name);
            if (!column)
                throw EDataError(QStringLiteral("Column name '%1' does not exist in the target "
                                                "table or view.")
                                     .arg(name),
                                 1911, 16);
            name = column->Name;
        }
        // value(0) gives an empty string when there are no columns, e.g. a table-level check, so
        // the auto name leaves out the column part.
        const QString firstColumn = constraint.Columns.value(0);
        QStringList quoted;
        for (const QString& name : constraint.Columns)
            quoted.append(Quote(name));
        switch (definition->Kind) {
        case TConstraintKind::PrimaryKey: {
            if (hasPrimaryKey)
                throw EDataError(QStringLiteral("Cannot add multiple PRIMARY KEY constraints to "
                                                "table '%1'.")
                                     .arg(meta.Name),
                                 8110, 16);
            hasPrimaryKey = true;
            constraint.Kind = TKeyKind::PrimaryKey;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("PK", QString()) : definition->Name;
            // A primary key on the identity column alone is not written, because its INTEGER
            // PRIMARY KEY already holds it. With an identity column elsewhere, the key is written
            // as UNIQUE, since the identity column already takes SQLite's single primary key.
            const bool onIdentity =
                identity && constraint.Columns.size() == 1 &&
                constraint.Columns[0].compare(identity->Name, Qt::CaseInsensitive) == 0;
            if (!onIdentity)
                elements.append(
                    QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                    (identity ? QStringLiteral(" UNIQUE (") : QStringLiteral(" PRIMARY KEY (")) +
                    quoted.join(QStringLiteral(", ")) + QLatin1Char(')'));
            break;
        }
        case TConstraintKind::Unique:
            constraint.Kind = TKeyKind::Unique;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("UQ", firstColumn) : definition->Name;
            elements.append(QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                            QStringLiteral(" UNIQUE (") + quoted.join(QStringLiteral(", ")) +
                            QLatin1Char(')'));
            break;
        case TConstraintKind::ForeignKey: {
            constraint.Kind = TKeyKind::ForeignKey;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("FK", firstColumn) : definition->Name;
            // A reference counts as self-referencing when no catalog table matches and the last
            // part of the name equals this table's name. The table being built then serves as the
            // referenced table.
            const bool self =
                m_impl->Catalog.FindTable(definition->RefTable) == nullptr &&
                LastName(definition->RefTable).compare(meta.Name, Qt::CaseInsensitive) == 0;
            const TTableMeta* referenced =
                self ? &meta : &m_impl->ResolveTable(definition->RefTable);
            QStringList refColumns = definition->RefColumns;
            if (refColumns.isEmpty()) {
                // For a self-reference this sees only constraints already pushed to
                // meta.Constraints, i.e. those earlier in definitions.
                const TConstraintMeta* key = referenced->PrimaryKey();
                if (!key)
                    throw EDataError(QStringLiteral("There are no primary or candidate keys in "
                                                    "the referenced table '%1' that match the "
                                                    "referencing column list in the foreign key "
                                                    "'%2'.")
                                         .arg(referenced->FullName(), constraint.Name),
                                     1776, 16);
                refColumns = key->Columns;
            }
            for (QString& name : refColumns) {
                const TColumnMeta* column = referenced->Column(name);
                if (!column)
                    throw EDataError(QStringLiteral("Foreign key '%1' references invalid column "
                                                    "'%2' in referenced table '%3'.")
                                         .arg(constraint.Name, name, referenced->Name),
                                     1770, 16);
                name = column->Name;
            }
            // The counts are compared after both lists are resolved, so a single referenced
            // primary key column against two referencing columns fails here.
            if (refColumns.size() != constraint.Columns.size())
                throw EDataError(QStringLiteral("Number of referencing columns in foreign key "
                                                "differs from number of referenced columns, "
                                                "table '%1'.")
                                     .arg(meta.Name),
                                 8139, 16);
            // A self-reference gets RefTableId 0, since this table has no id yet.
            constraint.RefTableId = self ? 0 : referenced->Id;
            constraint.RefColumns = refColumns;
            QStringList refQuoted;
            for (const QString& name : refColumns)
                refQuoted.append(Quote(name));
            QString sql = QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                          QStringLiteral(" FOREIGN KEY (") + quoted.join(QStringLiteral(", ")) +
                          QStringLiteral(") REFERENCES ") +
                          Quote(self ? meta.Storage : referenced->Storage) + QStringLiteral(" (") +
                          refQuoted.join(QStringLiteral(", ")) + QLatin1Char(')');
            // Actions are written as the parser spelled them, e.g. "CASCADE" or "SET NULL". An
            // empty action writes nothing.
            if (!definition->OnDelete.isEmpty())
                sql += QStringLiteral(" ON DELETE ") + definition->OnDelete;
            if (!definition->OnUpdate.isEmpty())
                sql += QStringLiteral(" ON UPDATE ") + definition->OnUpdate;
            elements.append(sql);
            break;
        }
        case TConstraintKind::Default: // only ALTER TABLE … ADD makes one
            throw ServerErrors::NotSupported(QStringLiteral("DEFAULT … FOR in CREATE TABLE"));
        case TConstraintKind::Check: {
            constraint.Kind = TKeyKind::Check;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("CK", firstColumn) : definition->Name;
            constraint.Text = definition->CheckText;
            // Checks name the columns without a table alias.
            TScope checkScope = scope;
            // Clearing SqlAlias leaves the table's columns unqualified in the generated condition.
            checkScope.Entries[0].SqlAlias.clear();
            const TSqlExpr condition = m_impl->Expr(*definition->Check, checkScope);
            if (!scratch.Binds.empty())
                throw EDataError(QStringLiteral("Variables are not allowed in CHECK "
                                                "constraints."),
                                 128, 15);
            elements.append(QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                            QStringLiteral(" CHECK ") + condition.Sql);
            // A check written with one column names it in its messages.
            if (constraint.Columns.isEmpty()) {
                QStringList used;
                // Each column whose name occurs anywhere in the check's text, ignoring case, is
                // gathered. For example, CHECK (Qty > 0) on columns Id and Qty gives ["Qty"].
                for (const TColumnMeta& column : meta.Columns)
                    if (definition->CheckText.contains(column.Name, Qt::CaseInsensitive))
                        used.append(column.Name);
                if (used.size() == 1)
                    constraint.Columns = used;
            }
            break;
        }
        }
        meta.Constraints.push_back(constraint);
    }

    QStringList statements;
    statements.append(QStringLiteral("CREATE TABLE ") + Quote(meta.Storage) + QStringLiteral(" (") +
                      elements.join(QStringLiteral(", ")) + QLatin1Char(')'));
    // A seed other than 1 pre-sets the counter to Seed - 1, e.g. IDENTITY(100, 1) stores 99 so the
    // first row gets 100.
    if (identity && identity->Seed != 1)
        statements.append(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (%1, %2)")
                              .arg(Literal(meta.Storage))
                              .arg(identity->Seed - 1));
    return statements;
}

// Translates a check condition against an existing table, with its columns resolved through a
// one-entry scope.
QString TTranslator::CheckCondition(const TTableMeta& table, const TExpr& condition) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    TScope scope;
    TScopeEntry entry;
    entry.Table = &table;
    entry.Alias = table.Name;
    scope.Entries.push_back(entry); // checks name the columns without a table alias
    return m_impl->Expr(condition, scope).Sql;
}

// Fills meta for a column added to an existing table and returns SQLite's ALTER TABLE … ADD COLUMN
// statement. The column's default, if any, is appended to constraints.
QString TTranslator::AddColumn(const TTableMeta& table, const TColumnDef& column, TColumnMeta& meta,
                               std::vector<TConstraintMeta>& constraints) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    if (table.Column(column.Name))
        throw EDataError(QStringLiteral("Column names in each table must be unique. Column name "
                                        "'%1' in table '%2' is specified more than once.")
                             .arg(column.Name, table.Name),
                         2705, 16);
    // Identity columns and column-level constraints are refused here. Only type, nullability,
    // collation and default are carried over.
    if (column.Identity || !column.Constraints.empty())
        throw ServerErrors::NotSupported(
            QStringLiteral("identity columns and constraints in ALTER TABLE … ADD"));
    // A NOT NULL column needs a default, so that existing rows have a value.
    if (column.NotNull && !column.Default)
        throw EDataError(QStringLiteral("ALTER TABLE only allows columns to be added that can "
                                        "contain nulls, or have a DEFAULT definition specified. "
                                        "Column '%1' cannot be added to table '%2' because it "
                                        "does not satisfy these conditions.")
                             .arg(column.Name, table.Name),
                         4901, 16);
    meta.Name = column.Name;
    meta.Type = column.Type;
    meta.Nullable = !column.NotNull;
    meta.DefaultText = column.DefaultText;
    meta.CaseSensitive = IsCaseSensitiveCollation(column.Collation);
    return QStringLiteral("ALTER TABLE ") + Quote(table.Storage) + QStringLiteral(" ADD COLUMN ") +
           m_impl->ColumnSql(table, column, meta, constraints, scratch);
}

// Rebuilds one column's SQLite definition from catalog metadata, re-parsing the stored default
// text. Nullability and collation come from the metadata, and the rebuilt default constraint is
// discarded in defaults.
QString TTranslator::ColumnDefinition(const TTableMeta& table, const TColumnMeta& column) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    TColumnDef definition;
    definition.Name = column.Name;
    definition.Type = column.Type;
    definition.Identity = column.Identity;
    std::vector<TStatementPtr> parsed;
    if (!column.DefaultText.isEmpty()) {
        // The stored text is parsed as "select <text>", e.g. "(0)" becomes "select (0)". The
        // result must be a single select with exactly one expression item.
        parsed = ParseBatch(QStringLiteral("select ") + column.DefaultText);
        auto* select = parsed.size() == 1 && parsed[0]->Kind == TStatementKind::Select
                           ? static_cast<TSelectStatement*>(parsed[0].get())
                           : nullptr;
        if (!select || select->Select->Items.size() != 1 || !select->Select->Items[0].Expr)
            throw ServerErrors::Storage(
                QStringLiteral("the default of column %1 cannot be read").arg(column.Name));
        // parsed outlives this move, but the moved expression is owned by definition from here on.
        definition.Default = std::move(select->Select->Items[0].Expr);
    }
    std::vector<TConstraintMeta> defaults;
    return m_impl->ColumnSql(table, definition, column, defaults, scratch);
}

// Returns SQL that reads column from of the table and converts it, through Assign, to the type and
// rules of column to.
QString TTranslator::ColumnConversion(const TTableMeta& table, const TColumnMeta& from,
                                      const TColumnMeta& to) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    TScope scope;
    TScopeEntry entry;
    entry.Table = &table;
    entry.Alias = table.Name;
    scope.Entries.push_back(entry);
    TExpr column;
    column.Kind = TExprKind::Column;
    column.Names = QStringList{from.Name};
    return m_impl->Assign(m_impl->Expr(column, scope), to);
}

QString TTranslator::CreateIndex(const TCreateIndexStatement& statement, const TTableMeta& table,
                                 TConstraintMeta& constraint) {
    // Fills constraint with the index's kind, name and declared-case columns, and returns the
    // CREATE INDEX statement.
    constraint.Kind = statement.Unique ? TKeyKind::UniqueIndex : TKeyKind::Index;
    constraint.Name = statement.Name;
    // Only indexes on this same table are compared, ignoring case. Keys and checks with the same
    // name do not clash.
    for (const TConstraintMeta& other : table.Constraints)
        if ((other.Kind == TKeyKind::UniqueIndex || other.Kind == TKeyKind::Index) &&
            other.Name.compare(statement.Name, Qt::CaseInsensitive) == 0)
            throw EDataError(QStringLiteral("The operation failed because an index or statistics "
                                            "with name '%1' already exists on table '%2'.")
                                 .arg(statement.Name, table.FullName()),
                             1913, 16);
    QStringList quoted;
    for (size_t i = 0; i < static_cast<size_t>(statement.Columns.size()); ++i) {
        const TColumnMeta* column = table.Column(statement.Columns[static_cast<qsizetype>(i)]);
        if (!column)
            throw EDataError(QStringLiteral("Column name '%1' does not exist in the target table "
                                            "or view.")
                                 .arg(statement.Columns[static_cast<qsizetype>(i)]),
                             1911, 16);
        constraint.Columns.append(column->Name);
        quoted.append(Quote(column->Name) +
                      (i < statement.Descending.size() && statement.Descending[i]
                           ? QStringLiteral(" DESC")
                           : QString()));
    }
    return QStringLiteral("CREATE ") + (statement.Unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + Quote(table.Storage + QLatin1Char('.') + statement.Name) +
           QStringLiteral(" ON ") + Quote(table.Storage) + QStringLiteral(" (") +
           quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace Digest::Embedded
