/*
 * Shows a digest with its standard dialogs, passes form scripts to the scripted interface, reads
 * single values from the sample database and collects the texts of message boxes and detailed
 * messages.
 */
#include "DigestDialogsFixture.h"

#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"

namespace Digest::Testing {

TSimpleDigest& DigestDialogsFixture::ShowStandardDigest(const QString& sql, const QString& table) {
    TSimpleDigest& d = MakeDigest(nullptr, sql, table);
    d.SetDialogs(d.StandardDialogs());
    d.ApplyFields();
    d.Reload(true);
    ShowDigest();
    return d;
}

void DigestDialogsFixture::AnswerForm(std::function<void(TfmChange& form)> script) {
    m_ui.AnswerModal(FormAnswer(std::move(script)));
}

QString DigestDialogsFixture::Scalar(const QString& sql) {
    TConnection connection;
    // A connection of its own, so reading does not move the digest's query.
    connection.SetConnectionString(m_connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    // No row gives a null string; otherwise the first column of the first row.
    return query.IsEmpty() ? QString() : query.Field(0).AsString();
}

QStringList DigestDialogsFixture::Shown() const {
    QStringList texts;
    for (const TUiCall& call : m_ui.Calls())
        if (call.Call == ucMessageBox || call.Call == ucDetailedMessage)
            texts << call.Text;
    return texts;
}

} // namespace Digest::Testing
