#pragma once

#include "data/Connection.h"

#include <QString>

namespace Digest {

/// Creates dbo.Numbers with the 100,000 rows N = 0 … 99999, Label N'row', built on the server
/// from a table of ten digits.
inline void CreateNumbersTable(TConnection& connection) {
    using namespace Qt::StringLiterals;
    connection.Execute(u"create table dbo.Digits (D int not null primary key)"_s);
    QString digits;
    for (int i = 0; i < 10; ++i)
        digits += u"insert into dbo.Digits values ("_s + QString::number(i) + u") "_s;
    connection.Execute(digits);
    connection.Execute(
        u"create table dbo.Numbers (N int not null primary key, Label nvarchar(10) null)"_s);
    connection.Execute(u"insert into dbo.Numbers (N, Label) select a.D * 10000 + b.D * 1000 "
                       u"+ c.D * 100 + e.D * 10 + f.D, N'row' from dbo.Digits a, dbo.Digits "
                       u"b, dbo.Digits c, dbo.Digits e, dbo.Digits f"_s);
}

} // namespace Digest
