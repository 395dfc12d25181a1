#include "core/ServerObjects.h"

#include "core/SqlLiterals.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QMutex>
#include <QSet>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Kinds of objects already looked for, per database, for the whole process.
QMutex g_lookedForMutex;
QSet<QString> g_lookedFor;

// A database as the process tells databases apart: by the connection string that leads there
// (server, catalog or file), without its password; the same whether the connection is open.
QString DatabaseKey(const QString& kind, const TConnection& connection) {
    return kind + u'\n' + connection.DisplayConnectionString();
}

} // namespace

const QString GenCDVOCProcedureText =
    u" CREATE PROCEDURE [dbo].[Gen_CDVOC] ( @NMValue varchar(20) ) AS begin   set xact_abort on;"
    u"   declare @CDValue  integer;   begin tran;   select @CDValue = CDValue +1 from Generator "
    u"with (tablockx, holdlock) where NMValue = @NMValue    if (@CDValue is not NULL)      "
    u"update Generator set CDValue = @CDValue where NMValue = @NMValue;   else   begin     set "
    u"@CDValue = 1;     insert into  Generator  values ( @NMValue, @CDValue);   end;   commit "
    u"tran;   return (@CDValue); end;"_s;

const QString GeneratorTableText =
    u" CREATE TABLE [dbo].[Generator](    [NMValue] [varchar](20) COLLATE "
    u"Cyrillic_General_CI_AS NOT NULL,   [CDValue] [int] NULL )"_s;

bool FirstLookInDatabase(const QString& kind, const TConnection& connection) {
    const QString key = DatabaseKey(kind, connection);
    const QMutexLocker lock(&g_lookedForMutex);
    if (g_lookedFor.contains(key))
        return false;
    g_lookedFor.insert(key);
    return true;
}

bool LookedForInDatabase(const QString& kind, const TConnection& connection) {
    const QString key = DatabaseKey(kind, connection);
    const QMutexLocker lock(&g_lookedForMutex);
    return g_lookedFor.contains(key);
}

bool CreateServerObject(TQuery& query, const QString& name, const QString& statement,
                        const QString& property) {
    // Every text goes inside N'…': apostrophes are doubled so no argument can end the literal.
    // The library's own statements have none, so their text reaches the server unchanged.
    query.SetSQL(u" if not exists (select * from sysobjects where id = object_id(N'"_s +
                 QuoteStr(name) + u"') "_s + u"and OBJECTPROPERTY(id, N'"_s + QuoteStr(property) +
                 u"') = 1) "_s + u"BEGIN "_s + u"EXEC dbo.sp_executesql @statement = N'"_s +
                 QuoteStr(statement) + u"'"_s + u" select 1 "_s + u"END "_s + u"ELSE "_s +
                 u" select 0 "_s);
    query.Open();
    const bool created = !query.IsEmpty() && query.Field(0).AsInteger() == 1;
    query.Close();
    return created;
}

} // namespace Digest
