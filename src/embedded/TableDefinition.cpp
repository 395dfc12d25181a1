#include "embedded/TableDefinition.h"

#include "embedded/ServerErrors.h"
#include "embedded/SqliteStatement.h"
#include "embedded/Translator.h"

namespace Digest::Embedded {

namespace {

qsizetype QuotedEnd(const QString& sql, qsizetype at) {
    const QChar close = sql[at] == u'[' ? QChar(u']') : sql[at];
    for (qsizetype p = at + 1; p < sql.size(); ++p) {
        if (sql[p] != close)
            continue;
        if (p + 1 < sql.size() && sql[p + 1] == close && close != u']') {
            ++p;
            continue;
        }
        return p + 1;
    }
    return sql.size();
}

} // namespace

QString TableSql(sqlite3* db, const QString& storage) {
    TSqliteStatement schema(
        db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?"));
    schema.BindText(1, storage);
    if (!schema.Step())
        throw ServerErrors::Storage(QStringLiteral("no table %1").arg(storage));
    return schema.Text(0);
}

// SQLite's documented way to change a table's clauses in place; a foreign key or a check
// taken out or put back changes nothing stored in the rows.
void SetTableSql(sqlite3* db, const QString& storage, const QString& sql) {
    TSqliteStatement version(db, QStringLiteral("PRAGMA schema_version"));
    version.Step();
    const qint64 next = version.Int(0) + 1;
    ExecSqlite(db, QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        TSqliteStatement update(db, QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE type = "
                                                   "'table' AND name = ?"));
        update.BindText(1, sql);
        update.BindText(2, storage);
        update.Step();
        ExecSqlite(db, QStringLiteral("PRAGMA schema_version = %1").arg(next));
    } catch (...) {
        sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    ExecSqlite(db, QStringLiteral("PRAGMA writable_schema = OFF"));
}

/// Where the element of a CREATE TABLE's list that starts with Prefix is, with the comma before
/// it: [start, end). Nothing when the list has none.
std::optional<std::pair<qsizetype, qsizetype>> FindElement(const QString& sql,
                                                           const QString& prefix) {
    int depth = 0;
    qsizetype separator = -1; // the "(" or "," before the element being looked at
    bool atStart = false;
    for (qsizetype at = 0; at < sql.size();) {
        const QChar c = sql[at];
        if (atStart && !c.isSpace()) {
            atStart = false;
            if (QStringView(sql).mid(at).startsWith(prefix)) {
                // The element runs to the next "," or the ")" of the list.
                int inner = 0;
                qsizetype p = at;
                while (p < sql.size()) {
                    const QChar d = sql[p];
                    if (d == u'"' || d == u'\'' || d == u'[' || d == u'`') {
                        p = QuotedEnd(sql, p);
                        continue;
                    }
                    if (d == u'(')
                        ++inner;
                    else if (d == u')' && --inner < 0)
                        break;
                    else if (d == u',' && inner == 0)
                        break;
                    ++p;
                }
                return std::make_pair(
                    sql[separator] == u',' ? separator : at,
                    sql[separator] == u',' || p >= sql.size() || sql[p] != u',' ? p : p + 1);
            }
        }
        if (c == u'"' || c == u'\'' || c == u'[' || c == u'`') {
            at = QuotedEnd(sql, at);
            continue;
        }
        if (c == u'(') {
            if (++depth == 1) {
                separator = at;
                atStart = true;
            }
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 1) {
            separator = at;
            atStart = true;
        }
        ++at;
    }
    return std::nullopt;
}

void ReplaceColumn(sqlite3* db, const QString& storage, const QString& column,
                   const QString& definition) {
    QString sql = TableSql(db, storage);
    const auto element = FindElement(sql, TTranslator::Quote(column) + QLatin1Char(' '));
    if (!element)
        throw ServerErrors::Storage(QStringLiteral("no column %1 in %2").arg(column, storage));
    // The element found keeps the comma before it, or after it when it is the first.
    QString text = sql.mid(element->first, element->second - element->first);
    const bool before = text.startsWith(QLatin1Char(','));
    const bool after = !before && text.trimmed().endsWith(QLatin1Char(','));
    sql.replace(element->first, element->second - element->first,
                (before ? QStringLiteral(", ") : QString()) + definition +
                    (after ? QStringLiteral(", ") : QString()));
    SetTableSql(db, storage, sql);
}

} // namespace Digest::Embedded
