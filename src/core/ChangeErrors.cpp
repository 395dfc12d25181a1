/*
 * Turns a SQL Server error message from a failed change into a text for the user by testing
 * message fragments in a fixed order. For reference and check violations, the table named in the
 * message is shown under its display name from the names list.
 */
#include "core/ChangeErrors.h"

namespace Digest {

using namespace Qt::StringLiterals;

// Example: in ... table "dbo.Goods", column ... the marker search (case-sensitive) finds the text
// after the quote, and the next quote ends it, giving dbo.Goods. Without a closing quote the rest
// of the message is taken. The whole identifier must match a listed TableName, otherwise it is
// returned as is.
QString TableTitleFromMessage(const QString& message, const TDBTablesNames& names) {
    static const QString marker = u"table \""_s;
    const qsizetype start = message.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype end = message.indexOf(u'"', from);
    const QString table = end < 0 ? message.mid(from) : message.mid(from, end - from);
    for (const TDBTableName& name : names)
        if (name.TableName.compare(table, Qt::CaseInsensitive) == 0)
            return name.DisplayName;
    return table;
}

QString TranslateChangeError(const QString& message, const TDBTablesNames& names,
                             const QString& lastSql) {
    // The patterns are fragments of SQL Server's English texts, tested in this order.
    if (message.contains(u"COLUMN REFERENCE"_s) || message.contains(u"REFERENCE constraint"_s))
        return u"На указанную запись имеются ссылки в таблице "_s +
               TableTitleFromMessage(message, names) + u" БД.\r\nУдалите сначала связки"_s;
    if (message.contains(u"COLUMN SAME"_s))
        return u"На указанную запись имеются ссылки в текущей таблице БД.\r\nУдалите сначала связки"_s;
    if (message.contains(u"duplicat"_s))
        return u"Указаная запись существует"_s;
    if (message.contains(u"CHECK constraint"_s))
        return u"Запись не можент быть добавлена.\r\nНарушение ограничений целосности в таблице "_s +
               TableTitleFromMessage(message, names) + u" БД.\r\nДобавьте необходимые данные"_s;
    // Unrecognised messages keep the raw server text and the last statement, so the user can
    // report them.
    return u"Неизвестная ошибка\r\n"_s + message + u"\r\n "_s + lastSql;
}

} // namespace Digest
