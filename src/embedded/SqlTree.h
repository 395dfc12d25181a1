#pragma once

#include "data/DataError.h"
#include "embedded/SqlType.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Digest::Embedded {

struct TSelect;
struct TStatement;
struct TWindow;
using TSelectPtr = std::unique_ptr<TSelect>;
using TStatementPtr = std::unique_ptr<TStatement>;

enum class TExprKind {
    Null,
    Number,     // Text: the digits as written
    String,     // Text: the value; Unicode for N'…'
    Binary,     // Text: hex digits
    Column,     // Names: the parts as written (owner, table, column)
    Variable,   // Text: @name
    Parameter,  // Index: the position of its "?" in the batch
    Unary,      // Text: "-", "+", "~"; Args[0]
    Arithmetic, // Text: "+", "-", "*", "/", "%", "&", "|", "^"; Args[0], Args[1]
    Compare,    // Text: "=", "<>", "<", "<=", ">", ">="; Args[0], Args[1]
    And,        // Args[0], Args[1]
    Or,
    Not,      // Args[0]
    IsNull,   // Args[0]; Negated for "is not null"
    Between,  // Args[0] between Args[1] and Args[2]; Negated
    InList,   // Args[0] in (Args[1…]); Negated
    InSelect, // Args[0] in (Select); Negated
    Like,     // Args[0] like Args[1] escape Args[2] (null when absent); Negated
    Exists,   // Select
    Subquery, // Select, a scalar sub-query
    Function, // Text: the name as written; Args; Star for count(*); Distinct
    Case,     // Args[0]: operand or null; then when/then pairs; the last: else or null
    Cast,     // Args[0] converted to Type; Args[1]: the style of convert() when given
    Collate,  // Args[0] collate Text
};

struct TExpr {
    TExprKind Kind = TExprKind::Null;
    QString Text;
    QStringList Names;
    bool Unicode = false;
    bool Negated = false;
    bool Star = false;
    bool Distinct = false;
    int Index = 0;
    int Line = 1;
    TSqlType Type;
    std::vector<std::unique_ptr<TExpr>> Args;
    TSelectPtr Select;
    std::unique_ptr<TWindow> Over;        ///< a window function's OVER (…)
    std::unique_ptr<TWindow> WithinGroup; ///< WITHIN GROUP (ORDER BY …) of STRING_AGG

    TExpr();
    ~TExpr();
};
using TExprPtr = std::unique_ptr<TExpr>;

struct TSelectItem {
    TExprPtr Expr; ///< null for a star
    QString Alias; ///< "alias = expr", "expr as alias", "expr alias"
    bool Star = false;
    QStringList StarQualifier; ///< "p" of p.*
    QString AssignVariable;    ///< "@v" of select @v = expr
};

struct TTableSource;

struct TJoin {
    QString Type; ///< "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "CROSS APPLY", "OUTER APPLY"
    std::unique_ptr<TTableSource> Source;
    TExprPtr On;
};

struct TTableSource {
    QStringList Name; ///< owner and table as written; empty for a derived table
    TSelectPtr Derived;
    QString Alias;
    std::vector<TJoin> Joins;
    bool Function = false; ///< a table-valued function: Name(Arguments)
    std::vector<TExprPtr> Arguments;
    int Line = 1;
};

struct TOrderItem {
    TExprPtr Expr;
    bool Descending = false;
};

/// OVER (PARTITION BY … ORDER BY … ROWS|RANGE …) of a window function.
struct TWindow {
    std::vector<TExprPtr> PartitionBy;
    std::vector<TOrderItem> OrderBy;
    QString Frame; ///< "ROWS BETWEEN … AND …" in SQLite's words; empty for the default
};

/// One common table expression of WITH: its name, its columns when listed, its query.
struct TCommonTable {
    QString Name;
    QStringList Columns;
    TSelectPtr Query;
    int Line = 1;
};

struct TSelect {
    std::vector<TCommonTable> With; ///< the statement's WITH, on its outermost select
    int MaxRecursion = -1;          ///< OPTION (MAXRECURSION n); -1 when not given
    bool Distinct = false;
    TExprPtr Top;
    bool TopPercent = false;
    bool TopWithTies = false;
    TExprPtr Offset;  ///< OFFSET n ROWS
    TExprPtr Fetch;   ///< FETCH NEXT n ROWS ONLY
    QStringList Into; ///< SELECT … INTO table
    std::vector<TSelectItem> Items;
    std::vector<TTableSource> From;
    TExprPtr Where;
    std::vector<TExprPtr> GroupBy;
    bool Rollup = false; ///< GROUP BY … WITH ROLLUP
    bool Cube = false;   ///< GROUP BY … WITH CUBE
    TExprPtr Having;
    std::vector<TOrderItem> OrderBy;
    /// Further selects joined by "UNION" or "UNION ALL", in order.
    std::vector<std::pair<QString, TSelectPtr>> Unions;
    int Line = 1;

    TSelect();
    ~TSelect();
};

enum class TStatementKind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    AlterTable,
    DropTable,
    CreateIndex,
    CreateProcedure,
    DropProcedure,
    SetOption,
    Declare,
    SetVariable,
    If,
    While,
    Block,
    Return,
    Exec,
    Print,
    Transaction,
    Break,    // ends the innermost while
    Continue, // starts the innermost while's next round
    RaiseError,
    Accepted, // CHECKPOINT, UPDATE STATISTICS: nothing to do on an embedded file
    CreateView,
    DropView,
    AddType,
    CreateTrigger,
    DropTrigger,
    Database, // CREATE / DROP / ALTER DATABASE, USE
    TryCatch,
    Throw,
    Unsupported, // a statement the engine cannot run; the batch's others still run
};

struct TStatement {
    explicit TStatement(TStatementKind kind)
        : Kind(kind) {}
    virtual ~TStatement();
    TStatementKind Kind;
    int Line = 1;
    int Offset = 0;    ///< where the statement starts in its batch
    int EndOffset = 0; ///< just after its last token
};

/// A statement with a construct the engine lacks, kept in its place: running it gives its error,
/// which ends only this statement, as a run-time error does on SQL Server.
struct TUnsupportedStatement : TStatement {
    explicit TUnsupportedStatement(EDataError error)
        : TStatement(TStatementKind::Unsupported)
        , Error(std::move(error)) {}
    EDataError Error;
};

struct TSelectStatement : TStatement {
    TSelectStatement()
        : TStatement(TStatementKind::Select) {}
    TSelectPtr Select;
};

struct TInsertStatement : TStatement {
    TInsertStatement()
        : TStatement(TStatementKind::Insert) {}
    QStringList Table;
    QStringList Columns;
    std::vector<std::vector<TExprPtr>> Rows; ///< values lists
    TSelectPtr Select;                       ///< insert … select
    bool DefaultValues = false;
};

struct TAssignment {
    QString Target;   ///< a column name, or @variable
    QString Operator; ///< "=", "+=", …
    TExprPtr Value;
};

struct TUpdateStatement : TStatement {
    TUpdateStatement()
        : TStatement(TStatementKind::Update) {}
    QStringList Table;
    std::vector<TAssignment> Assignments;
    std::vector<TTableSource> From; ///< UPDATE … FROM joins; Table names one of them or its alias
    TExprPtr Where;
};

struct TDeleteStatement : TStatement {
    TDeleteStatement()
        : TStatement(TStatementKind::Delete) {}
    QStringList Table;
    std::vector<TTableSource> From; ///< DELETE … FROM joins; Table names one of them or its alias
    TExprPtr Where;
};

enum class TConstraintKind { PrimaryKey, Unique, ForeignKey, Check, Default };

struct TConstraintDef {
    TConstraintKind Kind = TConstraintKind::PrimaryKey;
    QString Name; ///< empty when the definition gives none
    QStringList Columns;
    QStringList RefTable;
    QStringList RefColumns;
    QString OnDelete; ///< "CASCADE", "SET NULL", … or empty
    QString OnUpdate;
    TExprPtr Check;
    QString CheckText;   ///< the check's condition as written
    TExprPtr Default;    ///< ALTER TABLE … ADD DEFAULT value FOR column
    QString DefaultText; ///< the default's value as written
};

struct TColumnDef {
    QString Name;
    TSqlType Type;
    bool NotNull = false;
    bool Identity = false;
    qint64 Seed = 1;
    qint64 Step = 1;
    TExprPtr Default;
    QString DefaultName;
    QString DefaultText;
    QString Collation;
    std::vector<TConstraintDef> Constraints; ///< written with the column
};

struct TCreateTableStatement : TStatement {
    TCreateTableStatement()
        : TStatement(TStatementKind::CreateTable) {}
    QStringList Table;
    std::vector<TColumnDef> Columns;
    std::vector<TConstraintDef> Constraints;
};

/// ALTER TABLE … ADD columns or constraints, or [WITH CHECK] CHECK / NOCHECK CONSTRAINT.
struct TAlterTableStatement : TStatement {
    TAlterTableStatement()
        : TStatement(TStatementKind::AlterTable) {}
    enum class TSwitch { None, Check, NoCheck };
    QStringList Table;
    std::vector<TColumnDef> AddColumns;
    std::vector<TConstraintDef> AddConstraints;
    TSwitch Switch = TSwitch::None;
    bool WithCheck = true;   ///< WITH NOCHECK: rows already there are not checked
    QStringList SwitchNames; ///< the constraints switched; empty for ALL
    QStringList DropColumns; ///< DROP COLUMN a, b
    struct TDropConstraint {
        QString Name;
        bool IfExists = false;
    };
    std::vector<TDropConstraint> DropConstraints; ///< DROP [CONSTRAINT] [IF EXISTS] a, b
    std::unique_ptr<TColumnDef> AlterColumn;      ///< ALTER COLUMN c type [COLLATE x] [NOT NULL]
};

struct TDropTableStatement : TStatement {
    TDropTableStatement()
        : TStatement(TStatementKind::DropTable) {}
    std::vector<QStringList> Tables;
    bool IfExists = false;
};

struct TCreateIndexStatement : TStatement {
    TCreateIndexStatement()
        : TStatement(TStatementKind::CreateIndex) {}
    QString Name;
    QStringList Table;
    QStringList Columns;
    std::vector<bool> Descending;
    bool Unique = false;
};

struct TProcedureParameter {
    QString Name;
    TSqlType Type;
    TExprPtr Default;
    bool Output = false;
};

struct TCreateProcedureStatement : TStatement {
    TCreateProcedureStatement()
        : TStatement(TStatementKind::CreateProcedure) {}
    QStringList Name;
    std::vector<TProcedureParameter> Parameters;
    std::vector<TStatementPtr> Body;
};

struct TDropProcedureStatement : TStatement {
    TDropProcedureStatement()
        : TStatement(TStatementKind::DropProcedure) {}
    std::vector<QStringList> Procedures;
};

struct TSetOptionStatement : TStatement {
    TSetOptionStatement()
        : TStatement(TStatementKind::SetOption) {}
    QString Option;    ///< lower case: "dateformat", "nocount", …
    QString Value;     ///< lower case: "dmy", "on", …
    QStringList Table; ///< the table of SET IDENTITY_INSERT
};

struct TVariableDecl {
    QString Name;
    TSqlType Type;
    TExprPtr Initial;
};

struct TDeclareStatement : TStatement {
    TDeclareStatement()
        : TStatement(TStatementKind::Declare) {}
    std::vector<TVariableDecl> Variables;
};

struct TSetVariableStatement : TStatement {
    TSetVariableStatement()
        : TStatement(TStatementKind::SetVariable) {}
    TAssignment Assignment;
};

struct TIfStatement : TStatement {
    TIfStatement()
        : TStatement(TStatementKind::If) {}
    TExprPtr Condition;
    TStatementPtr Then;
    TStatementPtr Else;
};

struct TWhileStatement : TStatement {
    TWhileStatement()
        : TStatement(TStatementKind::While) {}
    TExprPtr Condition;
    TStatementPtr Body;
};

struct TBlockStatement : TStatement {
    TBlockStatement()
        : TStatement(TStatementKind::Block) {}
    std::vector<TStatementPtr> Body;
};

struct TReturnStatement : TStatement {
    TReturnStatement()
        : TStatement(TStatementKind::Return) {}
    TExprPtr Value;
};

struct TExecArgument {
    QString Name; ///< "@name" for a named argument, empty for a positional one
    TExprPtr Value;
    bool Output = false;
};

struct TExecStatement : TStatement {
    TExecStatement()
        : TStatement(TStatementKind::Exec) {}
    QString ReturnVariable; ///< "@r" of exec @r = proc
    QStringList Procedure;
    std::vector<TExecArgument> Arguments;
};

struct TPrintStatement : TStatement {
    TPrintStatement()
        : TStatement(TStatementKind::Print) {}
    TExprPtr Value;
};

struct TTransactionStatement : TStatement {
    TTransactionStatement()
        : TStatement(TStatementKind::Transaction) {}
    QString Action; ///< "begin", "commit", "rollback"
};

struct TRaiseErrorStatement : TStatement {
    TRaiseErrorStatement()
        : TStatement(TStatementKind::RaiseError) {}
    TExprPtr Message; ///< the text, a message number, or a variable holding either
    TExprPtr Severity;
    TExprPtr State;
    std::vector<TExprPtr> Arguments; ///< for %s, %d … in the text
    bool SetError = false;           ///< WITH SETERROR
};

/// CREATE VIEW / ALTER VIEW: the select, kept as written.
struct TCreateViewStatement : TStatement {
    TCreateViewStatement()
        : TStatement(TStatementKind::CreateView) {}
    QStringList Name;
    QStringList Columns; ///< the column list after the name, if any
    TSelectPtr Select;
    QString SelectText;
    bool Alter = false;
};

struct TDropViewStatement : TStatement {
    TDropViewStatement()
        : TStatement(TStatementKind::DropView) {}
    std::vector<QStringList> Views;
    bool IfExists = false;
};

/// CREATE TYPE name FROM type [NOT NULL]; sp_addtype runs as one too.
struct TAddTypeStatement : TStatement {
    TAddTypeStatement()
        : TStatement(TStatementKind::AddType) {}
    QStringList Name;
    TSqlType Type;
    bool NotNull = false;
};

/// CREATE TRIGGER name ON table FOR|AFTER INSERT, UPDATE, DELETE AS body.
struct TCreateTriggerStatement : TStatement {
    TCreateTriggerStatement()
        : TStatement(TStatementKind::CreateTrigger) {}
    QStringList Name;
    QStringList Table;
    bool OnInsert = false;
    bool OnUpdate = false;
    bool OnDelete = false;
    std::vector<TStatementPtr> Body;
};

struct TDropTriggerStatement : TStatement {
    TDropTriggerStatement()
        : TStatement(TStatementKind::DropTrigger) {}
    std::vector<QStringList> Triggers;
    bool IfExists = false;
};

struct TDatabaseStatement : TStatement {
    TDatabaseStatement()
        : TStatement(TStatementKind::Database) {}
    enum class TAction { Create, Drop, Use, Alter };
    TAction Action = TAction::Use;
    QStringList Names;
    QString Option; ///< ALTER DATABASE … SET: the option and its value, lower case
    QString Value;
};

/// BEGIN TRY … END TRY BEGIN CATCH … END CATCH
struct TTryCatchStatement : TStatement {
    TTryCatchStatement()
        : TStatement(TStatementKind::TryCatch) {}
    std::vector<TStatementPtr> Try;
    std::vector<TStatementPtr> Catch;
};

/// THROW number, message, state; or THROW alone, which raises the caught error again.
struct TThrowStatement : TStatement {
    TThrowStatement()
        : TStatement(TStatementKind::Throw) {}
    TExprPtr Number; ///< null for THROW alone
    TExprPtr Message;
    TExprPtr State;
};

/// The last part of a multi-part name (the object or column itself).
QString LastName(const QStringList& parts);
/// A multi-part name joined by "." as written, for messages.
QString JoinName(const QStringList& parts);

} // namespace Digest::Embedded
