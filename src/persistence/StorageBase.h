#pragma once

#include <QString>
#include <memory>

class QIODevice;

namespace Digest {

class TConnection;
class TQuery;

/// A small store of named binary records in the application's database: table DataStorage (with
/// DataParams for parameters of a record), created on first use. A record is addressed by an
/// operator code, a name and a data type; where several rows match, the first (lowest CDData)
/// is the record. The name and codes travel as bound parameters, so any name works.
class TStorageBase {
public:
    /// Connection: the connection to use (not owned). Without one the store opens its own, from
    /// ConnectionString or, when that is empty, from the database definition named DatabaseName.
    /// The store's tables are looked for once per database in a process.
    /// \throws EDataError or EDigestError when there is no connection or the tables cannot be
    /// checked or created
    TStorageBase(int operCode, TConnection* connection, const QString& databaseName = QString(),
                 const QString& connectionString = QString());
    virtual ~TStorageBase();
    TStorageBase(const TStorageBase&) = delete;
    TStorageBase& operator=(const TStorageBase&) = delete;

    /// Copies the record's content into Stream at its position, then rewinds Stream.
    /// \returns false when there is no such record or it cannot be read (Stream untouched)
    bool LoadData(const QString& name, QIODevice& stream);
    /// Writes the whole content of Stream as the record's content, replacing what it held: the
    /// first matching row is updated, else a row is inserted, in one transaction.
    /// \returns false when it could not be written (the table is then as it was)
    bool SaveData(const QString& name, QIODevice& stream, const QString& description);
    /// Deletes the record and its parameters in one transaction. \returns false on any error
    bool DeleteData(const QString& name);

    /// The operator code of the records.
    int OperCode() const { return m_operCode; }
    /// The database definition named at creation, empty when none.
    const QString& DatabaseName() const { return m_databaseName; }
    /// Whether the store opened a connection of its own.
    bool OwnsConnection() const { return m_ownConnection != nullptr; }
    /// The query the store runs its statements on.
    TQuery& StorageQuery() const { return *m_storageQuery; }
    /// CDDataType of the store's records: 0 here, 6 for saved digest settings.
    quint8 DataType() const { return m_dataType; }

    /// The condition addressing a record: operator code, name and data type as the parameters
    /// :CDOper, :Name and :CDDataType.
    static QString BuildWhere();

    /// The statement that creates DataStorage.
    static const QString DataStorageTableText;
    /// The statement that creates DataParams.
    static const QString DataParamsTableText;

protected:
    /// As the public constructor, for records of data type DataType.
    TStorageBase(int operCode, TConnection* connection, const QString& databaseName,
                 const QString& connectionString, quint8 dataType);

private:
    void CreateTables();
    void BindWhere(const QString& name);
    void RollbackOpenTransaction();

    int m_operCode = 0;
    QString m_databaseName;
    quint8 m_dataType = 0;
    std::unique_ptr<TConnection> m_ownConnection;
    std::unique_ptr<TQuery> m_storageQuery;
};

} // namespace Digest
