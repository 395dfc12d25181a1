#pragma once

#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {

/// A fresh embedded database in a temporary folder, with helpers that run statements and read
/// their results as text.
class TEmbeddedFixture : public ::testing::Test {
protected:
    void SetUp() override;

    /// Opens another connection to the same database file.
    std::unique_ptr<TDriverSession> Connect() const;
    /// Runs a batch and walks all of its results.
    void Exec(const QString& sql, const std::vector<QVariant>& params = {});
    /// The first row set of a batch, each row as its cells' text joined by "|" (NULL as "NULL").
    QStringList Rows(const QString& sql, const std::vector<QVariant>& params = {});
    /// Every row set of a batch, as Rows gives each.
    std::vector<QStringList> AllRows(const QString& sql);
    /// The first row set's columns.
    TRecordBuffer Fetch(const QString& sql, const std::vector<QVariant>& params = {});
    /// The message of the error a batch raises, empty when it raises none.
    QString Error(const QString& sql, const std::vector<QVariant>& params = {});
    int ErrorNumber(const QString& sql);
    /// What a batch sends back, in order, reading on past errors as a shell does: rows as Rows
    /// gives them, "(n rows affected)", "Msg n" for an error, PRINT texts as they are.
    QStringList Transcript(const QString& sql, const std::vector<QVariant>& params = {});

    static QStringList Texts(const TRecordBuffer& buffer);
    /// UTF-8 literals as a list, for tables of expected rows.
    static QStringList Utf8(const std::vector<const char*>& texts);

    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<TDriverSession> m_session;
};

} // namespace Digest::Testing
