// CREATE VIEW, ALTER VIEW, DROP VIEW: a view is a SQLite view of the translated select, and a
// table of the catalog whose columns are the select's, so queries read it as they read a table.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

// Serves both CREATE and ALTER VIEW. It reads an optional column list and WITH options, then the
// query, whose raw source text is kept in SelectText.
TStatementPtr TParser::ParseCreateView(bool alter) {
    ExpectKeyword("view");
    auto statement = std::make_unique<TCreateViewStatement>();
    statement->Alter = alter;
    statement->Name = ParseMultiPartName();
    if (IsOperator("("))
        statement->Columns = ParseColumnList(nullptr);
    if (AcceptKeyword("with")) {
        do {
            // SCHEMABINDING, VIEW_METADATA, ENCRYPTION: nothing here depends on them.
            ExpectName();
        } while (AcceptOperator(","));
    }
    ExpectKeyword("as");
    // The offset is taken after AS, so SelectText spans from the query's first token to the end of
    // its last one.
    const int start = SourceOffset();
    statement->Select = ParseQuery();
    statement->SelectText = m_text.mid(start, PreviousEnd() - start);
    // WITH CHECK OPTION is only seen after the query, and there it is refused.
    if (IsKeyword("with") && IsKeyword("check", 1))
        throw ServerErrors::NotSupported(QStringLiteral("WITH CHECK OPTION"), Peek().Line);
    return statement;
}

TStatementPtr TParser::ParseDropView() {
    ExpectKeyword("view");
    auto statement = std::make_unique<TDropViewStatement>();
    // IF EXISTS counts only as the two-word pair, and both tokens are consumed before the
    // comma-separated names.
    if (IsKeyword("if") && IsKeyword("exists", 1)) {
        Next();
        Next();
        statement->IfExists = true;
    }
    do {
        statement->Views.push_back(ParseMultiPartName());
    } while (AcceptOperator(","));
    return statement;
}

void TInterpreter::RunCreateView(const TCreateViewStatement& statement, TFrame& frame) {
    // Must open its batch; otherwise error 111, severity 15.
    if (!frame.Batch || frame.Batch->Statements.empty() ||
        frame.Batch->Statements.front().get() != &statement)
        throw EDataError(QStringLiteral("'CREATE VIEW' must be the first statement in a query "
                                        "batch."),
                         111, 15);
    SchemaChange([&] {
        TCatalog& catalog = m_session.Catalog();
        const QStringList& parts = statement.Name;
        TTableMeta meta;
        meta.View = true;
        meta.Name = parts.last();
        // The owner is the second-to-last name part when it is present and non-empty, else dbo:
        // "sales.v" gives sales, "db..v" gives dbo. Any spelling of dbo is stored as "dbo".
        meta.Owner = parts.size() >= 2 && !parts[parts.size() - 2].isEmpty()
                         ? parts[parts.size() - 2]
                         : QStringLiteral("dbo");
        if (meta.Owner.compare(QLatin1StringView("dbo"), Qt::CaseInsensitive) == 0)
            meta.Owner = QStringLiteral("dbo");
        meta.Storage = TCatalog::StorageName(meta.Owner, meta.Name);
        // ALTER needs an existing view. It drops the SQLite view and the catalog entry, then
        // rebuilds both from the new select below. CREATE fails if a table or view has this name,
        // or any other object has owner.name.
        if (const TTableMeta* existing = catalog.FindTable({meta.Owner, meta.Name});
            statement.Alter) {
            if (!existing || !existing->View)
                throw ServerErrors::InvalidObject(JoinName(parts));
            ExecSqlite(m_session.Db(),
                       QStringLiteral("DROP VIEW ") + TTranslator::Quote(existing->Storage));
            catalog.DropTable(existing->Id);
            catalog.Reload();
        } else if (existing || catalog.ObjectId(meta.Owner + QLatin1Char('.') + meta.Name)) {
            throw ServerErrors::ObjectExists(meta.Name);
        }
        // The lookup passed here answers every name with no type.
        TTranslator translator(
            catalog, [](const QString&) { return std::optional<TSqlType>(); },
            m_session.DatabaseName());
        const TTranslation view = translator.View(*statement.Select);
        // An empty column list takes the select's names. A non-empty list must match the select's
        // column count, or error 8159 is raised.
        if (!statement.Columns.isEmpty() &&
            statement.Columns.size() != static_cast<qsizetype>(view.Columns.size()))
            throw EDataError(QStringLiteral("Create View or Function failed because the number of "
                                            "column names specified is different from the number "
                                            "of columns in the select."),
                             8159, 16);
        QStringList names;
        for (size_t i = 0; i < view.Columns.size(); ++i) {
            TColumnMeta column;
            column.Name = statement.Columns.isEmpty() ? view.Columns[i].Name
                                                      : statement.Columns[qsizetype(i)];
            // Names are compared without case against the columns already added, so (a, A) fails
            // with 4506.
            for (const TColumnMeta& other : meta.Columns)
                if (other.Name.compare(column.Name, Qt::CaseInsensitive) == 0)
                    throw EDataError(QStringLiteral("Column names in each view or function must "
                                                    "be unique. Column name '%1' in view or "
                                                    "function '%2' is specified more than once.")
                                         .arg(column.Name, meta.Name),
                                     4506, 16);
            column.Type = view.Columns[i].Type;
            column.Nullable = view.Columns[i].Nullable;
            names.append(TTranslator::Quote(column.Name));
            meta.Columns.push_back(column);
        }
        // The SQLite view gets the explicit column names, and then the catalog records the view as
        // a table with View set.
        ExecSqlite(m_session.Db(), QStringLiteral("CREATE VIEW %1 (%2) AS %3")
                                       .arg(TTranslator::Quote(meta.Storage),
                                            names.join(QStringLiteral(", ")), view.Sql));
        catalog.AddTable(meta);
    });
}

void TInterpreter::RunDropView(const TDropViewStatement& statement) {
    SchemaChange([&] {
        for (const QStringList& name : statement.Views) {
            const TTableMeta* view = m_session.Catalog().FindTable(name);
            // A name that resolves to a table rather than a view counts as missing.
            if (!view || !view->View) {
                if (statement.IfExists)
                    continue;
                throw EDataError(QStringLiteral("Cannot drop the view '%1', because it does not "
                                                "exist or you do not have permission.")
                                     .arg(JoinName(name)),
                                 3701, 11);
            }
            ExecSqlite(m_session.Db(),
                       QStringLiteral("DROP VIEW ") + TTranslator::Quote(view->Storage));
            m_session.Catalog().DropTable(view->Id);
            m_session.Catalog().Reload();
        }
    });
}

} // namespace Digest::Embedded
