// The catalog views tools and scripts read: INFORMATION_SCHEMA.TABLES, COLUMNS, VIEWS and
// ROUTINES, and sys.schemas, objects, tables, views, procedures, columns and types. Each is a
// TEMP view of the connection over the engine's own catalog tables, with SQL Server's column
// names and types, so it reads as any other table does.
#include "embedded/Catalog.h"
#include "embedded/SqliteStatement.h"

#include <string>

namespace Digest::Embedded {

namespace {

// One column of a catalog view. Sql goes into the TEMP view's select list, and Type is parsed into
// the TColumnMeta that the translator sees.
struct TViewColumn {
    const char* Name;
    const char* Type; ///< as SQL Server declares it
    // The SQL may refer to the aliases of its view's From (x, s, c, o, t), so it is valid only
    // with that From.
    const char* Sql;  ///< the value in the view's SELECT
};

// Storage is the TEMP view's own name, and Owner plus Name is how statements address the view.
// From is appended straight after the select list, so it begins with a space.
struct TCatalogView {
    const char* Owner;
    const char* Name;
    std::string Storage;
    std::vector<TViewColumn> Columns;
    std::string From; ///< the rest of the SELECT
};

/// The types with the ids and sizes sys.types gives them.
constexpr const char* TypesSql =
    "SELECT column1 AS name, column2 AS system_type_id, column3 AS user_type_id, column4 AS "
    "max_length, column5 AS precision, column6 AS scale FROM (VALUES ('image', 34, 34, 16, 0, "
    "0), ('text', 35, 35, 16, 0, 0), ('uniqueidentifier', 36, 36, 16, 0, 0), ('date', 40, 40, 3, "
    "10, 0), ('time', 41, 41, 5, 16, 7), ('datetime2', 42, 42, 8, 27, 7), ('tinyint', 48, 48, 1, "
    "3, 0), ('smallint', 52, 52, 2, 5, 0), ('int', 56, 56, 4, 10, 0), ('smalldatetime', 58, 58, "
    "4, 16, 0), ('real', 59, 59, 4, 24, 0), ('money', 60, 60, 8, 19, 4), ('datetime', 61, 61, 8, "
    "23, 3), ('float', 62, 62, 8, 53, 0), ('ntext', 99, 99, 16, 0, 0), ('bit', 104, 104, 1, 1, "
    "0), ('decimal', 106, 106, 17, 38, 38), ('numeric', 108, 108, 17, 38, 38), ('smallmoney', "
    "122, 122, 4, 10, 4), ('bigint', 127, 127, 8, 19, 0), ('varbinary', 165, 165, 8000, 0, 0), "
    "('varchar', 167, 167, 8000, 0, 0), ('binary', 173, 173, 8000, 0, 0), ('char', 175, 175, "
    "8000, 0, 0), ('nvarchar', 231, 231, 8000, 0, 0), ('nchar', 239, 239, 8000, 0, 0), "
    "('sysname', 231, 256, 256, 0, 0))";

/// Schema ids as SQL Server numbers them: dbo 1, guest 2, INFORMATION_SCHEMA 3, sys 4, then
/// the database's own from 5.
constexpr const char* SchemasSql =
    "SELECT 'dbo' AS name, 1 AS schema_id UNION ALL SELECT 'guest', 2 UNION ALL SELECT "
    "'INFORMATION_SCHEMA', 3 UNION ALL SELECT 'sys', 4 UNION ALL SELECT min(owner), 4 + "
    "row_number() OVER (ORDER BY lower(owner)) FROM main.__digest_objects WHERE lower(owner) NOT "
    "IN ('dbo', 'guest', 'information_schema', 'sys') GROUP BY lower(owner)";

// Objects and constraints in one list, as sys.objects shows them.
constexpr const char* ObjectsFrom =
    " FROM (SELECT o.name, o.id AS object_id, o.owner, 0 AS parent_object_id, o.xtype, "
    "o.created FROM main.__digest_objects o UNION ALL SELECT c.name, c.id + 1000000000, "
    "o.owner, c.object_id, CASE c.kind WHEN 'F' THEN 'F' WHEN 'C' THEN 'C' WHEN 'PK' THEN 'PK' "
    "WHEN 'UQ' THEN 'UQ' ELSE 'D' END, o.created FROM main.__digest_constraints c JOIN "
    "main.__digest_objects o ON o.id = c.object_id WHERE c.kind NOT IN ('UX', 'IX')) x JOIN "
    "temp.__digest_sys_schemas s ON lower(s.name) = lower(x.owner)";

// Any letter not listed, including the 'D' given to defaults in ObjectsFrom, maps to
// DEFAULT_CONSTRAINT.
constexpr const char* TypeDesc =
    "CASE x.xtype WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' WHEN 'P' THEN "
    "'SQL_STORED_PROCEDURE' WHEN 'TR' THEN 'SQL_TRIGGER' WHEN 'PK' THEN 'PRIMARY_KEY_CONSTRAINT' "
    "WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' WHEN 'F' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'C' THEN "
    "'CHECK_CONSTRAINT' ELSE 'DEFAULT_CONSTRAINT' END";

// sys.objects and the filtered sys.tables, sys.views and sys.procedures all take these columns, so
// the four views have the same shape. A new vector is built on each call because each view keeps
// its own copy. modify_date repeats the creation time.
std::vector<TViewColumn> ObjectColumns() {
    return {
        {"name", "sysname", "x.name COLLATE DIGEST_CI"},
        {"object_id", "int", "x.object_id"},
        {"principal_id", "int", "NULL"},
        {"schema_id", "int", "s.schema_id"},
        {"parent_object_id", "int", "x.parent_object_id"},
        {"type", "char(2)", "substr(x.xtype || ' ', 1, 2) COLLATE DIGEST_CI"},
        {"type_desc", "nvarchar(60)", TypeDesc},
        {"create_date", "datetime", "x.created"},
        {"modify_date", "datetime", "x.created"},
        {"is_ms_shipped", "bit", "0"},
        {"is_published", "bit", "0"},
        {"is_schema_published", "bit", "0"},
    };
}

// Columns with their table and the sizes their type gives them.
constexpr const char* ColumnsFrom =
    " FROM main.__digest_columns c JOIN main.__digest_objects o ON o.id = c.object_id JOIN "
    "temp.__digest_sys_types t ON t.user_type_id = t.system_type_id AND t.name = c.type";

// Character and binary types give their declared length. Text and image give 2147483647 and ntext
// gives half of that. Every other type gives NULL.
constexpr const char* CharacterLength =
    "CASE WHEN c.type IN ('char', 'varchar', 'nchar', 'nvarchar', 'binary', 'varbinary') THEN "
    "c.length WHEN c.type IN ('text', 'image') THEN 2147483647 WHEN c.type = 'ntext' THEN "
    "1073741823 END";
// Unicode types double the declared length, so nvarchar(50) gives 100, while a negative (max)
// length gives -1.
constexpr const char* OctetLength =
    "CASE WHEN c.type IN ('char', 'varchar', 'binary', 'varbinary') THEN c.length WHEN c.type IN "
    "('nchar', 'nvarchar') THEN CASE WHEN c.length < 0 THEN -1 ELSE c.length * 2 END WHEN c.type "
    "IN ('text', 'image', 'ntext') THEN 2147483647 END";
// Decimal sizes follow the precision: precision 12 falls in the "<= 19" band and gives 9 bytes.
// Time and datetime2 follow the scale: time(3) gives 4 and datetime2(7) gives 8. A (max) character
// type gives -1, and any other type takes the fixed max_length from sys.types.
constexpr const char* MaxLength =
    "CASE WHEN c.type IN ('char', 'varchar', 'binary', 'varbinary', 'nchar', 'nvarchar') THEN "
    "CASE WHEN c.length < 0 THEN -1 WHEN c.type IN ('nchar', 'nvarchar') THEN c.length * 2 ELSE "
    "c.length END WHEN c.type IN ('decimal', 'numeric') THEN CASE WHEN c.precision <= 9 THEN 5 "
    "WHEN c.precision <= 19 THEN 9 WHEN c.precision <= 28 THEN 13 ELSE 17 END WHEN c.type = "
    "'time' THEN CASE WHEN c.scale <= 2 THEN 3 WHEN c.scale <= 4 THEN 4 ELSE 5 END WHEN c.type = "
    "'datetime2' THEN CASE WHEN c.scale <= 2 THEN 6 WHEN c.scale <= 4 THEN 7 ELSE 8 END ELSE "
    "t.max_length END";
// Only these four types carry their own precision per column; every other type reports the fixed
// value from sys.types.
constexpr const char* TypePrecision =
    "CASE WHEN c.type IN ('decimal', 'numeric', 'time', 'datetime2') THEN c.precision ELSE "
    "t.precision END";
constexpr const char* TypeScale =
    "CASE WHEN c.type IN ('decimal', 'numeric', 'time', 'datetime2') THEN c.scale ELSE t.scale "
    "END";
// Unlike TypePrecision, this gives NULL for non-numeric types, so a varchar column shows no
// numeric precision.
constexpr const char* NumericPrecision =
    "CASE WHEN c.type IN ('decimal', 'numeric') THEN c.precision WHEN c.type IN ('tinyint', "
    "'smallint', 'int', 'bigint', 'money', 'smallmoney', 'real', 'float') THEN t.precision END";
// The collation name follows the column's case_sensitive flag. Types that are not character types
// get NULL.
constexpr const char* Collation =
    "CASE WHEN c.type IN ('char', 'varchar', 'nchar', 'nvarchar', 'text', 'ntext') THEN CASE "
    "WHEN c.case_sensitive THEN 'Cyrillic_General_CS_AS' ELSE 'Cyrillic_General_CI_AS' END END";

// Both CreateCatalogViews and AddCatalogViews read this one list, so the TEMP views that are
// created and the tables recorded in the catalog always agree on names and columns.
std::vector<TCatalogView> Views() {
    std::vector<TCatalogView> views;
    // Wraps __digest_sys_schemas, whose numbers come from SchemasSql, and gives every schema
    // principal_id 1.
    views.push_back({"sys",
                     "schemas",
                     "__digest_sys_schemas_view",
                     {{"name", "sysname", "name COLLATE DIGEST_CI"},
                      {"schema_id", "int", "schema_id"},
                      {"principal_id", "int", "1"}},
                     " FROM temp.__digest_sys_schemas"});
    // Exposes the fixed rows of TypesSql, with schema_id 4, the number SchemasSql gives sys.
    views.push_back({"sys",
                     "types",
                     "__digest_sys_types_view",
                     {{"name", "sysname", "name COLLATE DIGEST_CI"},
                      {"system_type_id", "tinyint", "system_type_id"},
                      {"user_type_id", "int", "user_type_id"},
                      {"schema_id", "int", "4"},
                      {"principal_id", "int", "NULL"},
                      {"max_length", "smallint", "max_length"},
                      {"precision", "tinyint", "precision"},
                      {"scale", "tinyint", "scale"},
                      {"collation_name", "sysname",
                       "CASE WHEN name IN ('char', 'varchar', 'nchar', 'nvarchar', 'text', "
                       "'ntext', 'sysname') THEN 'Cyrillic_General_CI_AS' END"},
                      {"is_nullable", "bit", "1"},
                      {"is_user_defined", "bit", "0"},
                      {"is_assembly_type", "bit", "0"},
                      {"default_object_id", "int", "0"},
                      {"rule_object_id", "int", "0"},
                      {"is_table_type", "bit", "0"}},
                     " FROM temp.__digest_sys_types"});
    // sys.objects lists tables, views and procedures from __digest_objects together with the
    // constraints, whose ids are offset by 1000000000.
    views.push_back({"sys", "objects", "__digest_sys_objects", ObjectColumns(), ObjectsFrom});
    const std::pair<const char*, const char*> kinds[] = {
        {"tables", "U"}, {"views", "V"}, {"procedures", "P"}};
    // Each kind adds a filter by one type letter to the objects query: "tables" gets the storage
    // name "__digest_sys_tables" and the condition x.xtype = 'U'.
    for (const auto& [name, xtype] : kinds)
        views.push_back({"sys", name, std::string("__digest_sys_") + name, ObjectColumns(),
                         std::string(ObjectsFrom) + " WHERE x.xtype = '" + xtype + "'"});
    // default_object_id finds the column's 'D' constraint by comparing its columns text with the
    // column name, ignoring case. It adds the same 1000000000 offset that ObjectsFrom adds, so the
    // id matches the default's object_id in sys.objects. A column without a default gives 0.
    views.push_back({"sys",
                     "columns",
                     "__digest_sys_columns",
                     {{"object_id", "int", "c.object_id"},
                      {"name", "sysname", "c.name COLLATE DIGEST_CI"},
                      {"column_id", "int", "c.ordinal"},
                      {"system_type_id", "tinyint", "t.system_type_id"},
                      {"user_type_id", "int", "t.user_type_id"},
                      {"max_length", "smallint", MaxLength},
                      {"precision", "tinyint", TypePrecision},
                      {"scale", "tinyint", TypeScale},
                      {"collation_name", "sysname", Collation},
                      {"is_nullable", "bit", "c.nullable"},
                      {"is_ansi_padded", "bit", "1"},
                      {"is_rowguidcol", "bit", "0"},
                      {"is_identity", "bit", "c.is_identity"},
                      {"is_computed", "bit", "0"},
                      {"default_object_id", "int",
                       "coalesce((SELECT d.id + 1000000000 FROM main.__digest_constraints d WHERE "
                       "d.object_id = c.object_id AND d.kind = 'D' AND lower(d.columns) = "
                       "lower(c.name)), 0)"}},
                     ColumnsFrom});
    // Both base tables ('U') and views ('V') appear, and TABLE_TYPE tells them apart.
    views.push_back(
        {"INFORMATION_SCHEMA",
         "TABLES",
         "__digest_is_tables",
         {{"TABLE_CATALOG", "nvarchar(128)", "__dbname()"},
          {"TABLE_SCHEMA", "nvarchar(128)", "owner COLLATE DIGEST_CI"},
          {"TABLE_NAME", "sysname", "name COLLATE DIGEST_CI"},
          {"TABLE_TYPE", "varchar(10)", "CASE xtype WHEN 'U' THEN 'BASE TABLE' ELSE 'VIEW' END"}},
         " FROM main.__digest_objects WHERE xtype IN ('U', 'V')"});
    // The stored definition is cut to its first 4000 characters to fit the declared
    // nvarchar(4000).
    views.push_back({"INFORMATION_SCHEMA",
                     "VIEWS",
                     "__digest_is_views",
                     {{"TABLE_CATALOG", "nvarchar(128)", "__dbname()"},
                      {"TABLE_SCHEMA", "nvarchar(128)", "owner COLLATE DIGEST_CI"},
                      {"TABLE_NAME", "sysname", "name COLLATE DIGEST_CI"},
                      {"VIEW_DEFINITION", "nvarchar(4000)", "substr(definition, 1, 4000)"},
                      {"CHECK_OPTION", "varchar(7)", "'NONE'"},
                      {"IS_UPDATABLE", "varchar(2)", "'NO'"}},
                     " FROM main.__digest_objects WHERE xtype = 'V'"});
    // Only procedures appear (xtype 'P'), and both CREATED and LAST_ALTERED show the creation
    // time.
    views.push_back({"INFORMATION_SCHEMA",
                     "ROUTINES",
                     "__digest_is_routines",
                     {{"SPECIFIC_CATALOG", "nvarchar(128)", "__dbname()"},
                      {"SPECIFIC_SCHEMA", "nvarchar(128)", "owner COLLATE DIGEST_CI"},
                      {"SPECIFIC_NAME", "sysname", "name COLLATE DIGEST_CI"},
                      {"ROUTINE_CATALOG", "nvarchar(128)", "__dbname()"},
                      {"ROUTINE_SCHEMA", "nvarchar(128)", "owner COLLATE DIGEST_CI"},
                      {"ROUTINE_NAME", "sysname", "name COLLATE DIGEST_CI"},
                      {"ROUTINE_TYPE", "nvarchar(20)", "'PROCEDURE'"},
                      {"ROUTINE_DEFINITION", "nvarchar(4000)", "substr(definition, 1, 4000)"},
                      {"CREATED", "datetime", "created"},
                      {"LAST_ALTERED", "datetime", "created"}},
                     " FROM main.__digest_objects WHERE xtype = 'P'"});
    // COLUMN_DEFAULT puts the stored text in parentheses, so a default written as 0 shows as
    // "(0)", and an empty text gives NULL. The join requires user_type_id = system_type_id, which
    // skips the sysname row (231, 256), so an nvarchar column matches only one type row.
    views.push_back(
        {"INFORMATION_SCHEMA",
         "COLUMNS",
         "__digest_is_columns",
         {{"TABLE_CATALOG", "nvarchar(128)", "__dbname()"},
          {"TABLE_SCHEMA", "nvarchar(128)", "o.owner COLLATE DIGEST_CI"},
          {"TABLE_NAME", "sysname", "o.name COLLATE DIGEST_CI"},
          {"COLUMN_NAME", "sysname", "c.name COLLATE DIGEST_CI"},
          {"ORDINAL_POSITION", "int", "c.ordinal"},
          {"COLUMN_DEFAULT", "nvarchar(4000)",
           "CASE WHEN c.default_text <> '' THEN '(' || c.default_text || ')' END"},
          {"IS_NULLABLE", "varchar(3)", "CASE WHEN c.nullable THEN 'YES' ELSE 'NO' END"},
          {"DATA_TYPE", "nvarchar(128)", "c.type COLLATE DIGEST_CI"},
          {"CHARACTER_MAXIMUM_LENGTH", "int", CharacterLength},
          {"CHARACTER_OCTET_LENGTH", "int", OctetLength},
          {"NUMERIC_PRECISION", "tinyint", NumericPrecision},
          {"NUMERIC_PRECISION_RADIX", "smallint",
           "CASE WHEN c.type IN ('real', 'float') THEN 2 WHEN c.type IN ('decimal', 'numeric', "
           "'tinyint', 'smallint', 'int', 'bigint', 'money', 'smallmoney') THEN 10 END"},
          {"NUMERIC_SCALE", "int",
           "CASE WHEN c.type IN ('decimal', 'numeric') THEN c.scale WHEN c.type IN ('tinyint', "
           "'smallint', 'int', 'bigint', 'money', 'smallmoney') THEN t.scale END"},
          {"DATETIME_PRECISION", "smallint",
           "CASE c.type WHEN 'datetime' THEN 3 WHEN 'smalldatetime' THEN 0 WHEN 'date' THEN 0 "
           "WHEN 'time' THEN c.scale WHEN 'datetime2' THEN c.scale END"},
          {"CHARACTER_SET_NAME", "sysname",
           "CASE WHEN c.type IN ('char', 'varchar', 'text') THEN 'cp1251' WHEN c.type IN "
           "('nchar', 'nvarchar', 'ntext') THEN 'UNICODE' END"},
          {"COLLATION_NAME", "sysname", Collation},
          {"DOMAIN_NAME", "sysname", "NULL"}},
         " FROM main.__digest_columns c JOIN main.__digest_objects o ON o.id = c.object_id JOIN "
         "temp.__digest_sys_types t ON t.user_type_id = t.system_type_id AND t.name = c.type"});
    return views;
}

} // namespace

// Must run on every connection, because TEMP views belong to the connection that makes them. The
// types and schemas views come first because the views in Views() read them through the temp
// schema. With IF NOT EXISTS, a second call on the same connection keeps the existing views and
// raises no error.
void CreateCatalogViews(sqlite3* db) {
    ExecSqlite(db, QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS __digest_sys_types AS ") +
                       QLatin1StringView(TypesSql));
    ExecSqlite(db, QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS __digest_sys_schemas AS ") +
                       QLatin1StringView(SchemasSql));
    for (const TCatalogView& view : Views()) {
        // Each item has the form "<sql> AS "<name>"", so names such as TABLE_NAME keep their case
        // in the view.
        QStringList items;
        for (const TViewColumn& column : view.Columns)
            items.append(QStringLiteral("%1 AS \"%2\"")
                             .arg(QLatin1StringView(column.Sql), QLatin1StringView(column.Name)));
        // For sys.objects this produces "CREATE TEMP VIEW IF NOT EXISTS __digest_sys_objects AS
        // SELECT x.name COLLATE DIGEST_CI AS "name", ... FROM (...)".
        ExecSqlite(db,
                   QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS %1 AS SELECT %2%3")
                       .arg(QString::fromStdString(view.Storage), items.join(QStringLiteral(", ")),
                            QString::fromStdString(view.From)));
    }
}

// Records each catalog view as a System table under its owner and name, so FindTable resolves a
// name such as sys.objects to its TEMP view. Only m_tablesByKey receives these tables, and their
// Id stays 0.
void TCatalog::AddCatalogViews() {
    for (const TCatalogView& view : Views()) {
        auto table = std::make_unique<TTableMeta>();
        table->Owner = QString::fromLatin1(view.Owner);
        table->Name = QString::fromLatin1(view.Name);
        table->Storage = QString::fromStdString(view.Storage);
        table->System = true;
        for (const TViewColumn& column : view.Columns) {
            TColumnMeta meta;
            meta.Name = QString::fromLatin1(column.Name);
            const QString type = QString::fromLatin1(column.Type);
            // A declared type such as "nvarchar(60)" splits at the parenthesis: "60)" loses its
            // last character and gives the length 60. A type without a parenthesis, such as "int",
            // is passed by name alone.
            const qsizetype open = type.indexOf(QLatin1Char('('));
            meta.Type = open < 0 ? TSqlType::FromName(type)
                                 : TSqlType::FromName(type.left(open),
                                                      type.mid(open + 1).chopped(1).toInt());
            table->Columns.push_back(meta);
        }
        // The raw pointer is taken before ownership moves into m_tables. The unique_ptr keeps the
        // object in place, so the pointer stays valid.
        m_tablesByKey.insert(Key(table->Owner, table->Name), table.get());
        m_tables.push_back(std::move(table));
    }
}

} // namespace Digest::Embedded
