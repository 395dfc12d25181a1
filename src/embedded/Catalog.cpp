#include "embedded/Catalog.h"

#include "embedded/DatabaseList.h"
#include "embedded/ServerErrors.h"
#include "embedded/SqliteStatement.h"

namespace Digest::Embedded {

namespace {

// Owner used when a name has no owner part; it is also the owner whose storage names carry no
// prefix.
const QString Dbo = QStringLiteral("dbo");

constexpr int ExactNumbersFormat = TCatalog::FileMark;

/// sysobjects with the columns scripts read: sysstat's low four bits are the kind of object
/// (2 view, 3 user table, 4 procedure, 6 default, 8 trigger), as in SQL Server's compatibility
/// view.
constexpr const char* SysObjectsView =
    "CREATE VIEW sysobjects AS SELECT id, name COLLATE DIGEST_CI AS name, (xtype || ' ') COLLATE "
    "DIGEST_CI AS xtype, 1 AS uid, 0 AS parent_obj, created AS crdate, (xtype || ' ') COLLATE "
    "DIGEST_CI AS type, CASE xtype WHEN 'V' THEN 2 WHEN 'U' THEN 3 WHEN 'P' THEN 4 WHEN 'TR' "
    "THEN 8 ELSE 0 END AS sysstat, 0 AS status, 0 AS category FROM __digest_objects UNION ALL "
    "SELECT id + 1000000000, name, CASE kind WHEN 'PK' THEN 'PK' WHEN 'UQ' THEN 'UQ' WHEN 'F' "
    "THEN 'F ' WHEN 'C' THEN 'C ' ELSE 'D ' END, 1, object_id, NULL, CASE kind WHEN 'PK' THEN "
    "'K ' WHEN 'UQ' THEN 'K ' WHEN 'F' THEN 'F ' WHEN 'C' THEN 'C ' ELSE 'D ' END, CASE kind "
    "WHEN 'D' THEN 6 ELSE 0 END, 0, 0 FROM __digest_constraints WHERE kind NOT IN ('UX', 'IX')";

// Wraps the name in double quotes and doubles any quote inside it, so the result is a single
// SQLite identifier: a"b becomes "a""b".
QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

/// Where a quoted name, string or bracketed part that starts at Begin ends (just after it).
qsizetype QuotedEnd(const QString& sql, qsizetype begin) {
    // A bracket closes with "]"; each other quote character closes with itself.
    const QChar open = sql[begin];
    const QChar close = open == u'[' ? QChar(u']') : open;
    qsizetype at = begin + 1;
    while (at < sql.size()) {
        if (sql[at] == close) {
            // A doubled closing quote, as in '' or "", is an escaped quote inside the text and is
            // stepped over. Brackets get no such escape, so the first "]" ends them.
            if (close != u']' && at + 1 < sql.size() && sql[at + 1] == close) {
                at += 2;
                continue;
            }
            return at + 1;
        }
        ++at;
    }
    // An unterminated part runs to the end, and the caller's scan stops there. Example: in 'it''s'
    // x, starting at 0, the doubled quote at 3 and 4 is skipped and 7 is returned.
    return at;
}

// The characters that open a part QuotedEnd can skip.
bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'[' || c == u'`';
}

/// CREATE TABLE text with the parenthesized part after Keyword in the element that starts with
/// Name (a column, "CONSTRAINT name") replaced by Value; nullopt when there is none.
std::optional<QString> WithClause(const QString& sql, const QString& name,
                                  const QLatin1StringView keyword, const QString& value) {
    // Elements of the column list start after its "(" and after each "," at its level.
    int depth = 0;
    // Start of the next element of the column list, or -1 once that element's first character has
    // been tested.
    qsizetype element = -1;
    for (qsizetype at = 0; at < sql.size();) {
        const QChar c = sql[at];
        // This test runs before the quote skip below, so a quoted name such as "a" is matched at
        // its opening quote. The name must be followed by whitespace, so "a" does not match "ab".
        if (depth == 1 && element >= 0 && !c.isSpace()) {
            const bool ours = QStringView(sql).mid(at).startsWith(name) &&
                              at + name.size() < sql.size() && sql[at + name.size()].isSpace();
            // Cleared here so the remaining characters of the same element are not tested as
            // element starts.
            element = -1;
            if (ours) {
                // The column's own clauses up to the next "," at this level.
                int inner = 0;
                // Scans only this element: everything from the name up to its "," or the ")" that
                // closes the list.
                for (qsizetype p = at + name.size(); p < sql.size();) {
                    const QChar d = sql[p];
                    if (IsQuote(d)) {
                        p = QuotedEnd(sql, p);
                        continue;
                    }
                    // A ")" below the element's own level ends the column list, and a "," at that
                    // level ends the element. Either way the keyword was not found, so the result
                    // is nullopt.
                    if (d == u'(')
                        ++inner;
                    else if (d == u')' && --inner < 0)
                        return std::nullopt;
                    else if (d == u',' && inner == 0)
                        return std::nullopt;
                    // The keyword must sit at the element's own level and follow whitespace, so a
                    // DEFAULT inside parentheses or at the end of another word is ignored. The
                    // match ignores case.
                    if (inner == 0 &&
                        QStringView(sql).mid(p).startsWith(keyword, Qt::CaseInsensitive) &&
                        sql[p - 1].isSpace()) {
                        // Only whitespace may come between the keyword and "(". DEFAULT 0 without
                        // parentheses gives nullopt and leaves the text unchanged.
                        qsizetype open = p + keyword.size();
                        while (open < sql.size() && sql[open].isSpace())
                            ++open;
                        if (open >= sql.size() || sql[open] != u'(')
                            return std::nullopt;
                        // Counting starts at the opening "(" itself, so its matching ")" brings
                        // the level back to zero. The keyword through that ")" is then replaced.
                        // Example: "a" INT DEFAULT (1), with value 100, becomes "a" INT DEFAULT
                        // (100).
                        int level = 0;
                        for (qsizetype q = open; q < sql.size();) {
                            if (IsQuote(sql[q])) {
                                q = QuotedEnd(sql, q);
                                continue;
                            }
                            if (sql[q] == u'(')
                                ++level;
                            else if (sql[q] == u')' && --level == 0)
                                return sql.left(p) + keyword + QStringLiteral(" (") + value +
                                       QLatin1Char(')') + sql.mid(q + 1);
                            ++q;
                        }
                        return std::nullopt;
                    }
                    ++p;
                }
                return std::nullopt;
            }
        }
        // Whole quoted parts are skipped so that commas or parentheses inside strings and names do
        // not change the depth.
        if (IsQuote(c)) {
            at = QuotedEnd(sql, at);
            continue;
        }
        // The "(" that first reaches depth 1 opens the column list, and each "," at that depth
        // starts another element.
        if (c == u'(' && ++depth == 1)
            element = at + 1;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 1)
            element = at + 1;
        ++at;
    }
    return std::nullopt;
}

// Codes stored in __digest_constraints.kind; KindFromCode maps them back.
QString KindCode(TKeyKind kind) {
    switch (kind) {
    case TKeyKind::PrimaryKey:
        return QStringLiteral("PK");
    case TKeyKind::Unique:
        return QStringLiteral("UQ");
    case TKeyKind::UniqueIndex:
        return QStringLiteral("UX");
    case TKeyKind::Index:
        return QStringLiteral("IX");
    case TKeyKind::ForeignKey:
        return QStringLiteral("F");
    case TKeyKind::Check:
        return QStringLiteral("C");
    case TKeyKind::Default:
        return QStringLiteral("D");
    }
    // Reached only by a value outside the enumerators listed above.
    return QString();
}

// An unknown code, the empty one included, reads back as Default.
TKeyKind KindFromCode(const QString& code) {
    if (code == QLatin1StringView("PK"))
        return TKeyKind::PrimaryKey;
    if (code == QLatin1StringView("UQ"))
        return TKeyKind::Unique;
    if (code == QLatin1StringView("UX"))
        return TKeyKind::UniqueIndex;
    if (code == QLatin1StringView("IX"))
        return TKeyKind::Index;
    if (code == QLatin1StringView("F"))
        return TKeyKind::ForeignKey;
    if (code == QLatin1StringView("C"))
        return TKeyKind::Check;
    return TKeyKind::Default;
}

/// sysobjects' type letters, padded to two characters as SQL Server pads them.
QString SysObjectType(TKeyKind kind) {
    // Index kinds get an empty string. Reload uses that to keep them out of the sysobjects id
    // maps, as the view's NOT IN ('UX', 'IX') does.
    switch (kind) {
    case TKeyKind::PrimaryKey:
        return QStringLiteral("PK");
    case TKeyKind::Unique:
        return QStringLiteral("UQ");
    case TKeyKind::ForeignKey:
        return QStringLiteral("F ");
    case TKeyKind::Check:
        return QStringLiteral("C ");
    case TKeyKind::Default:
        return QStringLiteral("D ");
    default:
        return QString();
    }
}

} // namespace

// Linear search ignoring case, returning the first match. The position plus one is the column's
// ordinal in __digest_columns, as DropColumn and AlterColumn use it.
int TTableMeta::ColumnIndex(const QString& name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// The pointer refers into Columns, so it becomes invalid when that vector grows or the table is
// rebuilt.
const TColumnMeta* TTableMeta::Column(const QString& name) const {
    const int index = ColumnIndex(name);
    return index < 0 ? nullptr : &Columns[static_cast<size_t>(index)];
}

// First column marked as identity, or nullptr when the table has none.
const TColumnMeta* TTableMeta::IdentityColumn() const {
    for (const TColumnMeta& column : Columns)
        if (column.Identity)
            return &column;
    return nullptr;
}

// First primary key constraint, or nullptr when the table has none.
const TConstraintMeta* TTableMeta::PrimaryKey() const {
    for (const TConstraintMeta& constraint : Constraints)
        if (constraint.Kind == TKeyKind::PrimaryKey)
            return &constraint;
    return nullptr;
}

// The bookkeeping tables must exist before Reload reads them. Calling Reload before
// EnsureExactNumbers fills the catalog even when the file is already converted and that method
// returns at once.
TCatalog::TCatalog(sqlite3* db, const TRetranslation& retranslation)
    : m_db(db) {
    RegisterDatabaseList(m_db);
    CreateCatalogViews(m_db);
    EnsureTables();
    Reload();
    EnsureExactNumbers(retranslation);
}

TCatalog::~TCatalog() = default;

// Converts the literal from UTF-8 and runs it through ExecSqlite.
void TCatalog::Exec(const char* sql) {
    ExecSqlite(m_db, QString::fromUtf8(sql));
}

// Checks first without a lock. If the tables are absent, it takes the write lock and checks again,
// so two connections opening a new file cannot both create the tables.
void TCatalog::EnsureTables() {
    TSqliteStatement probe(
        m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '__digest_objects'"));
    // For an existing file, only the sysobjects view may need upgrading.
    if (probe.Step()) {
        EnsureSysObjectsColumns();
        return;
    }
    Exec("BEGIN IMMEDIATE");
    try {
        TSqliteStatement again(
            m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '__digest_objects'"));
        if (!again.Step()) {
            Exec("CREATE TABLE __digest_objects (id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT "
                 "NOT NULL, name TEXT NOT NULL, xtype TEXT NOT NULL, storage TEXT, definition "
                 "TEXT, created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', "
                 "'now', 'localtime')))");
            Exec("CREATE TABLE __digest_columns (object_id INT NOT NULL, ordinal INT NOT NULL, "
                 "name TEXT NOT NULL, type TEXT NOT NULL, length INT, precision INT, scale INT, "
                 "nullable INT NOT NULL, is_identity INT NOT NULL, seed INT, step INT, "
                 "default_text TEXT, case_sensitive INT NOT NULL DEFAULT 0, "
                 "PRIMARY KEY (object_id, ordinal))");
            Exec("CREATE TABLE __digest_constraints (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "object_id INT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL, columns TEXT, "
                 "ref_object_id INT, ref_columns TEXT, text TEXT)");
            // SQL Server's compatibility view of objects, read by existence tests.
            Exec(SysObjectsView);
            // A new file is marked as holding scaled exact numbers from the start, so
            // EnsureExactNumbers finds nothing to convert.
            ExecSqlite(m_db, QStringLiteral("PRAGMA application_id = %1").arg(ExactNumbersFormat));
        }
        Exec("COMMIT");
    } catch (...) {
        // Rollback errors are ignored so that the original exception is the one that propagates.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TCatalog::EnsureSysObjectsColumns() {
    TSqliteStatement view(
        m_db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sysobjects'"));
    // Nothing to do when there is no view or the view already has sysstat.
    if (!view.Step() || view.Text(0).contains(QLatin1StringView("sysstat")))
        return;
    // Files of the older engine lack the columns old scripts test (sysstat & 0xf = 3).
    try {
        // The savepoint makes dropping and recreating the view all or nothing. If either step
        // throws EDataError, the rollback below restores the old view.
        Exec("SAVEPOINT __digest_sysobjects");
        Exec("DROP VIEW sysobjects");
        Exec(SysObjectsView);
        Exec("RELEASE __digest_sysobjects");
    } catch (const EDataError&) {
        // A file opened for reading keeps its view; scripts that read sysstat fail on it.
        sqlite3_exec(m_db, "ROLLBACK TO __digest_sysobjects", nullptr, nullptr, nullptr);
        // Rolling back to a savepoint leaves it open, so it is released afterwards.
        sqlite3_exec(m_db, "RELEASE __digest_sysobjects", nullptr, nullptr, nullptr);
    }
}

// Takes the table's CREATE text and rewrites, inside it, the DEFAULT clause of each exact numeric
// column that has a default and the CHECK clause of each named check constraint. It then stores
// the new text in sqlite_schema.
void TCatalog::RewriteClauses(const TTableMeta& table, const TRetranslation& retranslation) {
    TSqliteStatement schema(
        m_db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?"));
    // Storage is the table's name in SQLite, which can differ from its catalog name.
    schema.BindText(1, table.Storage);
    // Nothing happens when Storage names no SQLite table, as for a view.
    if (!schema.Step())
        return;
    const QString before = schema.Text(0);
    QString sql = before;
    // The older engine wrote numbers as they are, which now read as the smallest units of an
    // exact column: its defaults and the table's checks are translated again from their text.
    for (const TColumnMeta& column : table.Columns)
        if (column.Type.IsExactNumeric() && !column.DefaultText.isEmpty())
            if (const auto rewritten =
                    WithClause(sql, QuoteName(column.Name), QLatin1StringView("DEFAULT"),
                               retranslation.Default(*this, column)))
                sql = *rewritten;
    for (const TConstraintMeta& constraint : table.Constraints)
        if (constraint.Kind == TKeyKind::Check && !constraint.Text.isEmpty())
            if (const auto rewritten = WithClause(
                    sql, QStringLiteral("CONSTRAINT ") + QuoteName(constraint.Name),
                    QLatin1StringView("CHECK"), retranslation.Check(*this, table, constraint.Text)))
                sql = *rewritten;
    // Leaves the schema untouched when no clause changed.
    if (sql == before)
        return;
    // SQLite requires schema_version to change after a direct edit of sqlite_schema so that
    // connections reparse the schema. The new value is the old one plus one.
    TSqliteStatement version(m_db, QStringLiteral("PRAGMA schema_version"));
    version.Step();
    const qint64 next = version.Int(0) + 1;
    // SQLite's documented way to change defaults and checks in place.
    ExecSqlite(m_db, QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        TSqliteStatement update(
            m_db, QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE type = 'table' AND name "
                                 "= ?"));
        update.BindText(1, sql);
        update.BindText(2, table.Storage);
        update.Step();
        ExecSqlite(m_db, QStringLiteral("PRAGMA schema_version = %1").arg(next));
    } catch (...) {
        // Turns writable_schema off before rethrowing, so a failure does not leave it on.
        sqlite3_exec(m_db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    ExecSqlite(m_db, QStringLiteral("PRAGMA writable_schema = OFF"));
}

bool TCatalog::HasExactNumbers() {
    TSqliteStatement mark(m_db, QStringLiteral("PRAGMA application_id"));
    mark.Step();
    // True only when the file carries the mark written by EnsureTables or EnsureExactNumbers.
    return mark.Int(0) == ExactNumbersFormat;
}

// Follows EnsureTables' pattern: an unlocked check, then the write lock, then a second check, so
// only one connection converts a file.
void TCatalog::EnsureExactNumbers(const TRetranslation& retranslation) {
    if (HasExactNumbers())
        return;
    Exec("BEGIN IMMEDIATE");
    try {
        if (!HasExactNumbers()) {
            Reload(); // as it stands under the lock
            // __cast reads a float or an integer as the number it is and stores it scaled. A
            // check comparing two columns would see one converted and the other not.
            ExecSqlite(m_db, QStringLiteral("PRAGMA ignore_check_constraints = ON"));
            // Skips system tables because they have no stored rows of their own to convert.
            for (const auto& table : m_tables) {
                if (table->System)
                    continue;
                // Clauses are rewritten only when both retranslation functions are set; the values
                // are converted in any case.
                if (retranslation.Default && retranslation.Check)
                    RewriteClauses(*table, retranslation);
                for (const TColumnMeta& column : table->Columns) {
                    if (!column.Type.IsExactNumeric())
                        continue;
                    const QString name = QuoteName(column.Name);
                    // Example: column "Price" of table "Orders" gives UPDATE "Orders" SET "Price"
                    // = __cast("Price", base, 0, precision, scale, 1) WHERE typeof("Price") IN
                    // ('integer', 'real'). Text, blobs and nulls are left as they are.
                    ExecSqlite(m_db, QStringLiteral("UPDATE %1 SET %2 = __cast(%2, %3, 0, %4, %5, "
                                                    "1) WHERE typeof(%2) IN ('integer', 'real')")
                                         .arg(QuoteName(table->Storage), name)
                                         .arg(static_cast<int>(column.Type.Base))
                                         .arg(column.Type.Precision)
                                         .arg(column.Type.Scale));
                }
            }
            // Checks are turned back on before the mark is written.
            ExecSqlite(m_db, QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
            // The mark is written in the same transaction as the conversion, so both commit or
            // neither does.
            ExecSqlite(m_db, QStringLiteral("PRAGMA application_id = %1").arg(ExactNumbersFormat));
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Prepares its statement once and reuses it. Returns true only when the version changed and the
// catalog was reloaded.
bool TCatalog::Refresh() {
    if (!m_versionQuery)
        m_versionQuery =
            std::make_unique<TSqliteStatement>(m_db, QStringLiteral("PRAGMA user_version"));
    m_versionQuery->Step();
    const qint64 version = m_versionQuery->Int(0);
    m_versionQuery->Reset();
    if (version == m_version)
        return false;
    Reload();
    return true;
}

// Every map and list is cleared before it is rebuilt. Session tables and the inserted and deleted
// tables are kept, apart from the pruning at the end.
void TCatalog::Reload() {
    m_tables.clear();
    m_procedures.clear();
    m_triggers.clear();
    m_tablesByKey.clear();
    m_tablesById.clear();
    m_proceduresByKey.clear();
    m_constraintTypes.clear();
    m_constraintsByName.clear();

    TSqliteStatement version(m_db, QStringLiteral("PRAGMA user_version"));
    version.Step();
    // Remembered so that Refresh can tell when another writer has called Touch.
    m_version = static_cast<int>(version.Int(0));

    TSqliteStatement objects(
        m_db, QStringLiteral("SELECT id, owner, name, xtype, storage, definition FROM "
                             "__digest_objects ORDER BY id"));
    while (objects.Step()) {
        // The type is trimmed so that a padded code, as sysobjects pads them, still matches.
        const QString type = objects.Text(3).trimmed();
        // Tables and views both become TTableMeta, and View tells them apart; only these rows
        // carry a storage name.
        if (type == QLatin1StringView("U") || type == QLatin1StringView("V")) {
            auto table = std::make_unique<TTableMeta>();
            table->View = type == QLatin1StringView("V");
            table->Id = objects.Int(0);
            table->Owner = objects.Text(1);
            table->Name = objects.Text(2);
            table->Storage = objects.Text(4);
            // The maps hold raw pointers into objects owned by m_tables. Moving a unique_ptr does
            // not move the object, so the pointers stay valid until the next clear.
            m_tablesByKey.insert(Key(table->Owner, table->Name), table.get());
            m_tablesById.insert(table->Id, table.get());
            m_tables.push_back(std::move(table));
        } else if (type == QLatin1StringView("P")) {
            auto procedure = std::make_unique<TProcedureMeta>();
            procedure->Id = objects.Int(0);
            procedure->Owner = objects.Text(1);
            procedure->Name = objects.Text(2);
            procedure->Text = objects.Text(5);
            m_proceduresByKey.insert(Key(procedure->Owner, procedure->Name), procedure.get());
            m_procedures.push_back(std::move(procedure));
        } else if (type == QLatin1StringView("TR")) {
            // A trigger keeps the id of its table where a table keeps its storage.
            auto trigger = std::make_unique<TTriggerMeta>();
            trigger->Id = objects.Int(0);
            trigger->Owner = objects.Text(1);
            trigger->Name = objects.Text(2);
            // The table id is stored as decimal text, as AddTrigger writes it. Text that is not a
            // number reads as 0.
            trigger->TableId = objects.Text(4).toLongLong();
            trigger->Text = objects.Text(5);
            m_triggers.push_back(std::move(trigger));
        }
    }

    TSqliteStatement columns(
        m_db, QStringLiteral("SELECT object_id, name, type, length, precision, scale, nullable, "
                             "is_identity, seed, step, default_text, case_sensitive FROM "
                             "__digest_columns ORDER BY object_id, ordinal"));
    while (columns.Step()) {
        // Rows of ids that are not loaded tables are skipped. Ordering by ordinal makes a column's
        // position plus one equal its ordinal as long as the ordinals have no gaps.
        TTableMeta* table = m_tablesById.value(columns.Int(0));
        if (!table)
            continue;
        TColumnMeta column;
        column.Name = columns.Text(1);
        // FromName supplies the base type; length, precision and scale are then overwritten with
        // the stored values.
        column.Type = TSqlType::FromName(columns.Text(2));
        column.Type.Length = static_cast<int>(columns.Int(3));
        column.Type.Precision = static_cast<int>(columns.Int(4));
        column.Type.Scale = static_cast<int>(columns.Int(5));
        column.Nullable = columns.Int(6) != 0;
        column.Identity = columns.Int(7) != 0;
        column.Seed = columns.Int(8);
        column.Step = columns.Int(9);
        column.DefaultText = columns.Text(10);
        column.CaseSensitive = columns.Int(11) != 0;
        table->Columns.push_back(std::move(column));
    }

    TSqliteStatement constraints(
        m_db, QStringLiteral("SELECT id, object_id, name, kind, columns, ref_object_id, "
                             "ref_columns, text FROM __digest_constraints ORDER BY id"));
    while (constraints.Step()) {
        TTableMeta* table = m_tablesById.value(constraints.Int(1));
        if (!table)
            continue;
        TConstraintMeta constraint;
        constraint.Id = constraints.Int(0);
        constraint.Name = constraints.Text(2);
        constraint.Kind = KindFromCode(constraints.Text(3));
        // The lists are stored joined by commas. SkipEmptyParts turns empty text into an empty
        // list.
        constraint.Columns = constraints.Text(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
        constraint.RefTableId = constraints.Int(5);
        constraint.RefColumns = constraints.Text(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
        constraint.Text = constraints.Text(7);
        // Example: constraint row 5 of kind F gets id 1000000005 and type "F ", the same id and
        // type the sysobjects view shows for it.
        const QString type = SysObjectType(constraint.Kind);
        if (!type.isEmpty()) {
            m_constraintTypes.insert(constraint.Id + 1000000000, type);
            m_constraintsByName.insert(Key(table->Owner, constraint.Name),
                                       constraint.Id + 1000000000);
        }
        table->Constraints.push_back(std::move(constraint));
    }
    AddSystemTables();
    // A #table whose creation a rollback undid is gone.
    std::erase_if(m_sessionTables, [this](const auto& table) {
        // Session #tables live in SQLite's temp schema, so their existence is checked in
        // sqlite_temp_master.
        TSqliteStatement exists(m_db, QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE "
                                                     "type = 'table' AND name = ?1"));
        exists.BindText(1, table->Storage);
        return !exists.Step();
    });
}

// sysobjects is registered under dbo and under sys, so sysobjects, dbo.sysobjects and
// sys.sysobjects all resolve. Its columns follow the view's column order. These tables go only
// into the key map, never into m_tablesById.
void TCatalog::AddSystemTables() {
    auto table = std::make_unique<TTableMeta>();
    table->Owner = Dbo;
    table->Name = QStringLiteral("sysobjects");
    table->Storage = QStringLiteral("sysobjects");
    table->System = true;
    auto add = [&](const char* name, TSqlType type) {
        TColumnMeta column;
        column.Name = QString::fromLatin1(name);
        column.Type = type;
        column.Nullable = false;
        table->Columns.push_back(column);
    };
    add("id", TSqlType::FromName(QStringLiteral("int")));
    add("name", TSqlType::FromName(QStringLiteral("sysname")));
    add("xtype", TSqlType::FromName(QStringLiteral("char"), 2));
    add("uid", TSqlType::FromName(QStringLiteral("smallint")));
    add("parent_obj", TSqlType::FromName(QStringLiteral("int")));
    add("crdate", TSqlType::FromName(QStringLiteral("datetime")));
    add("type", TSqlType::FromName(QStringLiteral("char"), 2));
    add("sysstat", TSqlType::FromName(QStringLiteral("smallint")));
    add("status", TSqlType::FromName(QStringLiteral("int")));
    add("category", TSqlType::FromName(QStringLiteral("int")));
    m_tablesByKey.insert(Key(Dbo, table->Name), table.get());
    m_tablesByKey.insert(Key(QStringLiteral("sys"), table->Name), table.get());
    m_tables.push_back(std::move(table));
    // The databases of the data folder, as sysdatabases and sys.databases list them.
    for (const bool catalogView : {false, true}) {
        auto databases = std::make_unique<TTableMeta>();
        databases->Owner = catalogView ? QStringLiteral("sys") : Dbo;
        databases->Name =
            catalogView ? QStringLiteral("databases") : QStringLiteral("sysdatabases");
        databases->Storage = QStringLiteral("__digest_databases");
        databases->System = true;
        auto column = [&](const char* name, TSqlType type) {
            TColumnMeta meta;
            meta.Name = QString::fromLatin1(name);
            meta.Type = type;
            meta.Nullable = false;
            databases->Columns.push_back(meta);
        };
        column("name", TSqlType::FromName(QStringLiteral("sysname")));
        column(catalogView ? "database_id" : "dbid",
               TSqlType::FromName(QStringLiteral("smallint")));
        column(catalogView ? "create_date" : "crdate",
               TSqlType::FromName(QStringLiteral("datetime")));
        column("filename", TSqlType::FromName(QStringLiteral("nvarchar"), 260));
        m_tablesByKey.insert(Key(databases->Owner, databases->Name), databases.get());
        m_tables.push_back(std::move(databases));
    }
    AddCatalogViews();
}

// Case-folds both parts, so lookups ignore case: ("DBO", "Orders") gives "dbo.orders".
QString TCatalog::Key(const QString& owner, const QString& name) {
    return owner.toCaseFolded() + QLatin1Char('.') + name.toCaseFolded();
}

// The last part is the name and the one before it is the owner; any earlier parts are ignored. An
// empty list gives two empty strings, and callers put dbo in place of an empty owner.
std::pair<QString, QString> TCatalog::SplitName(const QStringList& parts) {
    if (parts.isEmpty())
        return {};
    const QString name = parts.last();
    const QString owner = parts.size() >= 2 ? parts[parts.size() - 2] : QString();
    return {owner, name};
}

// The inserted and deleted tables match only an unqualified name, and only while they are set.
const TTableMeta* TCatalog::FindTable(const QStringList& parts) const {
    if (parts.size() == 1 && m_inserted &&
        parts[0].compare(QLatin1StringView("inserted"), Qt::CaseInsensitive) == 0)
        return m_inserted;
    if (parts.size() == 1 && m_deleted &&
        parts[0].compare(QLatin1StringView("deleted"), Qt::CaseInsensitive) == 0)
        return m_deleted;
    auto [owner, name] = SplitName(parts);
    if (name.startsWith(QLatin1Char('#'))) { // tempdb..#name, whatever the owner
        for (const auto& table : m_sessionTables)
            if (table->Name.compare(name, Qt::CaseInsensitive) == 0)
                return table.get();
        return nullptr;
    }
    // A missing owner means dbo. Returns nullptr when no table has the key.
    return m_tablesByKey.value(Key(owner.isEmpty() ? Dbo : owner, name));
}

// Negative ids belong to session tables, which are searched linearly; other ids go through the map
// of stored tables.
const TTableMeta* TCatalog::TableById(qint64 id) const {
    if (id < 0) {
        for (const auto& table : m_sessionTables)
            if (table->Id == id)
                return table.get();
        return nullptr;
    }
    return m_tablesById.value(id);
}

// Returns pointers into m_sessionTables; they are valid until that table is dropped or pruned.
std::vector<const TTableMeta*> TCatalog::SessionTables() const {
    std::vector<const TTableMeta*> tables;
    for (const auto& table : m_sessionTables)
        tables.push_back(table.get());
    return tables;
}

// Keeps a copy of the table. Each call decrements the counter, and TableById and DropTable treat
// negative ids as session ids.
void TCatalog::AddSessionTable(const TTableMeta& table) {
    auto meta = std::make_unique<TTableMeta>(table);
    meta->Id = --m_lastSessionId;
    m_sessionTables.push_back(std::move(meta));
}

const TProcedureMeta* TCatalog::FindProcedure(const QStringList& parts) const {
    auto [owner, name] = SplitName(parts);
    return m_proceduresByKey.value(Key(owner.isEmpty() ? Dbo : owner, name));
}

// Example: "[dbo].[Generator]" splits into dbo and Generator. A "." inside brackets stays part of
// the name, and only the last part is trimmed.
std::optional<qint64> TCatalog::ObjectId(const QString& name) const {
    // The name text may itself be bracketed or owner-qualified: N'[dbo].[Generator]'.
    QStringList parts;
    QString current;
    bool bracket = false;
    for (const QChar c : name) {
        if (bracket) {
            if (c == QLatin1Char(']'))
                bracket = false;
            else
                current += c;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char('.')) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current.trimmed());
    // Looks at tables, procedures, triggers and constraints in that order, so the first kind with
    // the name wins. System tables give no id.
    if (const TTableMeta* table = FindTable(parts); table && !table->System)
        return table->Id;
    if (const TProcedureMeta* procedure = FindProcedure(parts))
        return procedure->Id;
    if (const TTriggerMeta* trigger = FindTrigger(parts))
        return trigger->Id;
    auto [owner, shortName] = SplitName(parts);
    // Only constraints that have a sysobjects type are in this map.
    const auto constraint = m_constraintsByName.find(Key(owner.isEmpty() ? Dbo : owner, shortName));
    if (constraint != m_constraintsByName.end())
        return constraint.value();
    return std::nullopt;
}

// Returns two-character codes like sysobjects' type column, or an empty string when no object has
// the id.
QString TCatalog::ObjectType(qint64 id) const {
    if (const TTableMeta* table = m_tablesById.value(id))
        return table->View ? QStringLiteral("V ") : QStringLiteral("U ");
    if (id < 0 && TableById(id)) // a #table of this connection
        return QStringLiteral("U ");
    for (const auto& procedure : m_procedures)
        if (procedure->Id == id)
            return QStringLiteral("P ");
    for (const auto& trigger : m_triggers)
        if (trigger->Id == id)
            return QStringLiteral("TR");
    return m_constraintTypes.value(id);
}

// Excludes system tables, so only stored tables and views are listed.
std::vector<const TTableMeta*> TCatalog::Tables() const {
    std::vector<const TTableMeta*> tables;
    for (const auto& table : m_tables)
        if (!table->System)
            tables.push_back(table.get());
    return tables;
}

// The break adds each table at most once, and a table that references itself is included. Session
// tables are not searched.
std::vector<const TTableMeta*> TCatalog::ReferencingTables(qint64 tableId) const {
    std::vector<const TTableMeta*> result;
    for (const auto& table : m_tables) {
        for (const TConstraintMeta& constraint : table->Constraints) {
            if (constraint.Kind == TKeyKind::ForeignKey && constraint.RefTableId == tableId) {
                result.push_back(table.get());
                break;
            }
        }
    }
    return result;
}

// A dbo name stays bare; any other owner gives a single name such as "sales.Orders".
QString TCatalog::StorageName(const QString& owner, const QString& name) {
    if (owner.compare(Dbo, Qt::CaseInsensitive) == 0)
        return name;
    return owner + QLatin1Char('.') + name;
}

// Writes the object row first, because its rowid becomes the table's id. Columns then get ordinals
// from 1, and each constraint receives its own id.
void TCatalog::AddTable(TTableMeta& table) {
    TSqliteStatement object(m_db, QStringLiteral("INSERT INTO __digest_objects (owner, name, "
                                                 "xtype, storage) VALUES (?, ?, ?, ?)"));
    object.BindText(1, table.Owner);
    object.BindText(2, table.Name);
    object.BindText(3, table.View ? QStringLiteral("V") : QStringLiteral("U"));
    object.BindText(4, table.Storage);
    object.Step();
    table.Id = sqlite3_last_insert_rowid(m_db);
    int ordinal = 1;
    for (const TColumnMeta& meta : table.Columns)
        InsertColumn(table.Id, ordinal++, meta);
    for (TConstraintMeta& constraint : table.Constraints) {
        // A RefTableId of 0 marks a reference to the table being created, which had no id until
        // the insert above.
        if (constraint.Kind == TKeyKind::ForeignKey && constraint.RefTableId == 0)
            constraint.RefTableId = table.Id; // the table references itself
        AddConstraint(table.Id, constraint);
    }
}

void TCatalog::InsertColumn(qint64 tableId, int ordinal, const TColumnMeta& meta) {
    TSqliteStatement column(
        m_db, QStringLiteral("INSERT INTO __digest_columns (object_id, ordinal, name, type, "
                             "length, precision, scale, nullable, is_identity, seed, step, "
                             "default_text, case_sensitive) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?, ?, ?)"));
    column.BindInt(1, tableId);
    column.BindInt(2, ordinal);
    column.BindText(3, meta.Name);
    column.BindText(4, meta.Type.BaseName());
    column.BindInt(5, meta.Type.Length);
    column.BindInt(6, meta.Type.Precision);
    column.BindInt(7, meta.Type.Scale);
    column.BindInt(8, meta.Nullable ? 1 : 0);
    column.BindInt(9, meta.Identity ? 1 : 0);
    column.BindInt(10, meta.Seed);
    column.BindInt(11, meta.Step);
    // An empty default leaves parameter 12 unbound, and SQLite stores an unbound parameter as
    // NULL.
    if (!meta.DefaultText.isEmpty())
        column.BindText(12, meta.DefaultText);
    column.BindInt(13, meta.CaseSensitive ? 1 : 0);
    column.Step();
}

void TCatalog::AddColumn(const TTableMeta& table, const TColumnMeta& column) {
    // The ordinal comes from the Columns already in the table, so the new column must not yet be
    // in that vector when this is called.
    InsertColumn(table.Id, static_cast<int>(table.Columns.size()) + 1, column);
}

// Does nothing when no column has the name.
void TCatalog::DropColumn(const TTableMeta& table, const QString& column) {
    const int index = table.ColumnIndex(column);
    if (index < 0)
        return;
    TSqliteStatement drop(
        m_db, QStringLiteral("DELETE FROM __digest_columns WHERE object_id = ? AND ordinal = ?"));
    drop.BindInt(1, table.Id);
    drop.BindInt(2, index + 1);
    drop.Step();
    // The columns after it move up one place, in order, so no two share an ordinal.
    for (int ordinal = index + 2; ordinal <= static_cast<int>(table.Columns.size()); ++ordinal) {
        TSqliteStatement move(m_db, QStringLiteral("UPDATE __digest_columns SET ordinal = ? WHERE "
                                                   "object_id = ? AND ordinal = ?"));
        move.BindInt(1, ordinal - 1);
        move.BindInt(2, table.Id);
        move.BindInt(3, ordinal);
        move.Step();
    }
}

// Finds the column by name and updates its type, nullability, default and case flag. Identity,
// seed and step keep their stored values.
void TCatalog::AlterColumn(const TTableMeta& table, const TColumnMeta& column) {
    const int index = table.ColumnIndex(column.Name);
    if (index < 0)
        return;
    TSqliteStatement update(
        m_db, QStringLiteral("UPDATE __digest_columns SET type = ?, length = ?, precision = ?, "
                             "scale = ?, nullable = ?, default_text = ?, case_sensitive = ? "
                             "WHERE object_id = ? AND ordinal = ?"));
    update.BindText(1, column.Type.BaseName());
    update.BindInt(2, column.Type.Length);
    update.BindInt(3, column.Type.Precision);
    update.BindInt(4, column.Type.Scale);
    update.BindInt(5, column.Nullable ? 1 : 0);
    // An empty default binds nothing, so the stored default becomes NULL.
    if (!column.DefaultText.isEmpty())
        update.BindText(6, column.DefaultText);
    update.BindInt(7, column.CaseSensitive ? 1 : 0);
    update.BindInt(8, table.Id);
    update.BindInt(9, index + 1);
    update.Step();
}

void TCatalog::DropConstraint(qint64 id) {
    // Takes the constraint's row id, not the offset id that sysobjects shows.
    TSqliteStatement drop(m_db, QStringLiteral("DELETE FROM __digest_constraints WHERE id = ?"));
    drop.BindInt(1, id);
    drop.Step();
}

void TCatalog::AddConstraint(qint64 tableId, TConstraintMeta& constraint) {
    TSqliteStatement insert(
        m_db, QStringLiteral("INSERT INTO __digest_constraints (object_id, name, kind, columns, "
                             "ref_object_id, ref_columns, text) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    insert.BindInt(1, tableId);
    insert.BindText(2, constraint.Name);
    insert.BindText(3, KindCode(constraint.Kind));
    insert.BindText(4, constraint.Columns.join(QLatin1Char(',')));
    insert.BindInt(5, constraint.RefTableId);
    insert.BindText(6, constraint.RefColumns.join(QLatin1Char(',')));
    insert.BindText(7, constraint.Text);
    insert.Step();
    // The rowid of the insert just made becomes the constraint's id, and Reload offsets it for
    // sysobjects.
    constraint.Id = sqlite3_last_insert_rowid(m_db);
}

void TCatalog::DropTable(qint64 id) {
    // Session tables exist only in memory, so they are removed from the list alone.
    if (id < 0) {
        std::erase_if(m_sessionTables, [id](const auto& table) { return table->Id == id; });
        return;
    }
    for (const char* sql : {"DELETE FROM __digest_columns WHERE object_id = ?",
                            "DELETE FROM __digest_constraints WHERE object_id = ?",
                            "DELETE FROM __digest_objects WHERE id = ?"}) {
        TSqliteStatement statement(m_db, QString::fromLatin1(sql));
        statement.BindInt(1, id);
        statement.Step();
    }
    // A table's triggers go with it.
    TSqliteStatement triggers(
        m_db, QStringLiteral("DELETE FROM __digest_objects WHERE xtype = 'TR' AND storage = ?"));
    triggers.BindText(1, QString::number(id));
    triggers.Step();
}

void TCatalog::AddProcedure(TProcedureMeta& procedure) {
    TSqliteStatement object(m_db, QStringLiteral("INSERT INTO __digest_objects (owner, name, "
                                                 "xtype, definition) VALUES (?, ?, 'P', ?)"));
    object.BindText(1, procedure.Owner);
    object.BindText(2, procedure.Name);
    object.BindText(3, procedure.Text);
    object.Step();
    // The object rowid becomes the procedure's id, which ObjectId and ObjectType report.
    procedure.Id = sqlite3_last_insert_rowid(m_db);
}

void TCatalog::AddTrigger(TTriggerMeta& trigger) {
    TSqliteStatement object(m_db, QStringLiteral("INSERT INTO __digest_objects (owner, name, "
                                                 "xtype, storage, definition) VALUES (?, ?, 'TR', "
                                                 "?, ?)"));
    object.BindText(1, trigger.Owner);
    object.BindText(2, trigger.Name);
    // The table id goes into the storage column as text, where Reload and DropTable look for it.
    object.BindText(3, QString::number(trigger.TableId));
    object.BindText(4, trigger.Text);
    object.Step();
    trigger.Id = sqlite3_last_insert_rowid(m_db);
}

// Linear search comparing case-folded keys; a missing owner means dbo.
const TTriggerMeta* TCatalog::FindTrigger(const QStringList& parts) const {
    auto [owner, name] = SplitName(parts);
    for (const auto& trigger : m_triggers)
        if (Key(trigger->Owner, trigger->Name) == Key(owner.isEmpty() ? Dbo : owner, name))
            return trigger.get();
    return nullptr;
}

// Triggers whose stored table id equals tableId, in load order.
std::vector<const TTriggerMeta*> TCatalog::Triggers(qint64 tableId) const {
    std::vector<const TTriggerMeta*> found;
    for (const auto& trigger : m_triggers)
        if (trigger->TableId == tableId)
            found.push_back(trigger.get());
    return found;
}

void TCatalog::DropProcedure(qint64 id) {
    // Deletes the object row with this id without checking its type.
    TSqliteStatement statement(m_db, QStringLiteral("DELETE FROM __digest_objects WHERE id = ?"));
    statement.BindInt(1, id);
    statement.Step();
}

// Increments user_version without updating m_version, so the next Refresh on every catalog of the
// file, this one included, reloads.
void TCatalog::Touch() {
    TSqliteStatement version(m_db, QStringLiteral("PRAGMA user_version"));
    version.Step();
    const qint64 next = version.Int(0) + 1;
    ExecSqlite(m_db, QStringLiteral("PRAGMA user_version = %1").arg(next));
}

} // namespace Digest::Embedded
