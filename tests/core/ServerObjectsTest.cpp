// Creation of the key generator's server objects on the embedded server.
#include "core/ServerObjects.h"

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/Query.h"
#include "support/QtPrinters.h"
#include "support/TestBackend.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

// The embedded server's number for a construct it does not support yet.
constexpr int kNotSupported = 40001;

class ServerObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_connection.SetConnectionString(Testing::TestDatabase(m_dir.path(), u"bootstrap"_s));
        m_query.SetConnection(&m_connection);
    }

    // Runs the bootstrap; skips the test when the engine lacks a construct it needs.
    bool Create(const QString& name, const QString& statement, const QString& property) {
        try {
            return CreateServerObject(m_query, name, statement, property);
        } catch (const EDataError& e) {
            if (e.Number() == kNotSupported)
                m_unsupported = e.Message();
            throw;
        }
    }

    int NextKey(const QString& name) {
        m_query.SetSQL(u"declare @Value int exec @Value = Gen_CDVOC N'"_s + name +
                       u"' select @Value"_s);
        m_query.Open();
        const int value = static_cast<int>(m_query.Field(0).AsInteger());
        m_query.Close();
        return value;
    }

    QTemporaryDir m_dir;
    TConnection m_connection;
    TQuery m_query;
    QString m_unsupported;
};

#define SKIP_IF_UNSUPPORTED(statement)                                                             \
    try {                                                                                          \
        statement;                                                                                 \
    } catch (const EDataError& e) {                                                                \
        if (!m_unsupported.isEmpty())                                                              \
            GTEST_SKIP() << "embedded server lacks the bootstrap batch: "                          \
                         << m_unsupported.toStdString();                                           \
        FAIL() << e.Message().toStdString();                                                       \
    }

} // namespace

TEST_F(ServerObjects, CreatedOnceThenFound) {
    SKIP_IF_UNSUPPORTED({
        EXPECT_TRUE(Create(u"Gen_CDVOC"_s, GenCDVOCProcedureText, u"IsProcedure"_s));
        EXPECT_TRUE(Create(u"Generator"_s, GeneratorTableText, u"IsUserTable"_s));
        // A second run finds both and changes nothing.
        EXPECT_FALSE(Create(u"Gen_CDVOC"_s, GenCDVOCProcedureText, u"IsProcedure"_s));
        EXPECT_FALSE(Create(u"Generator"_s, GeneratorTableText, u"IsUserTable"_s));

        // The generator counts per name, case-insensitively, from 1.
        EXPECT_EQ(NextKey(u"ProductID"_s), 1);
        EXPECT_EQ(NextKey(u"ProductID"_s), 2);
        EXPECT_EQ(NextKey(u"productid"_s), 3);
        EXPECT_EQ(NextKey(u"DocumentID"_s), 1);
    });
}

TEST_F(ServerObjects, ApostrophesCannotEndTheLiteral) {
    // A table named with an apostrophe: its statement reaches the server whole.
    SKIP_IF_UNSUPPORTED({
        EXPECT_TRUE(Create(u"O'Brien"_s, u"CREATE TABLE [O'Brien] (a int)"_s, u"IsUserTable"_s));
        EXPECT_FALSE(Create(u"O'Brien"_s, u"CREATE TABLE [O'Brien] (a int)"_s, u"IsUserTable"_s));
        // The property is checked, not only the name.
        EXPECT_THROW(Create(u"O'Brien"_s, u"CREATE TABLE [O'Brien] (a int)"_s, u"IsProcedure"_s),
                     EDataError);
    });
}
