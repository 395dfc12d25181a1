#include "core/ServerObjects.h"

#include "core/SqlLiterals.h"
#include "data/Field.h"
#include "data/Query.h"

namespace Digest {

using namespace Qt::StringLiterals;

const QString GenCDVOCProcedureText =
    u" CREATE PROCEDURE [dbo].[Gen_CDVOC] ( @NMValue varchar(20) ) AS begin   declare @CDValue  "
    u"integer;   select @CDValue = CDValue +1 from Generator where NMValue = @NMValue    if "
    u"(@CDValue is not NULL)      update Generator set CDValue = @CDValue where NMValue = "
    u"@NMValue;   else   begin     set @CDValue = 1;     insert into  Generator  values ( "
    u"@NMValue, @CDValue);   end;   return (@CDValue); end;"_s;

const QString GeneratorTableText =
    u" CREATE TABLE [dbo].[Generator](    [NMValue] [varchar](20) COLLATE "
    u"Cyrillic_General_CI_AS NOT NULL,   [CDValue] [int] NULL )"_s;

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
