#pragma once

#include "embedded/SqlType.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace Digest::Embedded {

/// One column as SQL Server declared it.
/// Creates the TEMP views behind INFORMATION_SCHEMA's and sys's views on Db (CatalogViews.cpp).
/// \throws EDataError
void CreateCatalogViews(sqlite3* db);

struct TColumnMeta {
    QString Name;
    TSqlType Type;
    bool Nullable = true;
    bool Identity = false;
    qint64 Seed = 1;
    qint64 Step = 1;
    QString DefaultText;        ///< the default as written, empty for none
    bool CaseSensitive = false; ///< a _CS_ or _BIN collation
};

enum class TKeyKind { PrimaryKey, Unique, UniqueIndex, Index, ForeignKey, Check, Default };

/// A named constraint or index of a table.
struct TConstraintMeta {
    qint64 Id = 0;
    QString Name;
    TKeyKind Kind = TKeyKind::PrimaryKey;
    QStringList Columns;
    qint64 RefTableId = 0; ///< the referenced table of a foreign key
    QStringList RefColumns;
    QString Text; ///< the condition of a check, the value of a default
};

struct TTableMeta {
    qint64 Id = 0;
    QString Owner; ///< "dbo" for tables created without one
    QString Name;
    QString Storage;     ///< the SQLite table holding the rows
    bool System = false; ///< a view of the catalog (sysobjects)
    bool View = false;   ///< CREATE VIEW: Storage is a SQLite view
    std::vector<TColumnMeta> Columns;
    std::vector<TConstraintMeta> Constraints;

    /// Index of the column named Name (case-insensitive), -1 if none.
    int ColumnIndex(const QString& name) const;
    const TColumnMeta* Column(const QString& name) const;
    const TColumnMeta* IdentityColumn() const;
    const TConstraintMeta* PrimaryKey() const;
    /// "Production.Product", as SQL Server names the object in its messages.
    QString FullName() const { return Owner + QLatin1Char('.') + Name; }
};

struct TProcedureMeta {
    qint64 Id = 0;
    QString Owner;
    QString Name;
    QString Text; ///< the CREATE PROCEDURE statement as it was sent
};

struct TTriggerMeta {
    qint64 Id = 0;
    QString Owner;
    QString Name;
    qint64 TableId = 0;
    QString Text; ///< the CREATE TRIGGER statement as it was sent
};

/// The SQL Server view of the database: tables with their declared column types, identity,
/// constraints and owners, and procedures with their texts. It lives in tables of the database
/// file itself (__digest_objects, __digest_columns, __digest_constraints), so every connection
/// sees the same, and a change becomes visible to the others through the file's user version.
class TCatalog {
public:
    /// The mark of the engine's files, in the header's application id: their money and decimals
    /// are integers scaled by their column's scale. Files without it come from an earlier engine
    /// that kept them as floats.
    static constexpr int FileMark = 0x44474531;

    /// Creates the catalog tables in a new database. \throws EDataError
    /// Column defaults and checks as SQLite evaluates them, translated from the text they were
    /// written as.
    struct TRetranslation {
        std::function<QString(const TCatalog&, const TColumnMeta&)> Default;
        std::function<QString(const TCatalog&, const TTableMeta&, const QString& check)> Check;
    };

    /// \param retranslation rewrites the defaults of exact columns and the checks in a file of
    /// the older engine
    explicit TCatalog(sqlite3* db, const TRetranslation& retranslation = {});
    TCatalog(const TCatalog&) = delete;
    TCatalog& operator=(const TCatalog&) = delete;
    ~TCatalog();

    /// Reads the catalog again when another connection changed it; true when it did.
    /// \throws EDataError
    bool Refresh();
    /// A number that changes with every change of the catalog.
    int Version() const { return m_version; }
    /// Reads the catalog now. \throws EDataError
    void Reload();

    /// The table named by Parts (name, owner.name or db.owner.name), resolved as SQL Server
    /// does: case-insensitively, dbo when no owner is given. Null when there is none.
    const TTableMeta* FindTable(const QStringList& parts) const;
    const TTableMeta* TableById(qint64 id) const;
    const TProcedureMeta* FindProcedure(const QStringList& parts) const;
    /// The id of a table, procedure or constraint named by a one-to-three-part name text.
    std::optional<qint64> ObjectId(const QString& name) const;
    /// SQL Server's object type letters of Id ("U ", "P ", "PK", "F ", "C ", "UQ", "D "), empty
    /// for an unknown id.
    QString ObjectType(qint64 id) const;
    /// Every table, for system procedures.
    std::vector<const TTableMeta*> Tables() const;
    /// The tables whose foreign keys reference Table.
    std::vector<const TTableMeta*> ReferencingTables(qint64 tableId) const;

    /// The SQLite table name for a new table.
    static QString StorageName(const QString& owner, const QString& name);

    // Changes; the caller runs them inside its statement's transaction.
    /// Records a new table; Ids of the table and its constraints are filled in. \throws EDataError
    void AddTable(TTableMeta& table);
    void DropTable(qint64 id);
    /// Records a column added to a table, after its last one.
    void AddColumn(const TTableMeta& table, const TColumnMeta& column);
    void AddConstraint(qint64 tableId, TConstraintMeta& constraint);
    /// Records a column's new type, nullability, default and collation.
    void AlterColumn(const TTableMeta& table, const TColumnMeta& column);
    void DropConstraint(qint64 id);
    /// Forgets a column of a table; the later ones move up a place.
    void DropColumn(const TTableMeta& table, const QString& column);
    void AddProcedure(TProcedureMeta& procedure);
    /// Records a trigger; its Id is filled in. Dropped as a procedure is.
    void AddTrigger(TTriggerMeta& trigger);
    const TTriggerMeta* FindTrigger(const QStringList& parts) const;
    /// The triggers of a table, in the order they were made.
    std::vector<const TTriggerMeta*> Triggers(qint64 tableId) const;
    /// The table "inserted" and "deleted" name while a trigger runs; null outside one.
    void SetTriggerTables(const TTableMeta* inserted, const TTableMeta* deleted) {
        m_inserted = inserted;
        m_deleted = deleted;
    }
    /// Records a temporary table (#name): this connection's alone, never in the file's
    /// catalog; its Id is negative. DropTable forgets it.
    void AddSessionTable(const TTableMeta& table);
    std::vector<const TTableMeta*> SessionTables() const;
    void DropProcedure(qint64 id);
    /// Marks the catalog changed for the other connections.
    void Touch();

private:
    void EnsureTables();
    void EnsureSysObjectsColumns();
    /// Converts the exact numbers of a file an older engine wrote as floats. \throws EDataError
    void EnsureExactNumbers(const TRetranslation& retranslation);
    bool HasExactNumbers();
    void RewriteClauses(const TTableMeta& table, const TRetranslation& retranslation);
    void InsertColumn(qint64 tableId, int ordinal, const TColumnMeta& column);
    void Exec(const char* sql);
    void AddSystemTables();
    /// INFORMATION_SCHEMA's and sys's views (CatalogViews.cpp).
    void AddCatalogViews();
    static QString Key(const QString& owner, const QString& name);
    /// Owner and name of a one-to-three-part name; owner empty when not given.
    static std::pair<QString, QString> SplitName(const QStringList& parts);

    sqlite3* m_db; // owned by the session
    int m_version = -1;
    std::unique_ptr<class TSqliteStatement> m_versionQuery;
    std::vector<std::unique_ptr<TTableMeta>> m_tables;
    std::vector<std::unique_ptr<TProcedureMeta>> m_procedures;
    std::vector<std::unique_ptr<TTriggerMeta>> m_triggers;
    const TTableMeta* m_inserted = nullptr;
    const TTableMeta* m_deleted = nullptr;
    QHash<QString, TTableMeta*> m_tablesByKey;
    QHash<qint64, TTableMeta*> m_tablesById;
    QHash<QString, TProcedureMeta*> m_proceduresByKey;
    QHash<qint64, QString> m_constraintTypes;
    QHash<QString, qint64> m_constraintsByName;
    std::vector<std::unique_ptr<TTableMeta>> m_sessionTables; ///< #tables, kept over Reload
    qint64 m_lastSessionId = 0;
};

} // namespace Digest::Embedded
