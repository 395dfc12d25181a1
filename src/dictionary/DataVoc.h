#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace Digest {

class TArrayFields;
class TConnection;
class TFieldInfo;
class TQuery;

/// The data dictionary of one database: the table DATAVOC (created when missing), whose entries
/// give readable names to field names (type 0 or NULL) and to table names (type 1). Identifiers
/// compare without regard to case; of several entries of one type and identifier, the first the
/// server returns wins. Entries are read when the dictionary is made and on Refresh.
class TDataVoc {
public:
    /// Opens a connection of its own, creates the table VocName when missing and reads it.
    /// \throws EDataError when the database cannot be reached, the table cannot be created or
    /// its entries cannot be read
    TDataVoc(const QString& vocName, const QString& connectionString);
    ~TDataVoc();
    TDataVoc(const TDataVoc&) = delete;
    TDataVoc& operator=(const TDataVoc&) = delete;

    /// Reads the field and table entries anew. \throws EDataError; the entries read before stay
    void Refresh();
    /// The readable name of Ident among the table (IsTable) or field entries; Ident itself when
    /// there is none.
    QString Lookup(const QString& ident, bool isTable) const;
    /// The name a field is shown under: the entry of its name without owner part and numeric
    /// suffix ("Name" for "p.Name_2"), else its current display name; a suffixed field without
    /// an entry is shown under its base name.
    QString FieldDisplayName(const TFieldInfo& field) const;
    /// Every descriptor's display name := FieldDisplayName of it.
    void ApplyNames(TArrayFields& fields) const;
    /// The identifiers of the table entries, in the server's row order (repeats included).
    const QStringList& TableIdentifiers() const { return m_tableIdentifiers; }

    /// The dictionary table's name.
    const QString& VocName() const { return m_vocName; }
    /// The dictionary's own connection, for statements on its table.
    TConnection& Connection() const { return *m_connection; }

    /// The statement that creates the dictionary table.
    static const QString DataVocTableText;

private:
    using TEntries = QHash<QString, QString>;
    /// Reads the entries of one type from the query's statement; the first of an identifier wins.
    void ReadEntries(TQuery& query, TEntries& entries, QStringList* identifiers);

    QString m_vocName;
    std::unique_ptr<TConnection> m_connection;
    std::unique_ptr<TQuery> m_fieldEntries;
    std::unique_ptr<TQuery> m_tableEntries;
    // Case-folded identifier -> readable name.
    TEntries m_fields;
    TEntries m_tables;
    QStringList m_tableIdentifiers;
};

/// The dictionary "DataVoc" of the database ConnectionString leads to: made on the first call for
/// that database, the same object on every later call for it. A program that switches databases
/// gets the names of each. \throws EDataError as TDataVoc's constructor
TDataVoc& GetDataVoc(const QString& connectionString);

/// Frees every dictionary (the program's end does it); the next GetDataVoc reads its database
/// anew.
void FreeDataVocs();

} // namespace Digest
