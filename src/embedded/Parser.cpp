/*
 * A recursive-descent parser turns a T-SQL batch into statement trees. ParseBatch tokenizes the
 * whole text and then calls ParseAll. ParseStatement wraps each statement, records its position
 * and hands a statement that failed to parse to RecoverStatement. ParseStatementBody chooses a
 * per-statement parser from the leading keyword, and each parser consumes tokens through Peek,
 * Next and the Accept and Expect helpers. Forms that cannot be run throw NotSupported with their
 * line. Table hints, OPTION clauses, transaction names and SET TRANSACTION are read and then
 * dropped.
 */
#include "embedded/ParserImpl.h"

#include <QSet>

namespace Digest::Embedded {

namespace {

// The set is built once, on the first call. Lookup is exact and case-sensitive, so a word must be
// lower-case to be found.
const QSet<QString>& ReservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("add"),         QStringLiteral("all"),        QStringLiteral("alter"),
        QStringLiteral("and"),         QStringLiteral("any"),        QStringLiteral("as"),
        QStringLiteral("asc"),         QStringLiteral("begin"),      QStringLiteral("between"),
        QStringLiteral("break"),       QStringLiteral("by"),         QStringLiteral("case"),
        QStringLiteral("check"),       QStringLiteral("collate"),    QStringLiteral("commit"),
        QStringLiteral("continue"),    QStringLiteral("constraint"), QStringLiteral("create"),
        QStringLiteral("cross"),       QStringLiteral("declare"),    QStringLiteral("default"),
        QStringLiteral("delete"),      QStringLiteral("desc"),       QStringLiteral("distinct"),
        QStringLiteral("drop"),        QStringLiteral("else"),       QStringLiteral("end"),
        QStringLiteral("escape"),      QStringLiteral("exec"),       QStringLiteral("execute"),
        QStringLiteral("exists"),      QStringLiteral("foreign"),    QStringLiteral("from"),
        QStringLiteral("full"),        QStringLiteral("go"),         QStringLiteral("group"),
        QStringLiteral("having"),      QStringLiteral("identity"),   QStringLiteral("if"),
        QStringLiteral("in"),          QStringLiteral("index"),      QStringLiteral("inner"),
        QStringLiteral("insert"),      QStringLiteral("intersect"),  QStringLiteral("into"),
        QStringLiteral("is"),          QStringLiteral("join"),       QStringLiteral("key"),
        QStringLiteral("left"),        QStringLiteral("like"),       QStringLiteral("not"),
        QStringLiteral("null"),        QStringLiteral("on"),         QStringLiteral("option"),
        QStringLiteral("or"),          QStringLiteral("order"),      QStringLiteral("outer"),
        QStringLiteral("primary"),     QStringLiteral("print"),      QStringLiteral("proc"),
        QStringLiteral("procedure"),   QStringLiteral("references"), QStringLiteral("return"),
        QStringLiteral("right"),       QStringLiteral("rollback"),   QStringLiteral("select"),
        QStringLiteral("set"),         QStringLiteral("some"),       QStringLiteral("table"),
        QStringLiteral("then"),        QStringLiteral("top"),        QStringLiteral("tran"),
        QStringLiteral("transaction"), QStringLiteral("union"),      QStringLiteral("unique"),
        QStringLiteral("update"),      QStringLiteral("values"),     QStringLiteral("when"),
        QStringLiteral("where"),       QStringLiteral("while"),      QStringLiteral("with"),
        QStringLiteral("except"),      QStringLiteral("truncate"),   QStringLiteral("open"),
        QStringLiteral("close"),       QStringLiteral("fetch"),      QStringLiteral("deallocate"),
        QStringLiteral("grant"),       QStringLiteral("deny"),       QStringLiteral("revoke"),
        QStringLiteral("dbcc"),        QStringLiteral("waitfor"),    QStringLiteral("save"),
        QStringLiteral("backup"),      QStringLiteral("restore"),    QStringLiteral("bulk"),
        QStringLiteral("reconfigure"),
    };
    return words;
}

} // namespace

TStatementPtr TParser::ParseStatement() {
    TNesting nesting(*this);
    const TToken& first = Peek();
    // The position of the first token is copied before parsing, because the body moves m_pos on.
    const int line = first.Line;
    const int offset = first.Offset;
    const size_t start = m_pos;
    // m_typeOrdinal starts again from zero for each statement parsed at depth 1.
    if (m_depth == 1)
        m_typeOrdinal = 0;
    TStatementPtr statement;
    try {
        statement = ParseStatementBody();
        m_skipped.reset();
    } catch (const EDataError& error) {
        // A parse error does not leave this method. RecoverStatement builds the statement that is
        // returned instead, from the start position and the error.
        statement = RecoverStatement(start, error);
    }
    statement->Line = line;
    statement->Offset = offset;
    // The statement ends where the last consumed token ends, which covers any nested statements it
    // contains.
    statement->EndOffset = PreviousEnd();
    return statement;
}

TStatementPtr TParser::ParseStatementBody() {
    // Unsupported forms are checked before any other form, so they take precedence over every
    // branch below.
    if (TStatementPtr unsupported = ParseUnsupportedStatement())
        return unsupported;
    const TToken& first = Peek();
    // A leading "(" starts a parenthesised query.
    if (first.IsKeyword("select") || first.IsOperator("("))
        return ParseSelectStatement();
    if (first.IsKeyword("insert"))
        return ParseInsert();
    // "UPDATE STATISTICS" must be tested before a plain UPDATE.
    if (first.IsKeyword("update") && IsKeyword("statistics", 1))
        return ParseUpdateStatistics();
    if (first.IsKeyword("update"))
        return ParseUpdate();
    if (first.IsKeyword("delete"))
        return ParseDelete();
    if (first.IsKeyword("create"))
        return ParseCreate();
    if (first.IsKeyword("drop"))
        return ParseDrop();
    if (first.IsKeyword("set"))
        return ParseSet();
    if (first.IsKeyword("declare"))
        return ParseDeclare();
    if (first.IsKeyword("if"))
        return ParseIf();
    if (first.IsKeyword("while"))
        return ParseWhile();
    if (first.IsKeyword("begin"))
        return ParseBegin();
    if (first.IsKeyword("commit") || first.IsKeyword("rollback"))
        return ParseTransactionEnd();
    if (first.IsKeyword("return"))
        return ParseReturn();
    if (first.IsKeyword("exec") || first.IsKeyword("execute"))
        return ParseExec();
    if (first.IsKeyword("break") || first.IsKeyword("continue")) {
        const bool ends = first.IsKeyword("break");
        Next();
        return std::make_unique<TStatement>(ends ? TStatementKind::Break
                                                 : TStatementKind::Continue);
    }
    // Only an unquoted THROW starts the statement, so a quoted [throw] is still a name.
    if (first.IsKeyword("throw") && !first.Quoted)
        return ParseThrow();
    if (first.IsKeyword("print")) {
        Next();
        auto statement = std::make_unique<TPrintStatement>();
        statement->Value = ParseExpression();
        return statement;
    }
    // The words below are recognised only as unquoted identifier tokens.
    if (first.Kind == TTokenKind::Identifier && !first.Quoted) {
        if (first.IsKeyword("alter") && IsKeyword("table", 1))
            return ParseAlterTable();
        if (first.IsKeyword("alter") && IsKeyword("view", 1)) {
            Next();
            return ParseCreateView(true);
        }
        if (first.IsKeyword("raiserror"))
            return ParseRaiseError();
        if (first.IsKeyword("use") || (first.IsKeyword("alter") && IsKeyword("database", 1)))
            return ParseDatabase();
        if (first.IsKeyword("checkpoint")) {
            Next();
            return std::make_unique<TStatement>(TStatementKind::Accepted);
        }
        // WITH that is not followed by "(" starts a common table expression. "WITH (" at this
        // point falls through to the NotSupported below.
        if (first.IsKeyword("with") && !IsOperator("(", 1))
            return ParseWith();
        if (first.IsKeyword("alter") || first.IsKeyword("truncate") || first.IsKeyword("merge") ||
            first.IsKeyword("with") || first.IsKeyword("grant") || first.IsKeyword("use"))
            throw ServerErrors::NotSupported(
                QStringLiteral("the statement '%1'").arg(first.Text.toUpper()), first.Line);
    }
    // A bare procedure name at the start of a batch is a call, as in SQL Server.
    if (m_pos == 0 && IsName())
        return ParseExecCall();
    // No form matched, so the whole statement is reported as a syntax error.
    Fail();
}

TStatementPtr TParser::ParseSelectStatement() {
    auto statement = std::make_unique<TSelectStatement>();
    statement->Select = ParseQuery();
    return statement;
}

TStatementPtr TParser::ParseInsert() {
    ExpectKeyword("insert");
    AcceptKeyword("into");
    auto statement = std::make_unique<TInsertStatement>();
    statement->Table = ParseMultiPartName();
    SkipTableHints();
    // A "(" followed by SELECT is a parenthesised query and not a column list. For example,
    // "INSERT t (SELECT …)" has no columns.
    if (IsOperator("(") && !IsKeyword("select", 1)) {
        Next();
        do {
            statement->Columns.append(ExpectName());
        } while (AcceptOperator(","));
        ExpectOperator(")");
    }
    if (IsKeyword("output"))
        throw ServerErrors::NotSupported(QStringLiteral("OUTPUT"), Peek().Line);
    // Several rows may follow, as in "VALUES (1, 'a'), (2, 'b')". Each row becomes one entry of
    // Rows.
    if (AcceptKeyword("values")) {
        do {
            ExpectOperator("(");
            std::vector<TExprPtr> row;
            do {
                if (IsKeyword("default"))
                    throw ServerErrors::NotSupported(QStringLiteral("DEFAULT in VALUES"),
                                                     Peek().Line);
                row.push_back(ParseExpression());
            } while (AcceptOperator(","));
            ExpectOperator(")");
            statement->Rows.push_back(std::move(row));
        } while (AcceptOperator(","));
    } else if (IsKeyword("default")) {
        Next();
        ExpectKeyword("values");
        statement->DefaultValues = true;
    } else if (IsKeyword("select") || IsOperator("(")) {
        statement->Select = ParseQuery();
    } else if (IsKeyword("exec") || IsKeyword("execute")) {
        throw ServerErrors::NotSupported(QStringLiteral("INSERT … EXEC"), Peek().Line);
    } else {
        Fail();
    }
    return statement;
}

// The FROM list filled here is what JoinedUpdate turns into its joined select. Any OPTION clause
// at the end is read and dropped.
TStatementPtr TParser::ParseUpdate() {
    ExpectKeyword("update");
    if (IsKeyword("top"))
        throw ServerErrors::NotSupported(QStringLiteral("UPDATE TOP"), Peek().Line);
    auto statement = std::make_unique<TUpdateStatement>();
    statement->Table = ParseMultiPartName();
    SkipTableHints();
    ExpectKeyword("set");
    do {
        statement->Assignments.push_back(ParseAssignment());
    } while (AcceptOperator(","));
    if (IsKeyword("output"))
        throw ServerErrors::NotSupported(QStringLiteral("OUTPUT"), Peek().Line);
    if (AcceptKeyword("from")) {
        do {
            statement->From.push_back(ParseTableSource());
        } while (AcceptOperator(","));
    }
    if (AcceptKeyword("where"))
        statement->Where = ParseExpression();
    SkipOptionClause();
    return statement;
}

// A column target keeps only the last part of its name, so "t.qty = 1" assigns to "qty". The
// operator token's text is stored as it was written, for example "+=".
TAssignment TParser::ParseAssignment() {
    TAssignment assignment;
    if (Peek().Kind == TTokenKind::Variable) {
        assignment.Target = Next().Text;
    } else {
        QStringList parts = ParseMultiPartName();
        assignment.Target = parts.last();
    }
    static const char* const operators[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    for (const char* op : operators) {
        if (IsOperator(op)) {
            assignment.Operator = Next().Text;
            assignment.Value = ParseExpression();
            return assignment;
        }
    }
    // The target must be followed by one of the assignment operators.
    Fail();
}

TStatementPtr TParser::ParseDelete() {
    ExpectKeyword("delete");
    if (IsKeyword("top"))
        throw ServerErrors::NotSupported(QStringLiteral("DELETE TOP"), Peek().Line);
    // The first FROM is optional. A second FROM introduces the joins, so both "DELETE t FROM t
    // JOIN u …" and "DELETE FROM t FROM t JOIN u …" set Table to t.
    AcceptKeyword("from");
    auto statement = std::make_unique<TDeleteStatement>();
    statement->Table = ParseMultiPartName();
    SkipTableHints();
    if (IsKeyword("output"))
        throw ServerErrors::NotSupported(QStringLiteral("OUTPUT"), Peek().Line);
    if (AcceptKeyword("from")) {
        do {
            statement->From.push_back(ParseTableSource());
        } while (AcceptOperator(","));
    }
    if (AcceptKeyword("where"))
        statement->Where = ParseExpression();
    SkipOptionClause();
    return statement;
}

TStatementPtr TParser::ParseSet() {
    ExpectKeyword("set");
    // A variable after SET is an assignment, so compound operators such as "SET @n += 1" work as
    // well.
    if (Peek().Kind == TTokenKind::Variable) {
        auto statement = std::make_unique<TSetVariableStatement>();
        statement->Assignment = ParseAssignment();
        return statement;
    }
    auto statement = std::make_unique<TSetOptionStatement>();
    if (Peek().Kind != TTokenKind::Identifier)
        Fail();
    // The option name is lower-cased, so "SET NOCOUNT ON" gives Option "nocount" and Value "on".
    statement->Option = Next().Text.toLower();
    if (statement->Option == QLatin1StringView("transaction")) {
        // set transaction isolation level …: one connection at a time writes anyway.
        while (Peek().Kind == TTokenKind::Identifier && !IsStatementStart())
            Next();
        return statement;
    }
    if (statement->Option == QLatin1StringView("identity_insert"))
        statement->Table = ParseMultiPartName();
    const TToken& value = Peek();
    // The value must be a single token. An option whose value spans several words fails here.
    if (value.Kind == TTokenKind::Identifier || value.Kind == TTokenKind::Number ||
        value.Kind == TTokenKind::String)
        statement->Value = Next().Text.toLower();
    else
        Fail();
    return statement;
}

TStatementPtr TParser::ParseDeclare() {
    ExpectKeyword("declare");
    auto statement = std::make_unique<TDeclareStatement>();
    // Several variables may share one DECLARE, as in "DECLARE @a int = 1, @b varchar(10)".
    do {
        if (Peek().Kind != TTokenKind::Variable)
            Fail();
        TVariableDecl variable;
        variable.Name = Next().Text;
        AcceptKeyword("as");
        if (IsKeyword("table") || IsKeyword("cursor"))
            throw ServerErrors::NotSupported(
                QStringLiteral("%1 variables").arg(Peek().Text.toLower()), Peek().Line);
        variable.Type = ParseType();
        if (AcceptOperator("="))
            variable.Initial = ParseExpression();
        statement->Variables.push_back(std::move(variable));
    } while (AcceptOperator(","));
    return statement;
}

TStatementPtr TParser::ParseIf() {
    ExpectKeyword("if");
    auto statement = std::make_unique<TIfStatement>();
    // An unsupported condition does not stop the parse. Both branches are still parsed, so the
    // tokens stay in step for the next statement, and only then is the statement replaced.
    const std::optional<EDataError> unsupported = ParseCondition(statement->Condition);
    if (AtEnd())
        Fail();
    statement->Then = ParseStatement();
    // "stmt; else" is accepted as SQL Server accepts it.
    size_t save = m_pos;
    // Semicolons are skipped only to look for ELSE. Without an ELSE, m_pos is put back so that the
    // semicolons end the IF as usual.
    SkipSemicolons();
    if (AcceptKeyword("else")) {
        if (AtEnd())
            Fail();
        statement->Else = ParseStatement();
    } else {
        m_pos = save;
    }
    // Neither branch runs: the condition cannot be told.
    if (unsupported)
        return std::make_unique<TUnsupportedStatement>(*unsupported);
    return statement;
}

TStatementPtr TParser::ParseWhile() {
    ExpectKeyword("while");
    auto statement = std::make_unique<TWhileStatement>();
    // As with IF, the body is parsed even when the condition cannot be run, and the loop is then
    // replaced as a whole.
    const std::optional<EDataError> unsupported = ParseCondition(statement->Condition);
    if (AtEnd())
        Fail();
    statement->Body = ParseStatement();
    if (unsupported)
        return std::make_unique<TUnsupportedStatement>(*unsupported);
    return statement;
}

TStatementPtr TParser::ParseBegin() {
    const int line = Peek().Line;
    ExpectKeyword("begin");
    if (AcceptKeyword("tran") || AcceptKeyword("transaction")) {
        // A transaction name is consumed only when it is not a statement keyword, so in "BEGIN
        // TRAN SELECT 1" the SELECT is left in place.
        if (IsName() && !IsStatementStart())
            Next();
        auto statement = std::make_unique<TTransactionStatement>();
        statement->Action = QStringLiteral("begin");
        return statement;
    }
    if (IsKeyword("try"))
        return ParseTryCatch();
    // A BEGIN CATCH that does not follow a TRY block ends up here.
    if (IsKeyword("catch") || IsKeyword("distributed"))
        throw ServerErrors::NotSupported(QStringLiteral("BEGIN %1").arg(Peek().Text.toUpper()),
                                         Peek().Line);
    auto statement = std::make_unique<TBlockStatement>();
    SkipSemicolons();
    while (!IsKeyword("end")) {
        // Input that ends before END is reported at the line of the BEGIN.
        if (AtEnd())
            throw ServerErrors::SyntaxAtEnd(line);
        statement->Body.push_back(ParseStatement());
        SkipSemicolons();
    }
    ExpectKeyword("end");
    return statement;
}

TStatementPtr TParser::ParseTransactionEnd() {
    auto statement = std::make_unique<TTransactionStatement>();
    // The action is the lower-cased "commit" or "rollback". A transaction name is skipped only
    // after TRAN, TRANSACTION or WORK.
    statement->Action = Next().Text.toLower();
    if (AcceptKeyword("tran") || AcceptKeyword("transaction") || AcceptKeyword("work")) {
        if (IsName() && !IsStatementStart())
            Next();
    }
    return statement;
}

TStatementPtr TParser::ParseReturn() {
    ExpectKeyword("return");
    auto statement = std::make_unique<TReturnStatement>();
    // The value is left out when the next token ends the statement, as in "IF @x = 1 RETURN ELSE
    // …" or "… RETURN END".
    if (!AtEnd() && !IsOperator(";") && !IsStatementStart() && !IsKeyword("end") &&
        !IsKeyword("else"))
        statement->Value = ParseExpression();
    return statement;
}

TStatementPtr TParser::ParseExec() {
    Next(); // exec / execute
    if (IsOperator("("))
        throw ServerErrors::NotSupported(QStringLiteral("EXEC of a character string"), Peek().Line);
    return ParseExecCall();
}

TStatementPtr TParser::ParseExecCall() {
    auto statement = std::make_unique<TExecStatement>();
    // "EXEC @rc = proc …" stores the procedure's return value in @rc.
    if (Peek().Kind == TTokenKind::Variable && IsOperator("=", 1)) {
        statement->ReturnVariable = Next().Text;
        Next();
    }
    statement->Procedure = ParseMultiPartName();
    if (AtEnd() || IsOperator(";") || IsStatementStart() || IsKeyword("end") || IsKeyword("else"))
        return statement;
    do {
        TExecArgument argument;
        // "@p = value" passes an argument by name. Otherwise the argument is positional.
        if (Peek().Kind == TTokenKind::Variable && IsOperator("=", 1)) {
            argument.Name = Next().Text;
            Next();
        }
        argument.Value = ParseExecValue();
        if (AcceptKeyword("output") || AcceptKeyword("out"))
            argument.Output = true;
        statement->Arguments.push_back(std::move(argument));
    } while (AcceptOperator(","));
    return statement;
}

/// An argument of exec: a constant, a variable, or a bare word taken as text.
TExprPtr TParser::ParseExecValue() {
    const TToken& token = Peek();
    // A bare word other than NULL and DEFAULT becomes a string constant, so "EXEC p abc" passes
    // 'abc'. DEFAULT is rejected as a syntax error.
    if (token.Kind == TTokenKind::Identifier && !token.IsKeyword("null") &&
        !token.IsKeyword("default")) {
        auto value = MakeExpr(TExprKind::String);
        value->Text = Next().Text;
        return value;
    }
    if (token.IsKeyword("default"))
        Fail();
    // Any other value goes through ParseUnary, so a sign or a variable is read, such as -1 or @v.
    return ParseUnary();
}

bool TParser::IsStatementStart() const {
    // These words end the optional trailing parts of RETURN, EXEC, BEGIN TRAN and SET TRANSACTION.
    static const char* const words[] = {"select",  "insert", "update",   "delete",   "create",
                                        "drop",    "set",    "declare",  "if",       "while",
                                        "begin",   "commit", "rollback", "return",   "exec",
                                        "execute", "print",  "break",    "continue", "throw"};
    for (const char* word : words)
        if (IsKeyword(word))
            return true;
    return false;
}

void TParser::SkipTableHints() {
    // Only "WITH (" is a hint list, and all of its parenthesised contents are dropped. A WITH
    // without "(" is left for the next statement.
    if (IsKeyword("with") && IsOperator("(", 1)) {
        Next();
        SkipParenthesised();
    }
}

void TParser::SkipOptionClause() {
    // An OPTION (…) query hint is dropped without being read.
    if (IsKeyword("option") && IsOperator("(", 1)) {
        Next();
        SkipParenthesised();
    }
}

bool IsReservedWord(const QString& word) {
    return ReservedWords().contains(word);
}

std::vector<TStatementPtr> ParseBatch(const QString& text, const TAliasTypes* aliases) {
    // The whole text is tokenized before any parsing, and Aliases lets ParseType recognise the
    // alias types.
    TParser parser(text, Tokenize(text));
    parser.SetAliasTypes(aliases);
    return parser.ParseAll();
}

} // namespace Digest::Embedded
