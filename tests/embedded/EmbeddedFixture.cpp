#include "EmbeddedFixture.h"

#include "data/ConnectionString.h"

namespace Digest::Testing {

void TEmbeddedFixture::SetUp() {
    ASSERT_TRUE(m_folder.isValid());
    m_path = m_folder.filePath(QStringLiteral("test.sqlite"));
    m_session = Connect();
}

std::unique_ptr<TDriverSession> TEmbeddedFixture::Connect() const {
    return OpenEmbeddedSession(TConnectionString(
        QStringLiteral("Data Source=(embedded);Initial Catalog=Test;AttachDbFilename=") + m_path));
}

void TEmbeddedFixture::Exec(const QString& sql, const std::vector<QVariant>& params) {
    auto cursor = m_session->Execute(sql, params);
    while (cursor->NextResult()) {
    }
}

QStringList TEmbeddedFixture::Texts(const TRecordBuffer& buffer) {
    QStringList rows;
    for (qsizetype row = 0; row < buffer.RowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < buffer.ColumnCount(); ++column)
            cells.append(buffer.IsNull(row, column) ? QStringLiteral("NULL")
                                                    : buffer.AsString(row, column));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

QStringList TEmbeddedFixture::Utf8(const std::vector<const char*>& texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

TRecordBuffer TEmbeddedFixture::Fetch(const QString& sql, const std::vector<QVariant>& params) {
    auto cursor = m_session->Execute(sql, params);
    do {
        if (cursor->HasColumns()) {
            TRecordBuffer buffer(cursor->Columns());
            cursor->FetchAll(buffer);
            return buffer;
        }
    } while (cursor->NextResult());
    return TRecordBuffer();
}

QStringList TEmbeddedFixture::Rows(const QString& sql, const std::vector<QVariant>& params) {
    return Texts(Fetch(sql, params));
}

std::vector<QStringList> TEmbeddedFixture::AllRows(const QString& sql) {
    std::vector<QStringList> results;
    auto cursor = m_session->Execute(sql, {});
    do {
        if (cursor->HasColumns()) {
            TRecordBuffer buffer(cursor->Columns());
            cursor->FetchAll(buffer);
            results.push_back(Texts(buffer));
        }
    } while (cursor->NextResult());
    return results;
}

QString TEmbeddedFixture::Error(const QString& sql, const std::vector<QVariant>& params) {
    try {
        auto cursor = m_session->Execute(sql, params);
        while (cursor->NextResult()) {
        }
    } catch (const EDataError& error) {
        return error.Message();
    }
    return QString();
}

int TEmbeddedFixture::ErrorNumber(const QString& sql) {
    try {
        Exec(sql);
    } catch (const EDataError& error) {
        return error.Number();
    }
    return 0;
}

QStringList TEmbeddedFixture::Transcript(const QString& sql, const std::vector<QVariant>& params) {
    QStringList lines;
    std::unique_ptr<TDriverCursor> cursor;
    auto messages = [&] { lines.append(m_session->TakeMessages()); };
    try {
        cursor = m_session->Execute(sql, params);
    } catch (const EDataError& error) {
        messages();
        lines.append(QStringLiteral("Msg %1").arg(error.Number()));
        return lines;
    }
    for (;;) {
        messages();
        if (cursor->HasColumns()) {
            TRecordBuffer buffer(cursor->Columns());
            cursor->FetchAll(buffer);
            lines.append(Texts(buffer));
        } else if (cursor->RowsAffected() >= 0) {
            lines.append(QStringLiteral("(%1 rows affected)").arg(cursor->RowsAffected()));
        }
        try {
            if (!cursor->NextResult())
                break;
        } catch (const EDataError& error) {
            messages();
            lines.append(QStringLiteral("Msg %1").arg(error.Number()));
        }
    }
    messages();
    return lines;
}

} // namespace Digest::Testing
