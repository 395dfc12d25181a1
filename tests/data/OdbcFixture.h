#pragma once

#include "data/Connection.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>

namespace Digest {

/// UTF-8 literals as a list of texts, for comparisons.
inline QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

/// A connection through the SQLite ODBC driver to a fresh database file, with a small product
/// table and a table of documents per product.
class TOdbcFixture : public ::testing::Test {
protected:
    void SetUp() override;

    /// The connection string for the fixture's database file.
    QString ConnectionString() const;
    void Exec(const char* sql) { m_connection.Execute(QString::fromUtf8(sql)); }

    QTemporaryDir m_dir;
    QString m_odbcBackendString;
    TConnection m_connection;
};

} // namespace Digest
