// Alias types: CREATE TYPE name FROM type and sp_addtype. Each is a base type with its
// nullability, kept in __digest_types and known to the parser by name.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

namespace {

constexpr const char* TypesTable = "__digest_types";

bool HasTypesTable(sqlite3* db) {
    TSqliteStatement probe(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = ?"));
    probe.BindText(1, QString::fromLatin1(TypesTable));
    return probe.Step();
}

/// The type a text such as "varchar(11)" names. \throws EDataError
TSqlType TypeFromText(const QString& text) {
    const std::vector<TStatementPtr> parsed = ParseBatch(QStringLiteral("declare @t ") + text);
    if (parsed.size() != 1 || parsed.front()->Kind != TStatementKind::Declare)
        throw ServerErrors::Syntax(text);
    return static_cast<const TDeclareStatement&>(*parsed.front()).Variables.front().Type;
}

} // namespace

const TAliasTypes& TEmbeddedSession::AliasTypes() {
    if (m_aliasTypesVersion == m_catalog->Version())
        return m_aliasTypes;
    m_aliasTypes.clear();
    if (HasTypesTable(m_db)) {
        TSqliteStatement types(m_db, QStringLiteral("SELECT name, type, not_null FROM %1")
                                         .arg(QString::fromLatin1(TypesTable)));
        while (types.Step())
            m_aliasTypes.insert(types.Text(0).toLower(),
                                TAliasType{TypeFromText(types.Text(1)), types.Int(2) != 0});
    }
    m_aliasTypesVersion = m_catalog->Version();
    return m_aliasTypes;
}

TStatementPtr TParser::ParseCreateType() {
    ExpectKeyword("type");
    auto statement = std::make_unique<TAddTypeStatement>();
    statement->Name = ParseMultiPartName();
    if (!AcceptKeyword("from"))
        throw ServerErrors::NotSupported(QStringLiteral("CREATE TYPE other than … FROM"),
                                         Peek().Line);
    statement->Type = ParseType();
    if (AcceptKeyword("null")) {
    } else if (IsKeyword("not") && IsKeyword("null", 1)) {
        Next();
        Next();
        statement->NotNull = true;
    }
    return statement;
}

/// sp_addtype name, 'base type', 'NULL' | 'NOT NULL' as the CREATE TYPE it stands for.
/// \throws EDataError
TAddTypeStatement AddTypeCall(const QString& name, const QString& type, const QString& nulls) {
    TAddTypeStatement statement;
    statement.Name = {name};
    statement.Type = TypeFromText(type);
    const QString written = nulls.simplified().toLower();
    if (written == QLatin1StringView("not null"))
        statement.NotNull = true;
    else if (!written.isEmpty() && written != QLatin1StringView("null"))
        throw EDataError(QStringLiteral("Invalid value given for parameter @nulltype. Value must "
                                        "be 'NULL', 'NOT NULL', or 'NONULL'."),
                         15082, 16);
    return statement;
}

void TInterpreter::RunAddType(const TAddTypeStatement& statement) {
    const QString name = statement.Name.last();
    TSqlType base;
    try {
        base = TSqlType::FromName(name);
    } catch (const EDataError&) {
        base.Base = TBaseType::Unknown;
    }
    if (base.Base != TBaseType::Unknown || m_session.AliasTypes().contains(name.toLower()))
        throw EDataError(QStringLiteral("The type '%1' already exists, or you do not have "
                                        "permission to create it.")
                             .arg(name),
                         219, 16);
    SchemaChange([&] {
        sqlite3* db = m_session.Db();
        ExecSqlite(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY "
                                      "COLLATE NOCASE, type TEXT NOT NULL, not_null INT NOT "
                                      "NULL)")
                           .arg(QString::fromLatin1(TypesTable)));
        TSqliteStatement add(db, QStringLiteral("INSERT INTO %1 (name, type, not_null) VALUES "
                                                "(?, ?, ?)")
                                     .arg(QString::fromLatin1(TypesTable)));
        add.BindText(1, name);
        add.BindText(2, statement.Type.Name());
        add.BindInt(3, statement.NotNull ? 1 : 0);
        add.Step();
    });
}

} // namespace Digest::Embedded
