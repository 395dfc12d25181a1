// CREATE DATABASE, DROP DATABASE, USE and ALTER DATABASE: each database is an embedded file of
// the data folder, named after its catalog; recovery and log options do not apply to one.
#include "embedded/DatabaseFile.h"
#include "embedded/DatabaseList.h"
#include "embedded/EmbeddedSession.h"
#include "embedded/Functions.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace Digest::Embedded {

namespace {

/// Options that choose how SQL Server keeps its log; an embedded file has its own journal.
bool IsLogOption(const QString& option) {
    // Only exact lowercase names match. ParseDatabase lowers the option before the check.
    // RunDbOption also collapses blanks, so 'Trunc.  Log On Chkpt.' matches "trunc. log on
    // chkpt.".
    return option == QLatin1StringView("recovery") ||
           option == QLatin1StringView("trunc. log on chkpt.") ||
           option == QLatin1StringView("select into/bulkcopy") ||
           option == QLatin1StringView("torn_page_detection") ||
           option == QLatin1StringView("page_verify") || option == QLatin1StringView("auto_shrink");
}

// The option is shown as the caller passes it. RunDatabase passes it upper-cased; RunDbOption
// passes the sp_dboption argument exactly as written.
QString NotApplied(const QString& option) {
    return QStringLiteral("The database option '%1' does not apply to an embedded database file; "
                          "nothing was changed.")
        .arg(option);
}

} // namespace

// USE takes a single name. Every other form reads a verb and then the keyword DATABASE. A verb
// that is neither DROP nor CREATE is parsed as ALTER.
TStatementPtr TParser::ParseDatabase() {
    auto statement = std::make_unique<TDatabaseStatement>();
    if (AcceptKeyword("use")) {
        statement->Action = TDatabaseStatement::TAction::Use;
        statement->Names.append(ExpectName());
        return statement;
    }
    // Next() consumes the verb before DATABASE is required, so the verb is only tested afterwards.
    const TToken& verb = Next();
    ExpectKeyword("database");
    if (verb.IsKeyword("drop")) {
        statement->Action = TDatabaseStatement::TAction::Drop;
        // Only DROP takes a comma-separated list; CREATE and ALTER keep exactly one name in Names.
        do {
            statement->Names.append(ExpectName());
        } while (AcceptOperator(","));
        return statement;
    }
    statement->Names.append(ExpectName());
    if (verb.IsKeyword("create")) {
        statement->Action = TDatabaseStatement::TAction::Create;
        // CREATE accepts a bare name only. File, log, collation, WITH and containment clauses are
        // refused at their own token, so the error carries that token's line.
        if (IsKeyword("on") || IsKeyword("log") || IsKeyword("collate") || IsKeyword("with") ||
            IsKeyword("containment"))
            throw ServerErrors::NotSupported(
                QStringLiteral("CREATE DATABASE … %1").arg(Peek().Text.toUpper()), Peek().Line);
        return statement;
    }
    statement->Action = TDatabaseStatement::TAction::Alter;
    // Only ALTER DATABASE … SET is understood; any other clause is refused at its token.
    if (!AcceptKeyword("set"))
        throw ServerErrors::NotSupported(
            QStringLiteral("ALTER DATABASE … %1").arg(Peek().Text.toUpper()), Peek().Line);
    // The option is lowered here so IsLogOption can match it. For "SET recovery simple", Option is
    // "recovery" and Value is "simple".
    statement->Option = ExpectName().toLower();
    // A value is read only when the next name neither starts a new statement nor is WITH. So "SET
    // auto_shrink" followed by SELECT leaves Value empty.
    if (IsName() && !IsStatementStart() && !IsKeyword("with"))
        statement->Value = Next().Text.toLower();
    if (AcceptKeyword("with")) {
        // WITH NO_WAIT, ROLLBACK IMMEDIATE: one writer at a time waits for nobody.
        if (AcceptKeyword("rollback")) {
            // The termination clause is parsed and discarded. It may be ROLLBACK IMMEDIATE,
            // ROLLBACK AFTER n [SECONDS], or one name such as NO_WAIT.
            if (!AcceptKeyword("immediate")) {
                ExpectKeyword("after");
                ParseSignedInteger();
                AcceptKeyword("seconds");
            }
        } else {
            ExpectName();
        }
    }
    return statement;
}

// Refuses names that are empty, start with '.', contain '/' or '\', a control character or ':'.
// Such names could point outside the folder, so they fail with the same 911 as a missing database.
QString TEmbeddedSession::DatabaseFile(const QString& name) const {
    const bool plain = !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                       std::none_of(name.begin(), name.end(),
                                    [](QChar c) { return c.unicode() < 0x20 || c == u':'; });
    if (!plain)
        throw EDataError(QStringLiteral("Database '%1' does not exist. Make sure that the name is "
                                        "entered correctly.")
                             .arg(name),
                         911, 16);
    // The folder is that of the connection's current main file. After a USE, that is the file of
    // the database now in use.
    const QFileInfo main(QString::fromUtf8(sqlite3_db_filename(m_db, "main")));
    return CatalogFile(main.absolutePath(), name);
}

// A name equal to the current one is a no-op, tried before any other check. master is accepted
// even when its file is absent.
void TEmbeddedSession::UseDatabase(const QString& name) {
    if (name.compare(m_context.Database, Qt::CaseInsensitive) == 0)
        return;
    const QString path = DatabaseFile(name);
    if (!QFile::exists(path) && name.compare(QLatin1StringView("master"), Qt::CaseInsensitive))
        throw EDataError(QStringLiteral("Database '%1' does not exist. Make sure that the name is "
                                        "entered correctly.")
                             .arg(name),
                         911, 16);
    // Refused while a T-SQL transaction count is open or SQLite is outside autocommit, since the
    // connection handle is about to change.
    if (TranCount > 0 || !sqlite3_get_autocommit(m_db))
        throw ServerErrors::NotSupported(QStringLiteral("USE inside a transaction"));
    // The other database is opened as any session opens one; this session takes its handle
    // and catalog, and keeps its own settings.
    TEmbeddedSession other(path, name);
    // Prepared statements and cached identities belong to the old handle, so they are dropped
    // before the swap.
    m_prepared.clear();
    m_identities.clear();
    // After both swaps, the old handle and catalog sit in other, which goes out of scope when this
    // method returns.
    std::swap(m_db, other.m_db);
    std::swap(m_catalog, other.m_catalog);
    // Functions and the database list are registered per connection. They are bound again on the
    // new handle with this session's context.
    RegisterFunctions(m_db, &m_context);
    RegisterDatabaseList(m_db);
    m_context.Catalog = m_catalog.get();
    m_context.Database = name;
    m_aliasTypesVersion = -2;
    m_batches.clear();
}

void TInterpreter::RunDatabase(const TDatabaseStatement& statement) {
    const QString name = statement.Names.value(0);
    switch (statement.Action) {
    case TDatabaseStatement::TAction::Use:
        m_session.UseDatabase(name);
        return;
    case TDatabaseStatement::TAction::Create: {
        const QString path = m_session.DatabaseFile(name);
        // master counts as existing even without a file, because its name is reserved.
        if (QFile::exists(path) ||
            name.compare(QLatin1StringView("master"), Qt::CaseInsensitive) == 0)
            throw EDataError(QStringLiteral("Database '%1' already exists. Choose a different "
                                            "database name.")
                                 .arg(name),
                             1801, 16);
        // The session lives only until the end of this case; constructing it is what creates the
        // file.
        TEmbeddedSession created(path, name); // makes the file and its catalog
        return;
    }
    case TDatabaseStatement::TAction::Drop:
        // Names are dropped in order. An error stops the loop, and databases dropped before it
        // stay dropped. A repeated name fails with 3701 on its second turn because the file is
        // already gone.
        for (const QString& dropped : statement.Names) {
            if (dropped.compare(QLatin1StringView("master"), Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Cannot drop the database 'master' because it is "
                                                "a system database."),
                                 3708, 16);
            if (dropped.compare(m_session.DatabaseName(), Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Cannot drop database \"%1\" because it is "
                                                "currently in use.")
                                     .arg(dropped),
                                 3702, 16);
            const QString path = m_session.DatabaseFile(dropped);
            if (!QFile::exists(path))
                throw EDataError(QStringLiteral("Cannot drop the database '%1', because it does "
                                                "not exist or you do not have permission.")
                                     .arg(dropped),
                                 3701, 11);
            // Another connection of this process still reads it.
            if (OpenConnections(path) > 0)
                throw EDataError(QStringLiteral("Cannot drop database \"%1\" because it is "
                                                "currently in use.")
                                     .arg(dropped),
                                 3702, 16);
            // Removes the main file together with SQLite's -wal and -shm companions. The results
            // of the removals are not checked.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(path + QLatin1StringView(suffix));
        }
        return;
    case TDatabaseStatement::TAction::Alter: {
        // Existence is checked before the option. An unknown option is refused, and a log option
        // only yields the NotApplied message.
        if (!QFile::exists(m_session.DatabaseFile(name)) &&
            name.compare(QLatin1StringView("master"), Qt::CaseInsensitive) != 0)
            throw EDataError(QStringLiteral("Database '%1' does not exist. Make sure that the "
                                            "name is entered correctly.")
                                 .arg(name),
                             911, 16);
        if (!IsLogOption(statement.Option))
            throw ServerErrors::NotSupported(
                QStringLiteral("ALTER DATABASE … SET %1").arg(statement.Option.toUpper()),
                statement.Line);
        TBatchOutput output;
        output.Message = NotApplied(statement.Option.toUpper());
        m_output.push_back(std::move(output));
        return;
    }
    }
}

// Every argument is evaluated to text. values[0], the database name, is never checked. For
// sp_dboption 'pubs', 'trunc. log on chkpt.', 'true', only the message is produced.
void TInterpreter::RunDbOption(const TExecStatement& statement, TFrame& frame) {
    std::vector<QString> values;
    for (const TExecArgument& argument : statement.Arguments)
        values.push_back(Evaluate(*argument.Value, frame).toString());
    if (values.size() < 2)
        throw ServerErrors::NotSupported(QStringLiteral("sp_dboption without an option"),
                                         statement.Line);
    const QString option = values[1].simplified().toLower();
    if (!IsLogOption(option))
        throw ServerErrors::NotSupported(QStringLiteral("sp_dboption '%1'").arg(values[1]),
                                         statement.Line);
    TBatchOutput output;
    output.Message = NotApplied(values[1]);
    m_output.push_back(std::move(output));
}

} // namespace Digest::Embedded
