// SQL literals of field values and colon protection.
#include "core/SqlLiterals.h"

#include "core/FieldInfo.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

TEST(SqlLiterals, FieldToSQL) {
    const struct {
        ftSL Type;
        QString Value;
        QString Expected;
    } cases[] = {
        {ftSLString, u"O'Brien"_s, u"N'O''Brien'"_s},
        {ftSLString, {}, u"NULL"_s},
        {ftSLInteger, {}, u"NULL"_s},
        {ftSLDate, {}, u"NULL"_s},
        {ftSLBlob, u"0x01"_s, u"NULL"_s},
        {ftSLInteger, u"42"_s, u"42"_s},
        {ftSLInteger, u"-7"_s, u"-7"_s},
        {ftSLDate, u"01.02.2003"_s, u"N'01.02.2003'"_s},
        {ftSLDateTime, u"01.02.2003 10:20:30"_s, u"N'01.02.2003 10:20:30'"_s},
        {ftSLTime, u"10:20:30"_s, u"N'10:20:30'"_s},
        {ftSLList, u"Red"_s, u"N'Red'"_s},
        {ftSLMemo, u"Текст"_s, u"N'Текст'"_s},
        {ftSLFloat, u"3,25"_s, u"3.25"_s},
        {ftSLFloat, u"3.25"_s, u"3.25"_s},
        {ftSLFloat, u"-1e5"_s, u"-1e5"_s},
        {static_cast<ftSL>(20), u"5"_s, u"5"_s},
        // Text that is no number never reaches the statement unquoted.
        {ftSLInteger, u"1; drop table t"_s, u"N'1; drop table t'"_s},
        {ftSLFloat, u"1,5' or '1'='1"_s, u"N'1,5'' or ''1''=''1'"_s},
    };
    for (const auto& c : cases) {
        const TFieldInfo field(u"F"_s, {}, c.Type, true, 0, false, modeNotCall, nullptr, nullptr,
                               {}, c.Value, {}, 0, nullptr);
        EXPECT_EQ(FieldToSQL(field, u"N"_s), c.Expected)
            << FieldTypeToStr(c.Type).toStdString() << " " << c.Value.toStdString();
    }
    EXPECT_EQ(QuoteStr(u"''a'"_s), u"''''a''"_s);
}

TEST(SqlLiterals, EscapeColons) {
    const struct {
        QString S;
        QString Expected;
    } cases[] = {
        {u"a=N'12:30' and b=:x"_s, u"a=N'12:30' and b=::x"_s},
        {u"where ProductID = :ProductID"_s, u"where ProductID = :ProductID"_s},
        {u"a=\"x:y\" and b='1:2' and c=`:`:"_s, u"a=\"x:y\" and b='1:2' and c=`:`::"_s},
        {u"a='it''s' and b=1:2"_s, u"a='it''s' and b=1::2"_s},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeColons(c.S), c.Expected) << c.S.toStdString();
}
