/*
 * Holds one prepared SQLite statement and translates SQLite failures into the engine's EDataError.
 * The constructor prepares the statement. Values are then bound with Bind, BindText or BindInt,
 * rows are read by calling Step until it returns false, and Reset readies the statement for
 * another run. Ownership passes on move, and the destructor finalizes the statement. Failures from
 * preparing, stepping and ExecSqlite all pass through SqliteError.
 */
#include "embedded/SqliteStatement.h"

#include "embedded/ServerErrors.h"

#include <QDateTime>
#include <QFileInfo>
#include <utility>

namespace Digest::Embedded {

TSqliteStatement::TSqliteStatement(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    // The byte length is passed so no terminator is needed. With a null tail pointer, only the
    // first statement in the text is compiled.
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        // A translation nested deeper than SQLite's parser or expression limit takes.
        const QByteArrayView message(sqlite3_errmsg(db));
        // Only these two SQLite messages become the nesting error; every other prepare failure
        // goes through ThrowSqliteError.
        if (message == "parser stack overflow" ||
            message.startsWith("Expression tree is too large"))
            throw ServerErrors::NestedTooDeeply();
        ThrowSqliteError(db);
    }
}

// The moved-from object keeps a null handle, and finalizing a null handle is a no-op in SQLite, so
// destroying it does nothing.
TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
    if (this != &other) {
        // The current statement is released before taking the other's; the self-check keeps the
        // object from finalizing its own statement.
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

TSqliteStatement::~TSqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void TSqliteStatement::Bind(int index, const QVariant& value) {
    // The null check comes first, so a null QVariant of any type binds SQL NULL.
    if (value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(m_stmt, index, bytes.constData(),
                            static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
        // All three date kinds are bound as one text layout with milliseconds. A date gets
        // midnight and a time gets the date 1900-01-01, so stored values compare consistently as
        // text.
        BindText(index, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        break;
    case QMetaType::QDate:
        BindText(index, value.toDate().toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral(" 00:00:00.000"));
        break;
    case QMetaType::QTime:
        BindText(index, QStringLiteral("1900-01-01 ") +
                            value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
        break;
    default:
        // Any other type, strings included, is bound as its toString text.
        BindText(index, value.toString());
        break;
    }
}

void TSqliteStatement::BindText(int index, const QString& value) {
    // SQLite expects the length in bytes, not UTF-16 code units. SQLITE_TRANSIENT makes SQLite
    // copy the data before the temporary string goes away.
    sqlite3_bind_text16(m_stmt, index, value.utf16(),
                        static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

void TSqliteStatement::BindInt(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

bool TSqliteStatement::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any result other than a row or done throws, because ThrowSqliteError never returns.
    ThrowSqliteError(sqlite3_db_handle(m_stmt));
}

void TSqliteStatement::Reset() {
    sqlite3_reset(m_stmt);
    // Clearing the bindings after the reset means the next run starts with every parameter NULL.
    sqlite3_clear_bindings(m_stmt);
}

QString TSqliteStatement::Text(int column) const {
    // SQLite requires text16 to be fetched before bytes16 so that the byte count matches this
    // UTF-16 form. The byte count is halved to get QChar units.
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
    if (!data)
        return QString();
    return QString(reinterpret_cast<const QChar*>(data),
                   sqlite3_column_bytes16(m_stmt, column) / 2);
}

void ExecSqlite(sqlite3* db, const QString& sql) {
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text. Its message is allocated by SQLite and is
    // freed here before the throw.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw SqliteError(db, text);
    }
}

void ThrowSqliteError(sqlite3* db) {
    throw SqliteError(db, QString::fromUtf8(sqlite3_errmsg(db)));
}

EDataError SqliteError(sqlite3* db, const QString& text) {
    // An engine error carried in the message text is recovered first, before SQLite's own result
    // code is consulted.
    if (auto error = ServerErrors::Decode(text))
        return *error;
    // SQLite's sum() of 64-bit integers past their range.
    if (text == QLatin1StringView("integer overflow"))
        return ServerErrors::ArithmeticOverflow(QStringLiteral("bigint"));
    // Masking with 0xFF reduces the extended code to its primary result code.
    switch (sqlite3_extended_errcode(db) & 0xFF) {
    case SQLITE_BUSY:
        return ServerErrors::LockTimeout();
    case SQLITE_READONLY:
        // The catalog's name is the file's, as the data folder keeps it.
        return ServerErrors::ReadOnlyDatabase(
            QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))).completeBaseName());
    default:
        return ServerErrors::Storage(text);
    }
}

} // namespace Digest::Embedded
