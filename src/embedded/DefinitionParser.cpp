/*
 * Parses the definition statements of a SQL Server dialect into statement objects: CREATE and DROP
 * of tables, indexes and procedures, ALTER TABLE, column definitions, constraints and type names.
 * ParseCreate, ParseAlterTable and ParseDrop look at keywords and hand off to the specific
 * parsers, which share ParseColumnDef, ParseConstraintBody, ParseColumnList, ParseType and the
 * skipping helpers. ParseType leaves side state in m_aliasNotNull, and callers read it right after
 * the type to seed a column's NOT NULL flag, so an explicit NULL or NOT NULL must be parsed after
 * the type. Default and check expressions keep their source text, sliced from m_text between
 * SourceOffset before parsing and PreviousEnd after it.
 */
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

TStatementPtr TParser::ParseCreate() {
    // "database" is checked one token ahead, before CREATE is consumed, so ParseDatabase receives
    // the statement with its first word still unread.
    if (IsKeyword("database", 1))
        return ParseDatabase();
    ExpectKeyword("create");
    if (IsKeyword("table"))
        return ParseCreateTable();
    if (IsKeyword("proc") || IsKeyword("procedure"))
        return ParseCreateProcedure();
    if (IsKeyword("view"))
        return ParseCreateView(false);
    if (IsKeyword("type"))
        return ParseCreateType();
    if (IsKeyword("trigger"))
        return ParseCreateTrigger();
    // UNIQUE and CLUSTERED or NONCLUSTERED only lead on to INDEX here, and the clustering word is
    // dropped without being recorded.
    bool unique = false;
    if (AcceptKeyword("unique"))
        unique = true;
    if (IsKeyword("clustered") || IsKeyword("nonclustered"))
        Next();
    if (IsKeyword("index"))
        return ParseCreateIndex(unique);
    // Any other word after CREATE, or after UNIQUE or CLUSTERED, is reported as an unsupported
    // statement kind, e.g. CREATE SCHEMA gives "CREATE SCHEMA". A non-word token is a plain syntax
    // failure.
    if (Peek().Kind == TTokenKind::Identifier)
        throw ServerErrors::NotSupported(QStringLiteral("CREATE %1").arg(Peek().Text.toUpper()),
                                         Peek().Line);
    Fail();
}

// Builds the table from a comma-separated list in which each element is a table constraint, when
// it starts with a constraint keyword, or otherwise a column definition.
TStatementPtr TParser::ParseCreateTable() {
    ExpectKeyword("table");
    auto statement = std::make_unique<TCreateTableStatement>();
    statement->Table = ParseMultiPartName();
    ExpectOperator("(");
    do {
        if (IsOperator(")"))
            break; // a trailing comma, as SQL Server allows
        // A column named like one of these keywords would be taken for a constraint, because the
        // choice rests only on the first word.
        if (IsKeyword("constraint") || IsKeyword("primary") || IsKeyword("unique") ||
            IsKeyword("foreign") || IsKeyword("check"))
            statement->Constraints.push_back(ParseTableConstraint());
        else
            statement->Columns.push_back(ParseColumnDef());
    } while (AcceptOperator(","));
    ExpectOperator(")");
    // Options after the closing parenthesis, such as ON [PRIMARY], are consumed and discarded.
    SkipStorageClauses();
    return statement;
}

// Tries the forms in a fixed order: an optional WITH CHECK or NOCHECK, then a CHECK or NOCHECK
// CONSTRAINT switch, ADD of constraints, DROP, ALTER COLUMN, and finally ADD of columns. Each form
// returns as soon as it is parsed.
TStatementPtr TParser::ParseAlterTable() {
    ExpectKeyword("alter");
    ExpectKeyword("table");
    auto statement = std::make_unique<TAlterTableStatement>();
    statement->Table = ParseMultiPartName();
    // Captured before anything else is consumed, so the final unsupported-action error reports the
    // line where the action began.
    const int line = Peek().Line;
    bool withGiven = false;
    // WITH is only taken when CHECK or NOCHECK follows, so other uses of WITH are left alone.
    if (IsKeyword("with") && (IsKeyword("check", 1) || IsKeyword("nocheck", 1))) {
        Next();
        statement->WithCheck = Next().IsKeyword("check");
        withGiven = true;
    }
    if (IsKeyword("check") || IsKeyword("nocheck")) {
        statement->Switch = Next().IsKeyword("check") ? TAlterTableStatement::TSwitch::Check
                                                      : TAlterTableStatement::TSwitch::NoCheck;
        // CHECK CONSTRAINT alone trusts the rows as they are.
        if (!withGiven)
            statement->WithCheck = false;
        ExpectKeyword("constraint");
        // CONSTRAINT ALL leaves SwitchNames empty, so an empty list stands for every constraint.
        if (!AcceptKeyword("all")) {
            do {
                statement->SwitchNames.append(ExpectName());
            } while (AcceptOperator(","));
        }
        return statement;
    }
    // ADD counts as adding constraints only when the next word opens a constraint. Otherwise it
    // falls through to the column form at the end.
    if (IsKeyword("add") &&
        (IsKeyword("constraint", 1) || IsKeyword("primary", 1) || IsKeyword("unique", 1) ||
         IsKeyword("foreign", 1) || IsKeyword("check", 1) || IsKeyword("default", 1))) {
        Next();
        do {
            // The true argument allows the DEFAULT … FOR form, which only ALTER TABLE accepts.
            statement->AddConstraints.push_back(ParseTableConstraint(true));
        } while (AcceptOperator(","));
        return statement;
    }
    // WITH CHECK or NOCHECK is valid only before a constraint switch or ADD of constraints, so it
    // is a syntax error with any other action.
    if (withGiven)
        Fail();
    if (AcceptKeyword("drop")) {
        // DROP [CONSTRAINT] a, COLUMN b, c: a name without a word is of the kind before it.
        bool columns = false;
        // columns starts false, so a bare first name after DROP is a constraint.
        do {
            if (AcceptKeyword("column"))
                columns = true;
            else if (AcceptKeyword("constraint"))
                columns = false;
            bool ifExists = false;
            // IF EXISTS can come before each constraint name and is recorded per name. Before a
            // column it is rejected.
            if (IsKeyword("if") && IsKeyword("exists", 1)) {
                if (columns)
                    throw ServerErrors::NotSupported(QStringLiteral("DROP COLUMN IF EXISTS"),
                                                     Peek().Line);
                Next();
                Next();
                ifExists = true;
            }
            const QString name = ExpectName();
            if (columns)
                statement->DropColumns.append(name);
            else
                statement->DropConstraints.push_back({name, ifExists});
        } while (AcceptOperator(","));
        return statement;
    }
    if (IsKeyword("alter") && IsKeyword("column", 1)) {
        Next();
        Next();
        auto column = std::make_unique<TColumnDef>();
        column->Name = ExpectName();
        // ADD or DROP here would change a column property, e.g. ROWGUIDCOL, rather than its type.
        // These forms are rejected.
        if (IsKeyword("add") || IsKeyword("drop"))
            throw ServerErrors::NotSupported(
                QStringLiteral("ALTER COLUMN … %1").arg(Peek().Text.toUpper()), Peek().Line);
        column->Type = ParseType();
        // Must come after ParseType, which resets m_aliasNotNull and sets it only for an alias
        // type declared NOT NULL.
        column->NotNull = m_aliasNotNull;
        if (AcceptKeyword("collate"))
            column->Collation = ExpectName();
        // Only COLLATE and NULL or NOT NULL may follow the new type. Anything after them is left
        // for the caller.
        if (AcceptKeyword("null")) {
            column->NotNull = false;
        } else if (IsKeyword("not") && IsKeyword("null", 1)) {
            Next();
            Next();
            column->NotNull = true;
        }
        statement->AlterColumn = std::move(column);
        return statement;
    }
    // The message uses the line captured after the table name but the text of the current token.
    if (!AcceptKeyword("add"))
        throw ServerErrors::NotSupported(
            QStringLiteral("ALTER TABLE … %1").arg(Peek().Text.toUpper()), line);
    do {
        statement->AddColumns.push_back(ParseColumnDef());
    } while (AcceptOperator(","));
    return statement;
}

// After the name and type, loops over column options in any order until a token matches none of
// them, then returns the column.
TColumnDef TParser::ParseColumnDef() {
    TColumnDef column;
    column.Name = ExpectName();
    // AS right after the column name marks a computed column.
    if (IsKeyword("as"))
        throw ServerErrors::NotSupported(QStringLiteral("computed columns"), Peek().Line);
    column.Type = ParseType();
    // A type alias declared NOT NULL makes the column NOT NULL unless NULL is written later.
    column.NotNull = m_aliasNotNull;
    for (;;) {
        QString constraintName;
        // A CONSTRAINT name is held only for the option that comes next in the same loop pass.
        if (AcceptKeyword("constraint"))
            constraintName = ExpectName();
        if (AcceptKeyword("collate")) {
            column.Collation = ExpectName();
        } else if (AcceptKeyword("null")) {
            column.NotNull = false;
        } else if (IsKeyword("not") && IsKeyword("null", 1)) {
            Next();
            Next();
            column.NotNull = true;
        } else if (AcceptKeyword("identity")) {
            column.Identity = true;
            // IDENTITY without parentheses leaves Seed and Step as TColumnDef initialises them.
            if (AcceptOperator("(")) {
                column.Seed = ParseSignedInteger();
                ExpectOperator(",");
                column.Step = ParseSignedInteger();
                ExpectOperator(")");
            }
            SkipNotForReplication();
        } else if (AcceptKeyword("default")) {
            column.DefaultName = constraintName;
            const int start = SourceOffset();
            column.Default = ParseAdditive();
            // The default's own source text is kept for the catalog, e.g. "DEFAULT (0)" keeps
            // "(0)".
            column.DefaultText = m_text.mid(start, PreviousEnd() - start);
        } else if (IsKeyword("rowguidcol")) {
            Next();
        } else if (IsKeyword("primary") || IsKeyword("unique") || IsKeyword("references") ||
                   IsKeyword("foreign") || IsKeyword("check")) {
            TConstraintDef constraint = ParseConstraintBody(constraintName, true);
            // A column-level key or check without its own column list applies to this column, e.g.
            // "id int PRIMARY KEY" gets Columns ["id"].
            if (constraint.Columns.isEmpty())
                constraint.Columns.append(column.Name);
            column.Constraints.push_back(std::move(constraint));
        } else if (!constraintName.isEmpty()) {
            // CONSTRAINT name followed by no option it can name is a syntax error.
            Fail();
        } else {
            return column;
        }
    }
}

// Accepts one optional sign before a number token, e.g. "-5" gives -5. A number that toLongLong
// cannot convert, such as one beyond the qint64 range or with a fraction, fails.
qint64 TParser::ParseSignedInteger() {
    bool negative = false;
    if (AcceptOperator("-"))
        negative = true;
    else
        AcceptOperator("+");
    if (Peek().Kind != TTokenKind::Number)
        Fail();
    bool ok = false;
    const qint64 value = Next().Text.toLongLong(&ok);
    if (!ok)
        Fail();
    return negative ? -value : value;
}

void TParser::SkipNotForReplication() {
    // Only NOT followed by FOR starts this clause, so NOT NULL is left for the caller. The clause
    // is parsed and discarded.
    if (IsKeyword("not") && IsKeyword("for", 1)) {
        Next();
        Next();
        ExpectKeyword("replication");
    }
}

// alter enables the DEFAULT … FOR form. In CREATE TABLE a DEFAULT after a CONSTRAINT name reaches
// ParseConstraintBody and fails there.
TConstraintDef TParser::ParseTableConstraint(bool alter) {
    QString name;
    if (AcceptKeyword("constraint"))
        name = ExpectName();
    if (alter && AcceptKeyword("default")) {
        // ALTER TABLE … ADD [CONSTRAINT name] DEFAULT value FOR column [WITH VALUES]
        TConstraintDef constraint;
        constraint.Kind = TConstraintKind::Default;
        constraint.Name = name;
        const int start = SourceOffset();
        constraint.Default = ParseAdditive();
        constraint.DefaultText = m_text.mid(start, PreviousEnd() - start);
        ExpectKeyword("for");
        constraint.Columns.append(ExpectName());
        // WITH VALUES is consumed but not recorded.
        if (IsKeyword("with") && IsKeyword("values", 1)) {
            Next();
            Next();
        }
        return constraint;
    }
    return ParseConstraintBody(name, false);
}

// onColumn makes the column list optional, as with a column-level constraint. At table level the
// list is required.
TConstraintDef TParser::ParseConstraintBody(const QString& name, bool onColumn) {
    TConstraintDef constraint;
    constraint.Name = name;
    if (AcceptKeyword("primary")) {
        ExpectKeyword("key");
        constraint.Kind = TConstraintKind::PrimaryKey;
        ParseIndexedConstraintRest(constraint, onColumn);
    } else if (AcceptKeyword("unique")) {
        constraint.Kind = TConstraintKind::Unique;
        ParseIndexedConstraintRest(constraint, onColumn);
    } else if (IsKeyword("foreign") || IsKeyword("references")) {
        constraint.Kind = TConstraintKind::ForeignKey;
        // A column-level foreign key may be only REFERENCES …, with no FOREIGN KEY words, and so
        // no column list.
        if (AcceptKeyword("foreign")) {
            ExpectKeyword("key");
            if (IsOperator("(") || !onColumn)
                constraint.Columns = ParseColumnList(nullptr);
        }
        ExpectKeyword("references");
        constraint.RefTable = ParseMultiPartName();
        if (IsOperator("("))
            constraint.RefColumns = ParseColumnList(nullptr);
        // ON DELETE and ON UPDATE may come in either order. A repeated clause overwrites the
        // earlier one.
        while (IsKeyword("on") && (IsKeyword("delete", 1) || IsKeyword("update", 1))) {
            Next();
            const bool onDelete = Next().IsKeyword("delete");
            QString action;
            if (AcceptKeyword("cascade"))
                action = QStringLiteral("CASCADE");
            else if (IsKeyword("no") && IsKeyword("action", 1)) {
                Next();
                Next();
            } else if (AcceptKeyword("set")) {
                if (AcceptKeyword("null"))
                    action = QStringLiteral("SET NULL");
                else {
                    ExpectKeyword("default");
                    action = QStringLiteral("SET DEFAULT");
                }
            } else {
                Fail();
            }
            (onDelete ? constraint.OnDelete : constraint.OnUpdate) = action;
        }
        SkipNotForReplication();
    } else if (AcceptKeyword("check")) {
        constraint.Kind = TConstraintKind::Check;
        // NOT FOR REPLICATION comes before the parenthesised condition.
        SkipNotForReplication();
        ExpectOperator("(");
        // The kept text excludes the surrounding parentheses, e.g. "CHECK (x > 0)" keeps "x > 0".
        const int start = SourceOffset();
        constraint.Check = ParseExpression();
        constraint.CheckText = m_text.mid(start, PreviousEnd() - start);
        ExpectOperator(")");
    } else {
        Fail();
    }
    return constraint;
}

void TParser::ParseIndexedConstraintRest(TConstraintDef& constraint, bool onColumn) {
    // The clustering word is consumed and not recorded.
    if (IsKeyword("clustered") || IsKeyword("nonclustered"))
        Next();
    if (IsOperator("(") || !onColumn)
        constraint.Columns = ParseColumnList(nullptr);
    SkipStorageClauses();
}

/// (a [asc|desc], b …)
QStringList TParser::ParseColumnList(std::vector<bool>* descending) {
    // When descending is given, it gets one entry per column in order, e.g. "(a desc, b)" appends
    // [true, false]. Callers passing nullptr drop the direction.
    QStringList columns;
    ExpectOperator("(");
    do {
        columns.append(ExpectName());
        bool desc = false;
        if (AcceptKeyword("desc"))
            desc = true;
        else
            AcceptKeyword("asc");
        if (descending)
            descending->push_back(desc);
    } while (AcceptOperator(","));
    ExpectOperator(")");
    return columns;
}

/// WITH (…), ON [PRIMARY], TEXTIMAGE_ON [PRIMARY]: storage choices that mean nothing here.
void TParser::SkipStorageClauses() {
    // Skips the clauses in any order and any number of times, and returns at the first token that
    // starts none of them.
    for (;;) {
        if (IsKeyword("with") && IsOperator("(", 1)) {
            Next();
            SkipParenthesised();
        } else if (IsKeyword("on") && !IsKeyword("delete", 1) && !IsKeyword("update", 1)) {
            Next();
            if (Peek().Kind == TTokenKind::String || Peek().Kind == TTokenKind::Identifier)
                Next();
            else
                Fail();
            if (IsOperator("("))
                SkipParenthesised();
        } else if (IsKeyword("textimage_on") || IsKeyword("filestream_on")) {
            // These take exactly one following token, the storage name.
            Next();
            Next();
        } else {
            return;
        }
    }
}

void TParser::SkipParenthesised() {
    ExpectOperator("(");
    // Counts nesting so that inner pairs are skipped too, e.g. "(a (b) c)" goes from depth 1 to 2,
    // back to 1, then 0. Reaching the end before the depth returns to 0 fails.
    int depth = 1;
    while (depth > 0) {
        if (AtEnd())
            Fail();
        const TToken& token = Next();
        if (token.IsOperator("("))
            ++depth;
        else if (token.IsOperator(")"))
            --depth;
    }
}

TStatementPtr TParser::ParseCreateIndex(bool unique) {
    ExpectKeyword("index");
    auto statement = std::make_unique<TCreateIndexStatement>();
    // Whether the index is unique is read by ParseCreate, before INDEX.
    statement->Unique = unique;
    statement->Name = ExpectName();
    ExpectKeyword("on");
    statement->Table = ParseMultiPartName();
    // Descending is filled in parallel with Columns.
    statement->Columns = ParseColumnList(&statement->Descending);
    // Included columns and filtered indexes are rejected. Storage clauses after the list are
    // skipped.
    if (IsKeyword("include") || IsKeyword("where"))
        throw ServerErrors::NotSupported(
            QStringLiteral("%1 in CREATE INDEX").arg(Peek().Text.toUpper()), Peek().Line);
    SkipStorageClauses();
    return statement;
}

TStatementPtr TParser::ParseCreateProcedure() {
    Next(); // proc / procedure
    auto statement = std::make_unique<TCreateProcedureStatement>();
    statement->Name = ParseMultiPartName();
    // The parameter list may or may not be wrapped in parentheses. Without a variable token the
    // list is empty.
    const bool parenthesised = AcceptOperator("(");
    if (Peek().Kind == TTokenKind::Variable) {
        do {
            TProcedureParameter parameter;
            if (Peek().Kind != TTokenKind::Variable)
                Fail();
            parameter.Name = Next().Text;
            AcceptKeyword("as");
            parameter.Type = ParseType();
            // A default is parsed with ParseUnary, so a signed literal such as "= -1" fits, but
            // not a longer expression.
            if (AcceptOperator("="))
                parameter.Default = ParseUnary();
            if (AcceptKeyword("output") || AcceptKeyword("out"))
                parameter.Output = true;
            statement->Parameters.push_back(std::move(parameter));
        } while (AcceptOperator(","));
    }
    if (parenthesised)
        ExpectOperator(")");
    // Each procedure option is a single token, skipped without being recorded, e.g. WITH
    // RECOMPILE.
    if (AcceptKeyword("with")) {
        do {
            Next();
        } while (AcceptOperator(","));
    }
    ExpectKeyword("as");
    statement->Body = ParseAll(); // the body runs to the end of the batch
    return statement;
}

TStatementPtr TParser::ParseDrop() {
    // The same one-token lookahead as in ParseCreate, so DROP DATABASE goes to ParseDatabase with
    // DROP unread.
    if (IsKeyword("database", 1))
        return ParseDatabase();
    ExpectKeyword("drop");
    if (AcceptKeyword("table")) {
        auto statement = std::make_unique<TDropTableStatement>();
        // A single IF EXISTS applies to the whole list of tables.
        if (IsKeyword("if") && IsKeyword("exists", 1)) {
            Next();
            Next();
            statement->IfExists = true;
        }
        do {
            statement->Tables.push_back(ParseMultiPartName());
        } while (AcceptOperator(","));
        return statement;
    }
    if (IsKeyword("view"))
        return ParseDropView();
    if (IsKeyword("trigger"))
        return ParseDropTrigger();
    // Procedures are dropped by a name list, with no IF EXISTS form.
    if (AcceptKeyword("proc") || AcceptKeyword("procedure")) {
        auto statement = std::make_unique<TDropProcedureStatement>();
        do {
            statement->Procedures.push_back(ParseMultiPartName());
        } while (AcceptOperator(","));
        return statement;
    }
    throw ServerErrors::NotSupported(QStringLiteral("DROP %1").arg(Peek().Text.toUpper()),
                                     Peek().Line);
}

/// A type name with its arguments; character types written without a length get
/// DefaultLength (1 in definitions, 30 in CAST and CONVERT).
TSqlType TParser::ParseType(int defaultLength) {
    QStringList name = ParseMultiPartName();
    // -1 means that the argument was not written.
    int arg1 = -1;
    int arg2 = -1;
    bool isMax = false;
    if (AcceptOperator("(")) {
        if (AcceptKeyword("max")) {
            isMax = true;
        } else {
            // Both arguments go through ParseSignedInteger and are narrowed to int.
            arg1 = static_cast<int>(ParseSignedInteger());
            if (AcceptOperator(","))
                arg2 = static_cast<int>(ParseSignedInteger());
        }
        ExpectOperator(")");
    }
    QString typeName = name.last();
    // Reset on every call so that a previous alias's NOT NULL does not carry over to this type.
    m_aliasNotNull = false;
    // Aliases are looked up only when no arguments were written, by the lowercased last part of
    // the name. A hit returns the alias's type unchanged.
    if (m_aliases && arg1 < 0 && !isMax)
        if (const auto alias = m_aliases->constFind(typeName.toLower());
            alias != m_aliases->constEnd()) {
            m_aliasNotNull = alias->NotNull;
            return alias->Type;
        }
    // Two-word spellings are mapped: DOUBLE PRECISION becomes float, and CHAR or CHARACTER VARYING
    // becomes varchar.
    if (typeName.compare(QLatin1StringView("double"), Qt::CaseInsensitive) == 0 &&
        IsKeyword("precision")) {
        Next();
        typeName = QStringLiteral("float");
    }
    if ((typeName.compare(QLatin1StringView("char"), Qt::CaseInsensitive) == 0 ||
         typeName.compare(QLatin1StringView("character"), Qt::CaseInsensitive) == 0) &&
        IsKeyword("varying")) {
        Next();
        typeName = QStringLiteral("varchar");
    }
    // Counts the types reaching FromName, alias hits excluded, and gives the "#n" in the error
    // below.
    ++m_typeOrdinal;
    TSqlType type;
    try {
        type = TSqlType::FromName(typeName, arg1, arg2, isMax);
    } catch (const EDataError& error) {
        // Only error 2715 from FromName is thrown again with the ordinal and the current line.
        // Every other error passes through unchanged.
        if (error.Number() != 2715)
            throw;
        throw EDataError(QStringLiteral("Column, parameter, or variable #%1: Cannot find data "
                                        "type %2.")
                             .arg(m_typeOrdinal)
                             .arg(typeName),
                         2715, 16, 1, Peek().Line);
    }
    // The default length applies only when no length was written and the type reports length 1,
    // e.g. plain "varchar" in CAST gets 30 while "varchar(1)" keeps 1.
    if (arg1 < 0 && !isMax && (type.IsText() || type.IsBinary()) && type.Length == 1)
        type.Length = defaultLength;
    return type;
}

} // namespace Digest::Embedded
