#pragma once

// The parser's working parts, shared by the files that parse statements, definitions, queries
// and expressions.

#include "embedded/Parser.h"
#include "embedded/ServerErrors.h"

namespace Digest::Embedded {

/// Recursive descent over the token list; one Parse… per grammar rule.
class TParser {
public:
    TParser(const QString& text, std::vector<TToken> tokens)
        : m_text(text)
        , m_tokens(std::move(tokens)) {}

    void SetAliasTypes(const TAliasTypes* aliases) { m_aliases = aliases; }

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
    // ---- nesting ----------------------------------------------------------------------------

    /// Counts one level of the tree being built: a nested expression, sub-query or block, or one
    /// more link of a chain such as "a or b or c". Past MaxDepth levels the batch fails with 191
    /// instead of exhausting the stack here, in the translator or in SQLite (whose own limit is
    /// the same 1000).
    class TNesting {
    public:
        explicit TNesting(TParser& parser)
            : m_parser(parser) {
            Deeper();
        }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;
        ~TNesting() { m_parser.m_depth -= m_levels; }

        /// One level more, as long as this object lives.
        void Deeper() {
            ++m_levels;
            if (++m_parser.m_depth > MaxDepth)
                throw ServerErrors::NestedTooDeeply(m_parser.Peek().Line);
        }

    private:
        TParser& m_parser;
        int m_levels = 0;
    };
    static constexpr int MaxDepth = 1000;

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
    TStatementPtr ParseStatement();
    // Statements the engine cannot run (StatementRecovery.cpp).
    /// A statement the engine has no part for (GRANT, DBCC, cursors, …), read to its end, as an
    /// unsupported statement; null for any other. \throws EDataError 40001 for one it skips
    TStatementPtr ParseUnsupportedStatement();
    /// The statement that failed to parse at Start with Error, as a statement that gives the
    /// error when run, the parser past its end. \throws Error when Error is no unsupported
    /// construct or the statement's end cannot be told
    TStatementPtr RecoverStatement(size_t start, const EDataError& error);
    /// Where the unsupported statement beginning at Start ends: before the next statement, ";",
    /// or its block's END. Nothing when it cannot be told.
    std::optional<size_t> UnsupportedStatementEnd(size_t start) const;
    bool StartsStatementAt(size_t index) const;
    /// The condition of IF or WHILE; an unsupported construct in it is returned, the parser
    /// moved to the statement the condition controls.
    std::optional<EDataError> ParseCondition(TExprPtr& condition);
    TStatementPtr ParseStatementBody();
    TStatementPtr ParseSelectStatement();
    TStatementPtr ParseInsert();
    TStatementPtr ParseUpdate();
    TAssignment ParseAssignment();
    TStatementPtr ParseDelete();
    TStatementPtr ParseCreate();
    TStatementPtr ParseCreateTable();
    TStatementPtr ParseAlterTable();
    TColumnDef ParseColumnDef();
    qint64 ParseSignedInteger();
    void SkipNotForReplication();
    /// A constraint of a table's list; ALTER TABLE … ADD also takes DEFAULT value FOR column.
    TConstraintDef ParseTableConstraint(bool alter = false);
    TConstraintDef ParseConstraintBody(const QString& name, bool onColumn);
    void ParseIndexedConstraintRest(TConstraintDef& constraint, bool onColumn);
    /// (a [asc|desc], b …)
    QStringList ParseColumnList(std::vector<bool>* descending);
    /// WITH (…), ON [PRIMARY], TEXTIMAGE_ON [PRIMARY]: storage choices that mean nothing here.
    void SkipStorageClauses();
    void SkipParenthesised();
    TStatementPtr ParseCreateIndex(bool unique);
    TStatementPtr ParseCreateProcedure();
    TStatementPtr ParseRaiseError();           // RaiseError.cpp
    TStatementPtr ParseUpdateStatistics();     // RaiseError.cpp
    TStatementPtr ParseCreateView(bool alter); // Views.cpp
    TStatementPtr ParseDropView();             // Views.cpp
    TStatementPtr ParseCreateType();           // AliasTypes.cpp
    TStatementPtr ParseCreateTrigger();        // Triggers.cpp
    TStatementPtr ParseDropTrigger();          // Triggers.cpp
    TStatementPtr ParseDatabase();             // Databases.cpp
    TStatementPtr ParseDrop();
    TStatementPtr ParseSet();
    TStatementPtr ParseDeclare();
    TStatementPtr ParseIf();
    TStatementPtr ParseWhile();
    TStatementPtr ParseBegin();
    TStatementPtr ParseTransactionEnd();
    /// BEGIN TRY … END TRY BEGIN CATCH … END CATCH, after BEGIN.
    TStatementPtr ParseTryCatch();
    TStatementPtr ParseThrow();
    /// Statements up to END Word, which is read too.
    std::vector<TStatementPtr> ParseStatementsUntilEnd(const char* word, int line);
    TStatementPtr ParseReturn();
    TStatementPtr ParseExec();
    TStatementPtr ParseExecCall();
    /// An argument of exec: a constant, a variable, or a bare word taken as text.
    TExprPtr ParseExecValue();
    bool IsStatementStart() const;
    void SkipTableHints();
    void SkipOptionClause();
    // ---- types ------------------------------------------------------------------------------
    /// A type name with its arguments; character types written without a length get
    /// DefaultLength (1 in definitions, 30 in CAST and CONVERT).
    TSqlType ParseType(int defaultLength = 1);
    // ---- queries ----------------------------------------------------------------------------
    TSelectPtr ParseQuery();
    TSelectPtr ParseQueryTerm();
    /// OFFSET n ROWS [FETCH NEXT n ROWS ONLY] after ORDER BY.
    void ParseOffsetFetch(TSelect& select);
    /// OPTION (MAXRECURSION n, …): MAXRECURSION kept, the other hints read and ignored.
    void ParseQueryOptions(TSelect& select);
    /// WITH cte [(columns)] AS (query), … and the statement that uses them.
    TStatementPtr ParseWith();
    /// OVER (PARTITION BY … ORDER BY … frame) of a window function.
    std::unique_ptr<TWindow> ParseWindow();
    QString ParseFrameBound();
    TSelectItem ParseSelectItem();
    TTableSource ParseTableSource();
    TTableSource ParseTablePrimary();
    // ---- expressions ------------------------------------------------------------------------
    TExprPtr MakeExpr(TExprKind kind) const;
    TExprPtr MakeBinary(TExprKind kind, const QString& op, TExprPtr left, TExprPtr right) const;
    TExprPtr ParseExpression() { return ParseOr(); }
    TExprPtr ParseOr();
    TExprPtr ParseAnd();
    TExprPtr ParseNot();
    TExprPtr ParsePredicate();
    TExprPtr ParseAdditive();
    TExprPtr ParseMultiplicative();
    TExprPtr ParseUnary();
    TExprPtr ParsePrimary();
    TExprPtr ParseFunctionArguments(TExprPtr function);
    TExprPtr ParseCase();
    TExprPtr ParseCast();
    TExprPtr ParseConvert();

    const QString& m_text;
    std::vector<TToken> m_tokens;
    size_t m_pos = 0;
    int m_parameters = 0;
    int m_depth = 0; ///< levels of TNesting now open
    const TAliasTypes* m_aliases = nullptr;
    bool m_aliasNotNull = false; ///< the last type ParseType read was an alias type of NOT NULL
    int m_typeOrdinal = 0;       ///< types read in the statement, for Msg 2715's "#n"
    std::optional<EDataError> m_skipped; ///< the error of the statement skipped last
};

} // namespace Digest::Embedded
