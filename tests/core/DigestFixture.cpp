#include "DigestFixture.h"

#include "core/SqlLiterals.h"
#include "data/Field.h"
#include "sample/SampleDatabase.h"
#include "support/TestBackend.h"

namespace Digest::Testing {

using namespace Qt::StringLiterals;

TDialogResult TScriptedDialogs::Run(TDigestDialogKind kind, TCommonDigest&,
                                    const TArrayFields& fields, const TOperationHooks& hooks) {
    ++m_runs;
    TDialogResult result;
    if (m_answers.empty() || m_answers.front().first != kind) {
        ADD_FAILURE() << "unexpected dialog " << kind;
        return result;
    }
    const TAnswer answer = m_answers.front().second;
    m_answers.pop_front();
    result.Fields = std::make_unique<TArrayFields>(fields);
    result.Confirmed = answer(*result.Fields, result.Text);
    // The dialog asks the before hook once the values are in.
    if (result.Confirmed && hooks.OnBefore && !hooks.OnBefore(nullptr, result.Fields.get()))
        result.Confirmed = false;
    return result;
}

QString TScriptedDialogs::FindCriteria(TCommonDigest&, const TArrayFields& fields) {
    QString text;
    for (const auto& field : fields) {
        if (field->Value().isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += field->Name() + u" = "_s + FieldToSQL(*field, u"N"_s);
    }
    return text;
}

void DigestFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui);
    m_connection.SetConnectionString(Database(u"sample"_s, 40));
    m_query.SetConnection(&m_connection);
}

void DigestFixture::TearDown() {
    m_digest.reset();
    m_installer.reset();
    EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
}

QString DigestFixture::Database(const QString& name, int products) {
    const QString text = TestDatabase(m_dir.path(), name);
    if (products > 0) {
        TConnection connection;
        connection.SetConnectionString(text);
        CreateSampleDatabase(connection.Session(), products);
    }
    return text;
}

TCommonDigest& DigestFixture::MakeDigest(const QString& baseSql, const QString& table) {
    m_digest.reset();
    m_digest = std::make_unique<TCommonDigest>(&m_query, baseSql, table);
    return *m_digest;
}

void DigestFixture::Exec(const QString& sql) {
    m_connection.Execute(sql);
}

QString DigestFixture::Scalar(const QString& sql) {
    TQuery query;
    query.SetConnection(&m_connection);
    query.SetSQL(sql);
    query.Open();
    return query.IsEmpty() ? QString() : query.Field(0).AsString();
}

QStringList DigestFixture::Names(const TArrayFields& fields) {
    QStringList names;
    for (const auto& field : fields)
        names.append(field->Name());
    return names;
}

} // namespace Digest::Testing
