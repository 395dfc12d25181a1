#include "embedded/Parser.h"

#include "embedded/ServerErrors.h"

#include <QSet>

namespace Digest::Embedded {

namespace {

const QSet<QString>& ReservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("add"),      QStringLiteral("all"),         QStringLiteral("alter"),
        QStringLiteral("and"),      QStringLiteral("any"),         QStringLiteral("as"),
        QStringLiteral("asc"),      QStringLiteral("begin"),       QStringLiteral("between"),
        QStringLiteral("by"),       QStringLiteral("case"),        QStringLiteral("check"),
        QStringLiteral("collate"),  QStringLiteral("commit"),      QStringLiteral("constraint"),
        QStringLiteral("create"),   QStringLiteral("cross"),       QStringLiteral("declare"),
        QStringLiteral("default"),  QStringLiteral("delete"),      QStringLiteral("desc"),
        QStringLiteral("distinct"), QStringLiteral("drop"),        QStringLiteral("else"),
        QStringLiteral("end"),      QStringLiteral("escape"),      QStringLiteral("exec"),
        QStringLiteral("execute"),  QStringLiteral("exists"),      QStringLiteral("foreign"),
        QStringLiteral("from"),     QStringLiteral("full"),        QStringLiteral("go"),
        QStringLiteral("group"),    QStringLiteral("having"),      QStringLiteral("identity"),
        QStringLiteral("if"),       QStringLiteral("in"),          QStringLiteral("index"),
        QStringLiteral("inner"),    QStringLiteral("insert"),      QStringLiteral("intersect"),
        QStringLiteral("into"),     QStringLiteral("is"),          QStringLiteral("join"),
        QStringLiteral("key"),      QStringLiteral("left"),        QStringLiteral("like"),
        QStringLiteral("not"),      QStringLiteral("null"),        QStringLiteral("on"),
        QStringLiteral("option"),   QStringLiteral("or"),          QStringLiteral("order"),
        QStringLiteral("outer"),    QStringLiteral("primary"),     QStringLiteral("print"),
        QStringLiteral("proc"),     QStringLiteral("procedure"),   QStringLiteral("references"),
        QStringLiteral("return"),   QStringLiteral("right"),       QStringLiteral("rollback"),
        QStringLiteral("select"),   QStringLiteral("set"),         QStringLiteral("some"),
        QStringLiteral("table"),    QStringLiteral("then"),        QStringLiteral("top"),
        QStringLiteral("tran"),     QStringLiteral("transaction"), QStringLiteral("union"),
        QStringLiteral("unique"),   QStringLiteral("update"),      QStringLiteral("values"),
        QStringLiteral("when"),     QStringLiteral("where"),       QStringLiteral("while"),
        QStringLiteral("with"),     QStringLiteral("except"),      QStringLiteral("truncate"),
    };
    return words;
}

/// Recursive descent over the token list; one Parse… per grammar rule.
class TParser {
public:
    TParser(const QString& text, std::vector<TToken> tokens)
        : m_text(text)
        , m_tokens(std::move(tokens)) {}

    std::vector<TStatementPtr> ParseAll() {
        std::vector<TStatementPtr> statements;
        SkipSemicolons();
        while (!AtEnd()) {
            statements.push_back(ParseStatement());
            SkipSemicolons();
        }
        return statements;
    }

private:
    // ---- token access -------------------------------------------------------------------

    const TToken& Peek(int ahead = 0) const {
        const size_t index = std::min(m_pos + static_cast<size_t>(ahead), m_tokens.size() - 1);
        return m_tokens[index];
    }
    bool AtEnd() const { return Peek().Kind == TTokenKind::End; }
    const TToken& Next() {
        const TToken& token = m_tokens[m_pos];
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
        return token;
    }
    bool IsKeyword(const char* word, int ahead = 0) const { return Peek(ahead).IsKeyword(word); }
    bool IsOperator(const char* op, int ahead = 0) const { return Peek(ahead).IsOperator(op); }
    bool AcceptKeyword(const char* word) {
        if (!IsKeyword(word))
            return false;
        Next();
        return true;
    }
    bool AcceptOperator(const char* op) {
        if (!IsOperator(op))
            return false;
        Next();
        return true;
    }
    void ExpectKeyword(const char* word) {
        if (!AcceptKeyword(word))
            Fail();
    }
    void ExpectOperator(const char* op) {
        if (!AcceptOperator(op))
            Fail();
    }
    void SkipSemicolons() {
        while (AcceptOperator(";")) {
        }
    }

    /// The syntax error SQL Server gives at the current token.
    [[noreturn]] void Fail() const {
        const TToken& token = Peek();
        if (token.Kind == TTokenKind::End) {
            if (m_pos > 0 && m_tokens.size() > 1)
                throw ServerErrors::Syntax(TokenText(m_tokens[m_pos - 1]),
                                           m_tokens[m_pos - 1].Line);
            throw ServerErrors::SyntaxAtEnd(token.Line);
        }
        if (token.Kind == TTokenKind::Identifier && !token.Quoted &&
            IsReservedWord(token.Text.toLower()))
            throw ServerErrors::SyntaxKeyword(token.Text.toLower(), token.Line);
        throw ServerErrors::Syntax(TokenText(token), token.Line);
    }

    static QString TokenText(const TToken& token) {
        switch (token.Kind) {
        case TTokenKind::String:
            return token.Text;
        case TTokenKind::Binary:
            return QStringLiteral("0x") + token.Text;
        default:
            return token.Text;
        }
    }

    /// A name token: an unreserved identifier or any quoted one.
    bool IsName(int ahead = 0) const {
        const TToken& token = Peek(ahead);
        return token.Kind == TTokenKind::Identifier &&
               (token.Quoted || !IsReservedWord(token.Text.toLower()));
    }
    QString ExpectName() {
        if (!IsName())
            Fail();
        return Next().Text;
    }
    /// owner.name or name (also server.db.owner.name), parts as written.
    QStringList ParseMultiPartName() {
        QStringList parts{ExpectName()};
        while (IsOperator(".")) {
            Next();
            if (IsOperator(".")) { // db..name
                parts.append(QString());
                continue;
            }
            parts.append(ExpectName());
        }
        return parts;
    }

    int SourceOffset() const { return Peek().Offset; }
    int PreviousEnd() const {
        if (m_pos == 0)
            return 0;
        const TToken& previous = m_tokens[m_pos - 1];
        return previous.Offset + static_cast<int>(RawLength(previous));
    }
    qsizetype RawLength(const TToken& token) const {
        // The raw length is the distance to the next token minus trailing blanks; recompute
        // from the text so quoted tokens with doubled quotes are measured correctly.
        const size_t index = static_cast<size_t>(&token - m_tokens.data());
        qsizetype end = index + 1 < m_tokens.size() ? m_tokens[index + 1].Offset : m_text.size();
        while (end > token.Offset && m_text[end - 1].isSpace())
            --end;
        return end - token.Offset;
    }

    // ---- statements -----------------------------------------------------------------------

    TStatementPtr ParseStatement() {
        const TToken& first = Peek();
        const int line = first.Line;
        const int offset = first.Offset;
        TStatementPtr statement = ParseStatementBody();
        statement->Line = line;
        statement->Offset = offset;
        statement->EndOffset = PreviousEnd();
        return statement;
    }

    TStatementPtr ParseStatementBody() {
        const TToken& first = Peek();
        if (first.IsKeyword("select") || first.IsOperator("("))
            return ParseSelectStatement();
        if (first.IsKeyword("insert"))
            return ParseInsert();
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
        if (first.IsKeyword("print")) {
            Next();
            auto statement = std::make_unique<TPrintStatement>();
            statement->Value = ParseExpression();
            return statement;
        }
        if (first.Kind == TTokenKind::Identifier && !first.Quoted) {
            if (first.IsKeyword("alter") && IsKeyword("table", 1))
                return ParseAlterTable();
            if (first.IsKeyword("alter") || first.IsKeyword("truncate") ||
                first.IsKeyword("merge") || first.IsKeyword("with") || first.IsKeyword("grant") ||
                first.IsKeyword("use") || first.IsKeyword("raiserror"))
                throw ServerErrors::NotSupported(
                    QStringLiteral("the statement '%1'").arg(first.Text.toUpper()), first.Line);
        }
        // A bare procedure name at the start of a batch is a call, as in SQL Server.
        if (m_pos == 0 && IsName())
            return ParseExecCall();
        Fail();
    }

    TStatementPtr ParseSelectStatement() {
        auto statement = std::make_unique<TSelectStatement>();
        statement->Select = ParseQuery();
        return statement;
    }

    TStatementPtr ParseInsert() {
        ExpectKeyword("insert");
        AcceptKeyword("into");
        auto statement = std::make_unique<TInsertStatement>();
        statement->Table = ParseMultiPartName();
        SkipTableHints();
        if (IsOperator("(") && !IsKeyword("select", 1)) {
            Next();
            do {
                statement->Columns.append(ExpectName());
            } while (AcceptOperator(","));
            ExpectOperator(")");
        }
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

    TStatementPtr ParseUpdate() {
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
        if (IsKeyword("from"))
            throw ServerErrors::NotSupported(QStringLiteral("UPDATE … FROM"), Peek().Line);
        if (AcceptKeyword("where"))
            statement->Where = ParseExpression();
        SkipOptionClause();
        return statement;
    }

    TAssignment ParseAssignment() {
        TAssignment assignment;
        if (Peek().Kind == TTokenKind::Variable) {
            assignment.Target = Next().Text;
        } else {
            QStringList parts = ParseMultiPartName();
            assignment.Target = parts.last();
        }
        static const char* const operators[] = {
            "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
        for (const char* op : operators) {
            if (IsOperator(op)) {
                assignment.Operator = Next().Text;
                assignment.Value = ParseExpression();
                return assignment;
            }
        }
        Fail();
    }

    TStatementPtr ParseDelete() {
        ExpectKeyword("delete");
        if (IsKeyword("top"))
            throw ServerErrors::NotSupported(QStringLiteral("DELETE TOP"), Peek().Line);
        AcceptKeyword("from");
        auto statement = std::make_unique<TDeleteStatement>();
        statement->Table = ParseMultiPartName();
        SkipTableHints();
        if (IsKeyword("from"))
            throw ServerErrors::NotSupported(QStringLiteral("DELETE … FROM … FROM"), Peek().Line);
        if (AcceptKeyword("where"))
            statement->Where = ParseExpression();
        SkipOptionClause();
        return statement;
    }

    TStatementPtr ParseCreate() {
        ExpectKeyword("create");
        if (IsKeyword("table"))
            return ParseCreateTable();
        if (IsKeyword("proc") || IsKeyword("procedure"))
            return ParseCreateProcedure();
        bool unique = false;
        if (AcceptKeyword("unique"))
            unique = true;
        if (IsKeyword("clustered") || IsKeyword("nonclustered"))
            Next();
        if (IsKeyword("index"))
            return ParseCreateIndex(unique);
        if (Peek().Kind == TTokenKind::Identifier)
            throw ServerErrors::NotSupported(QStringLiteral("CREATE %1").arg(Peek().Text.toUpper()),
                                             Peek().Line);
        Fail();
    }

    TStatementPtr ParseCreateTable() {
        ExpectKeyword("table");
        auto statement = std::make_unique<TCreateTableStatement>();
        statement->Table = ParseMultiPartName();
        ExpectOperator("(");
        do {
            if (IsOperator(")"))
                break; // a trailing comma, as SQL Server allows
            if (IsKeyword("constraint") || IsKeyword("primary") || IsKeyword("unique") ||
                IsKeyword("foreign") || IsKeyword("check"))
                statement->Constraints.push_back(ParseTableConstraint());
            else
                statement->Columns.push_back(ParseColumnDef());
        } while (AcceptOperator(","));
        ExpectOperator(")");
        SkipStorageClauses();
        return statement;
    }

    TStatementPtr ParseAlterTable() {
        ExpectKeyword("alter");
        ExpectKeyword("table");
        auto statement = std::make_unique<TAlterTableStatement>();
        statement->Table = ParseMultiPartName();
        const int line = Peek().Line;
        if (IsKeyword("check") || IsKeyword("nocheck")) {
            // Enabling or disabling constraints: they are always checked here.
            Next();
            ExpectKeyword("constraint");
            if (!AcceptKeyword("all")) {
                do {
                    ExpectName();
                } while (AcceptOperator(","));
            }
            return statement;
        }
        if (IsKeyword("with") ||
            (IsKeyword("add") &&
             (IsKeyword("constraint", 1) || IsKeyword("primary", 1) || IsKeyword("unique", 1) ||
              IsKeyword("foreign", 1) || IsKeyword("check", 1))))
            throw ServerErrors::NotSupported(QStringLiteral("ALTER TABLE … ADD CONSTRAINT"), line);
        if (!AcceptKeyword("add"))
            throw ServerErrors::NotSupported(
                QStringLiteral("ALTER TABLE … %1").arg(Peek().Text.toUpper()), line);
        do {
            statement->AddColumns.push_back(ParseColumnDef());
        } while (AcceptOperator(","));
        return statement;
    }

    TColumnDef ParseColumnDef() {
        TColumnDef column;
        column.Name = ExpectName();
        if (IsKeyword("as"))
            throw ServerErrors::NotSupported(QStringLiteral("computed columns"), Peek().Line);
        column.Type = ParseType();
        for (;;) {
            QString constraintName;
            if (AcceptKeyword("constraint"))
                constraintName = ExpectName();
            if (AcceptKeyword("collate")) {
                column.Collation = ExpectName();
            } else if (AcceptKeyword("null")) {
            } else if (IsKeyword("not") && IsKeyword("null", 1)) {
                Next();
                Next();
                column.NotNull = true;
            } else if (AcceptKeyword("identity")) {
                column.Identity = true;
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
                column.DefaultText = m_text.mid(start, PreviousEnd() - start);
            } else if (IsKeyword("rowguidcol")) {
                Next();
            } else if (IsKeyword("primary") || IsKeyword("unique") || IsKeyword("references") ||
                       IsKeyword("foreign") || IsKeyword("check")) {
                TConstraintDef constraint = ParseConstraintBody(constraintName, true);
                if (constraint.Columns.isEmpty())
                    constraint.Columns.append(column.Name);
                column.Constraints.push_back(std::move(constraint));
            } else if (!constraintName.isEmpty()) {
                Fail();
            } else {
                return column;
            }
        }
    }

    qint64 ParseSignedInteger() {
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

    void SkipNotForReplication() {
        if (IsKeyword("not") && IsKeyword("for", 1)) {
            Next();
            Next();
            ExpectKeyword("replication");
        }
    }

    TConstraintDef ParseTableConstraint() {
        QString name;
        if (AcceptKeyword("constraint"))
            name = ExpectName();
        return ParseConstraintBody(name, false);
    }

    TConstraintDef ParseConstraintBody(const QString& name, bool onColumn) {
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
            if (AcceptKeyword("foreign")) {
                ExpectKeyword("key");
                if (IsOperator("(") || !onColumn)
                    constraint.Columns = ParseColumnList(nullptr);
            }
            ExpectKeyword("references");
            constraint.RefTable = ParseMultiPartName();
            if (IsOperator("("))
                constraint.RefColumns = ParseColumnList(nullptr);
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
            SkipNotForReplication();
            ExpectOperator("(");
            const int start = SourceOffset();
            constraint.Check = ParseExpression();
            constraint.CheckText = m_text.mid(start, PreviousEnd() - start);
            ExpectOperator(")");
        } else {
            Fail();
        }
        return constraint;
    }

    void ParseIndexedConstraintRest(TConstraintDef& constraint, bool onColumn) {
        if (IsKeyword("clustered") || IsKeyword("nonclustered"))
            Next();
        if (IsOperator("(") || !onColumn)
            constraint.Columns = ParseColumnList(nullptr);
        SkipStorageClauses();
    }

    /// (a [asc|desc], b …)
    QStringList ParseColumnList(std::vector<bool>* descending) {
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
    void SkipStorageClauses() {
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
                Next();
                Next();
            } else {
                return;
            }
        }
    }

    void SkipParenthesised() {
        ExpectOperator("(");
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

    TStatementPtr ParseCreateIndex(bool unique) {
        ExpectKeyword("index");
        auto statement = std::make_unique<TCreateIndexStatement>();
        statement->Unique = unique;
        statement->Name = ExpectName();
        ExpectKeyword("on");
        statement->Table = ParseMultiPartName();
        statement->Columns = ParseColumnList(&statement->Descending);
        if (IsKeyword("include") || IsKeyword("where"))
            throw ServerErrors::NotSupported(
                QStringLiteral("%1 in CREATE INDEX").arg(Peek().Text.toUpper()), Peek().Line);
        SkipStorageClauses();
        return statement;
    }

    TStatementPtr ParseCreateProcedure() {
        Next(); // proc / procedure
        auto statement = std::make_unique<TCreateProcedureStatement>();
        statement->Name = ParseMultiPartName();
        const bool parenthesised = AcceptOperator("(");
        if (Peek().Kind == TTokenKind::Variable) {
            do {
                TProcedureParameter parameter;
                if (Peek().Kind != TTokenKind::Variable)
                    Fail();
                parameter.Name = Next().Text;
                AcceptKeyword("as");
                parameter.Type = ParseType();
                if (AcceptOperator("="))
                    parameter.Default = ParseUnary();
                if (AcceptKeyword("output") || AcceptKeyword("out"))
                    parameter.Output = true;
                statement->Parameters.push_back(std::move(parameter));
            } while (AcceptOperator(","));
        }
        if (parenthesised)
            ExpectOperator(")");
        if (AcceptKeyword("with")) {
            do {
                Next();
            } while (AcceptOperator(","));
        }
        ExpectKeyword("as");
        // The body runs to the end of the batch.
        SkipSemicolons();
        while (!AtEnd()) {
            statement->Body.push_back(ParseStatement());
            SkipSemicolons();
        }
        return statement;
    }

    TStatementPtr ParseDrop() {
        ExpectKeyword("drop");
        if (AcceptKeyword("table")) {
            auto statement = std::make_unique<TDropTableStatement>();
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

    TStatementPtr ParseSet() {
        ExpectKeyword("set");
        if (Peek().Kind == TTokenKind::Variable) {
            auto statement = std::make_unique<TSetVariableStatement>();
            statement->Assignment = ParseAssignment();
            return statement;
        }
        auto statement = std::make_unique<TSetOptionStatement>();
        if (Peek().Kind != TTokenKind::Identifier)
            Fail();
        statement->Option = Next().Text.toLower();
        if (statement->Option == QLatin1StringView("transaction")) {
            // set transaction isolation level …: one connection at a time writes anyway.
            while (Peek().Kind == TTokenKind::Identifier && !IsStatementStart())
                Next();
            return statement;
        }
        if (statement->Option == QLatin1StringView("identity_insert"))
            throw ServerErrors::NotSupported(QStringLiteral("SET IDENTITY_INSERT"), Peek().Line);
        const TToken& value = Peek();
        if (value.Kind == TTokenKind::Identifier || value.Kind == TTokenKind::Number ||
            value.Kind == TTokenKind::String)
            statement->Value = Next().Text.toLower();
        else
            Fail();
        return statement;
    }

    TStatementPtr ParseDeclare() {
        ExpectKeyword("declare");
        auto statement = std::make_unique<TDeclareStatement>();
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

    TStatementPtr ParseIf() {
        ExpectKeyword("if");
        auto statement = std::make_unique<TIfStatement>();
        statement->Condition = ParseExpression();
        if (AtEnd())
            Fail();
        statement->Then = ParseStatement();
        // "stmt; else" is accepted as SQL Server accepts it.
        size_t save = m_pos;
        SkipSemicolons();
        if (AcceptKeyword("else")) {
            if (AtEnd())
                Fail();
            statement->Else = ParseStatement();
        } else {
            m_pos = save;
        }
        return statement;
    }

    TStatementPtr ParseWhile() {
        ExpectKeyword("while");
        auto statement = std::make_unique<TWhileStatement>();
        statement->Condition = ParseExpression();
        if (AtEnd())
            Fail();
        statement->Body = ParseStatement();
        return statement;
    }

    TStatementPtr ParseBegin() {
        const int line = Peek().Line;
        ExpectKeyword("begin");
        if (AcceptKeyword("tran") || AcceptKeyword("transaction")) {
            if (IsName() && !IsStatementStart())
                Next();
            auto statement = std::make_unique<TTransactionStatement>();
            statement->Action = QStringLiteral("begin");
            return statement;
        }
        if (IsKeyword("try") || IsKeyword("catch") || IsKeyword("distributed"))
            throw ServerErrors::NotSupported(QStringLiteral("BEGIN %1").arg(Peek().Text.toUpper()),
                                             Peek().Line);
        auto statement = std::make_unique<TBlockStatement>();
        SkipSemicolons();
        while (!IsKeyword("end")) {
            if (AtEnd())
                throw ServerErrors::SyntaxAtEnd(line);
            statement->Body.push_back(ParseStatement());
            SkipSemicolons();
        }
        ExpectKeyword("end");
        return statement;
    }

    TStatementPtr ParseTransactionEnd() {
        auto statement = std::make_unique<TTransactionStatement>();
        statement->Action = Next().Text.toLower();
        if (AcceptKeyword("tran") || AcceptKeyword("transaction") || AcceptKeyword("work")) {
            if (IsName() && !IsStatementStart())
                Next();
        }
        return statement;
    }

    TStatementPtr ParseReturn() {
        ExpectKeyword("return");
        auto statement = std::make_unique<TReturnStatement>();
        if (!AtEnd() && !IsOperator(";") && !IsStatementStart() && !IsKeyword("end") &&
            !IsKeyword("else"))
            statement->Value = ParseExpression();
        return statement;
    }

    TStatementPtr ParseExec() {
        Next(); // exec / execute
        if (IsOperator("("))
            throw ServerErrors::NotSupported(QStringLiteral("EXEC of a character string"),
                                             Peek().Line);
        return ParseExecCall();
    }

    TStatementPtr ParseExecCall() {
        auto statement = std::make_unique<TExecStatement>();
        if (Peek().Kind == TTokenKind::Variable && IsOperator("=", 1)) {
            statement->ReturnVariable = Next().Text;
            Next();
        }
        statement->Procedure = ParseMultiPartName();
        if (AtEnd() || IsOperator(";") || IsStatementStart() || IsKeyword("end") ||
            IsKeyword("else"))
            return statement;
        do {
            TExecArgument argument;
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
    TExprPtr ParseExecValue() {
        const TToken& token = Peek();
        if (token.Kind == TTokenKind::Identifier && !token.IsKeyword("null") &&
            !token.IsKeyword("default")) {
            auto value = MakeExpr(TExprKind::String);
            value->Text = Next().Text;
            return value;
        }
        if (token.IsKeyword("default"))
            Fail();
        return ParseUnary();
    }

    bool IsStatementStart() const {
        static const char* const words[] = {
            "select", "insert", "update", "delete",   "create", "drop", "set",     "declare", "if",
            "while",  "begin",  "commit", "rollback", "return", "exec", "execute", "print"};
        for (const char* word : words)
            if (IsKeyword(word))
                return true;
        return false;
    }

    void SkipTableHints() {
        if (IsKeyword("with") && IsOperator("(", 1)) {
            Next();
            SkipParenthesised();
        }
    }

    void SkipOptionClause() {
        if (IsKeyword("option") && IsOperator("(", 1)) {
            Next();
            SkipParenthesised();
        }
    }

    // ---- types ------------------------------------------------------------------------------

    /// A type name with its arguments; character types written without a length get
    /// DefaultLength (1 in definitions, 30 in CAST and CONVERT).
    TSqlType ParseType(int defaultLength = 1) {
        QStringList name = ParseMultiPartName();
        int arg1 = -1;
        int arg2 = -1;
        bool isMax = false;
        if (AcceptOperator("(")) {
            if (AcceptKeyword("max")) {
                isMax = true;
            } else {
                arg1 = static_cast<int>(ParseSignedInteger());
                if (AcceptOperator(","))
                    arg2 = static_cast<int>(ParseSignedInteger());
            }
            ExpectOperator(")");
        }
        QString typeName = name.last();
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
        TSqlType type = TSqlType::FromName(typeName, arg1, arg2, isMax);
        if (arg1 < 0 && !isMax && (type.IsText() || type.IsBinary()) && type.Length == 1)
            type.Length = defaultLength;
        return type;
    }

    // ---- queries ----------------------------------------------------------------------------

    TSelectPtr ParseQuery() {
        TSelectPtr select = ParseQueryTerm();
        while (IsKeyword("union") || IsKeyword("except") || IsKeyword("intersect")) {
            QString op = Next().Text.toUpper();
            if (op == QLatin1StringView("UNION") && AcceptKeyword("all"))
                op = QStringLiteral("UNION ALL");
            select->Unions.emplace_back(op, ParseQueryTerm());
        }
        if (AcceptKeyword("order")) {
            ExpectKeyword("by");
            do {
                TOrderItem item;
                item.Expr = ParseExpression();
                if (AcceptKeyword("desc"))
                    item.Descending = true;
                else
                    AcceptKeyword("asc");
                select->OrderBy.push_back(std::move(item));
            } while (AcceptOperator(","));
        }
        SkipOptionClause();
        return select;
    }

    TSelectPtr ParseQueryTerm() {
        if (AcceptOperator("(")) {
            TSelectPtr inner = ParseQuery();
            ExpectOperator(")");
            return inner;
        }
        auto select = std::make_unique<TSelect>();
        select->Line = Peek().Line;
        ExpectKeyword("select");
        if (AcceptKeyword("distinct"))
            select->Distinct = true;
        else
            AcceptKeyword("all");
        if (AcceptKeyword("top")) {
            if (AcceptOperator("(")) {
                select->Top = ParseExpression();
                ExpectOperator(")");
            } else {
                select->Top = ParsePrimary();
            }
            if (IsKeyword("percent") || IsKeyword("with"))
                throw ServerErrors::NotSupported(
                    QStringLiteral("TOP … %1").arg(Peek().Text.toUpper()), Peek().Line);
        }
        do {
            select->Items.push_back(ParseSelectItem());
        } while (AcceptOperator(","));
        if (IsKeyword("into"))
            throw ServerErrors::NotSupported(QStringLiteral("SELECT … INTO"), Peek().Line);
        if (AcceptKeyword("from")) {
            do {
                select->From.push_back(ParseTableSource());
            } while (AcceptOperator(","));
        }
        if (AcceptKeyword("where"))
            select->Where = ParseExpression();
        if (AcceptKeyword("group")) {
            ExpectKeyword("by");
            do {
                select->GroupBy.push_back(ParseExpression());
            } while (AcceptOperator(","));
        }
        if (AcceptKeyword("having"))
            select->Having = ParseExpression();
        return select;
    }

    TSelectItem ParseSelectItem() {
        TSelectItem item;
        if (AcceptOperator("*")) {
            item.Star = true;
            return item;
        }
        // t.* and owner.t.*
        if (IsName()) {
            int ahead = 0;
            QStringList qualifier;
            while (Peek(ahead).Kind == TTokenKind::Identifier && Peek(ahead + 1).IsOperator(".")) {
                qualifier.append(Peek(ahead).Text);
                ahead += 2;
                if (Peek(ahead).IsOperator("*")) {
                    for (int i = 0; i <= ahead; ++i)
                        Next();
                    item.Star = true;
                    item.StarQualifier = qualifier;
                    return item;
                }
            }
        }
        if (Peek().Kind == TTokenKind::Variable && IsOperator("=", 1)) {
            item.AssignVariable = Next().Text;
            Next();
            item.Expr = ParseExpression();
            return item;
        }
        // alias = expression
        if ((Peek().Kind == TTokenKind::Identifier || Peek().Kind == TTokenKind::String) &&
            (Peek().Quoted || Peek().Kind == TTokenKind::String ||
             !IsReservedWord(Peek().Text.toLower())) &&
            IsOperator("=", 1)) {
            item.Alias = Next().Text;
            Next();
            item.Expr = ParseExpression();
            return item;
        }
        item.Expr = ParseExpression();
        if (AcceptKeyword("as")) {
            if (Peek().Kind == TTokenKind::String || Peek().Kind == TTokenKind::Identifier)
                item.Alias = Next().Text;
            else
                Fail();
        } else if (IsName() || Peek().Kind == TTokenKind::String) {
            item.Alias = Next().Text;
        }
        return item;
    }

    TTableSource ParseTableSource() {
        TTableSource source = ParseTablePrimary();
        for (;;) {
            QString type;
            if (AcceptKeyword("join")) {
                type = QStringLiteral("INNER");
            } else if (IsKeyword("inner") && IsKeyword("join", 1)) {
                Next();
                Next();
                type = QStringLiteral("INNER");
            } else if (IsKeyword("left") || IsKeyword("right") || IsKeyword("full")) {
                type = Next().Text.toUpper();
                AcceptKeyword("outer");
                ExpectKeyword("join");
            } else if (IsKeyword("cross") && IsKeyword("join", 1)) {
                Next();
                Next();
                type = QStringLiteral("CROSS");
            } else if (IsKeyword("cross") || IsKeyword("outer")) {
                throw ServerErrors::NotSupported(QStringLiteral("APPLY"), Peek().Line);
            } else {
                return source;
            }
            TJoin join;
            join.Type = type;
            join.Source = std::make_unique<TTableSource>(ParseTablePrimary());
            if (type != QLatin1StringView("CROSS")) {
                ExpectKeyword("on");
                join.On = ParseExpression();
            }
            source.Joins.push_back(std::move(join));
        }
    }

    TTableSource ParseTablePrimary() {
        TTableSource source;
        source.Line = Peek().Line;
        if (AcceptOperator("(")) {
            if (!IsKeyword("select"))
                throw ServerErrors::NotSupported(QStringLiteral("parenthesised joins"),
                                                 Peek().Line);
            source.Derived = ParseQuery();
            ExpectOperator(")");
        } else {
            source.Name = ParseMultiPartName();
            if (IsOperator("("))
                throw ServerErrors::NotSupported(
                    QStringLiteral("the table-valued function %1").arg(JoinName(source.Name)),
                    Peek().Line);
        }
        if (AcceptKeyword("as"))
            source.Alias = ExpectName();
        else if (IsName() && !IsKeyword("with"))
            source.Alias = Next().Text;
        SkipTableHints();
        if (source.Derived && source.Alias.isEmpty())
            Fail();
        return source;
    }

    // ---- expressions ------------------------------------------------------------------------

    TExprPtr MakeExpr(TExprKind kind) const {
        auto expr = std::make_unique<TExpr>();
        expr->Kind = kind;
        expr->Line = Peek().Line;
        return expr;
    }

    TExprPtr MakeBinary(TExprKind kind, const QString& op, TExprPtr left, TExprPtr right) const {
        auto expr = MakeExpr(kind);
        expr->Text = op;
        expr->Args.push_back(std::move(left));
        expr->Args.push_back(std::move(right));
        return expr;
    }

    TExprPtr ParseExpression() { return ParseOr(); }

    TExprPtr ParseOr() {
        TExprPtr left = ParseAnd();
        while (AcceptKeyword("or"))
            left = MakeBinary(TExprKind::Or, QString(), std::move(left), ParseAnd());
        return left;
    }

    TExprPtr ParseAnd() {
        TExprPtr left = ParseNot();
        while (AcceptKeyword("and"))
            left = MakeBinary(TExprKind::And, QString(), std::move(left), ParseNot());
        return left;
    }

    TExprPtr ParseNot() {
        if (AcceptKeyword("not")) {
            auto expr = MakeExpr(TExprKind::Not);
            expr->Args.push_back(ParseNot());
            return expr;
        }
        return ParsePredicate();
    }

    TExprPtr ParsePredicate() {
        if (IsKeyword("exists")) {
            Next();
            auto expr = MakeExpr(TExprKind::Exists);
            ExpectOperator("(");
            expr->Select = ParseQuery();
            ExpectOperator(")");
            return expr;
        }
        TExprPtr left = ParseAdditive();
        static const char* const comparisons[] = {
            "=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"};
        for (const char* op : comparisons) {
            if (IsOperator(op)) {
                QString text = Next().Text;
                if (text == QLatin1StringView("!="))
                    text = QStringLiteral("<>");
                else if (text == QLatin1StringView("!<"))
                    text = QStringLiteral(">=");
                else if (text == QLatin1StringView("!>"))
                    text = QStringLiteral("<=");
                if (IsKeyword("all") || IsKeyword("any") || IsKeyword("some"))
                    throw ServerErrors::NotSupported(
                        QStringLiteral("comparison with %1").arg(Peek().Text.toUpper()),
                        Peek().Line);
                return MakeBinary(TExprKind::Compare, text, std::move(left), ParseAdditive());
            }
        }
        bool negated = false;
        if (IsKeyword("not") &&
            (IsKeyword("between", 1) || IsKeyword("in", 1) || IsKeyword("like", 1))) {
            Next();
            negated = true;
        }
        if (AcceptKeyword("is")) {
            auto expr = MakeExpr(TExprKind::IsNull);
            expr->Negated = AcceptKeyword("not");
            ExpectKeyword("null");
            expr->Args.push_back(std::move(left));
            return expr;
        }
        if (AcceptKeyword("between")) {
            auto expr = MakeExpr(TExprKind::Between);
            expr->Negated = negated;
            expr->Args.push_back(std::move(left));
            expr->Args.push_back(ParseAdditive());
            ExpectKeyword("and");
            expr->Args.push_back(ParseAdditive());
            return expr;
        }
        if (AcceptKeyword("in")) {
            ExpectOperator("(");
            if (IsKeyword("select")) {
                auto expr = MakeExpr(TExprKind::InSelect);
                expr->Negated = negated;
                expr->Args.push_back(std::move(left));
                expr->Select = ParseQuery();
                ExpectOperator(")");
                return expr;
            }
            auto expr = MakeExpr(TExprKind::InList);
            expr->Negated = negated;
            expr->Args.push_back(std::move(left));
            do {
                expr->Args.push_back(ParseExpression());
            } while (AcceptOperator(","));
            ExpectOperator(")");
            return expr;
        }
        if (AcceptKeyword("like")) {
            auto expr = MakeExpr(TExprKind::Like);
            expr->Negated = negated;
            expr->Args.push_back(std::move(left));
            expr->Args.push_back(ParseAdditive());
            if (AcceptKeyword("escape"))
                expr->Args.push_back(ParseAdditive());
            else
                expr->Args.push_back(nullptr);
            return expr;
        }
        if (negated)
            Fail();
        return left;
    }

    TExprPtr ParseAdditive() {
        TExprPtr left = ParseMultiplicative();
        for (;;) {
            if (IsOperator("+") || IsOperator("-") || IsOperator("&") || IsOperator("|") ||
                IsOperator("^")) {
                const QString op = Next().Text;
                left =
                    MakeBinary(TExprKind::Arithmetic, op, std::move(left), ParseMultiplicative());
            } else {
                return left;
            }
        }
    }

    TExprPtr ParseMultiplicative() {
        TExprPtr left = ParseUnary();
        while (IsOperator("*") || IsOperator("/") || IsOperator("%")) {
            const QString op = Next().Text;
            left = MakeBinary(TExprKind::Arithmetic, op, std::move(left), ParseUnary());
        }
        return left;
    }

    TExprPtr ParseUnary() {
        if (IsOperator("-") || IsOperator("+") || IsOperator("~")) {
            auto expr = MakeExpr(TExprKind::Unary);
            expr->Text = Next().Text;
            expr->Args.push_back(ParseUnary());
            return expr;
        }
        TExprPtr operand = ParsePrimary();
        while (AcceptKeyword("collate")) {
            auto expr = MakeExpr(TExprKind::Collate);
            expr->Text = ExpectName();
            expr->Args.push_back(std::move(operand));
            operand = std::move(expr);
        }
        return operand;
    }

    TExprPtr ParsePrimary() {
        const TToken& token = Peek();
        switch (token.Kind) {
        case TTokenKind::Number: {
            auto expr = MakeExpr(TExprKind::Number);
            expr->Text = Next().Text;
            return expr;
        }
        case TTokenKind::String: {
            auto expr = MakeExpr(TExprKind::String);
            expr->Unicode = token.Unicode;
            expr->Text = Next().Text;
            return expr;
        }
        case TTokenKind::Binary: {
            auto expr = MakeExpr(TExprKind::Binary);
            expr->Text = Next().Text;
            return expr;
        }
        case TTokenKind::Variable: {
            auto expr = MakeExpr(TExprKind::Variable);
            expr->Text = Next().Text;
            if (IsOperator("("))
                return ParseFunctionArguments(std::move(expr)); // @@ functions are never called
            return expr;
        }
        case TTokenKind::Parameter: {
            auto expr = MakeExpr(TExprKind::Parameter);
            expr->Index = m_parameters++;
            Next();
            return expr;
        }
        case TTokenKind::Operator:
            if (token.IsOperator("(")) {
                Next();
                if (IsKeyword("select")) {
                    auto expr = MakeExpr(TExprKind::Subquery);
                    expr->Select = ParseQuery();
                    ExpectOperator(")");
                    return expr;
                }
                TExprPtr inner = ParseExpression();
                ExpectOperator(")");
                return inner;
            }
            Fail();
        case TTokenKind::Identifier:
            break;
        case TTokenKind::End:
            Fail();
        }
        if (token.IsKeyword("null")) {
            Next();
            return MakeExpr(TExprKind::Null);
        }
        if (token.IsKeyword("case"))
            return ParseCase();
        if (token.IsKeyword("cast") && IsOperator("(", 1))
            return ParseCast();
        if (token.IsKeyword("convert") && IsOperator("(", 1))
            return ParseConvert();
        // Functions whose names are reserved words.
        if (!token.Quoted && IsOperator("(", 1) &&
            (token.IsKeyword("left") || token.IsKeyword("right"))) {
            auto expr = MakeExpr(TExprKind::Function);
            expr->Text = Next().Text;
            return ParseFunctionArguments(std::move(expr));
        }
        if (!IsName())
            Fail();
        QStringList parts{Next().Text};
        while (IsOperator(".") && Peek(1).Kind == TTokenKind::Identifier) {
            Next();
            parts.append(Next().Text);
        }
        if (IsOperator("(")) {
            auto expr = MakeExpr(TExprKind::Function);
            expr->Text = parts.last();
            expr->Names = parts;
            return ParseFunctionArguments(std::move(expr));
        }
        auto expr = MakeExpr(TExprKind::Column);
        expr->Names = parts;
        return expr;
    }

    TExprPtr ParseFunctionArguments(TExprPtr function) {
        function->Kind = TExprKind::Function;
        ExpectOperator("(");
        if (AcceptOperator("*")) {
            function->Star = true;
            ExpectOperator(")");
        } else if (!AcceptOperator(")")) {
            if (AcceptKeyword("distinct"))
                function->Distinct = true;
            else
                AcceptKeyword("all");
            do {
                function->Args.push_back(ParseExpression());
            } while (AcceptOperator(","));
            ExpectOperator(")");
        }
        if (IsKeyword("over"))
            throw ServerErrors::NotSupported(QStringLiteral("window functions (OVER)"),
                                             Peek().Line);
        return function;
    }

    TExprPtr ParseCase() {
        ExpectKeyword("case");
        auto expr = MakeExpr(TExprKind::Case);
        if (!IsKeyword("when"))
            expr->Args.push_back(ParseExpression());
        else
            expr->Args.push_back(nullptr);
        if (!IsKeyword("when"))
            Fail();
        while (AcceptKeyword("when")) {
            expr->Args.push_back(ParseExpression());
            ExpectKeyword("then");
            expr->Args.push_back(ParseExpression());
        }
        if (AcceptKeyword("else"))
            expr->Args.push_back(ParseExpression());
        else
            expr->Args.push_back(nullptr);
        ExpectKeyword("end");
        return expr;
    }

    TExprPtr ParseCast() {
        Next();
        ExpectOperator("(");
        auto expr = MakeExpr(TExprKind::Cast);
        expr->Args.push_back(ParseExpression());
        ExpectKeyword("as");
        expr->Type = ParseType(30);
        ExpectOperator(")");
        return expr;
    }

    TExprPtr ParseConvert() {
        Next();
        ExpectOperator("(");
        auto expr = MakeExpr(TExprKind::Cast);
        expr->Type = ParseType(30);
        ExpectOperator(",");
        expr->Args.push_back(ParseExpression());
        if (AcceptOperator(","))
            expr->Args.push_back(ParseExpression());
        ExpectOperator(")");
        return expr;
    }

    const QString& m_text;
    std::vector<TToken> m_tokens;
    size_t m_pos = 0;
    int m_parameters = 0;
};

} // namespace

bool IsReservedWord(const QString& word) {
    return ReservedWords().contains(word);
}

std::vector<TStatementPtr> ParseBatch(const QString& text) {
    return TParser(text, Tokenize(text)).ParseAll();
}

} // namespace Digest::Embedded
