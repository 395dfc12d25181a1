// SQL literals of field values and colon protection.
#include "core/SqlLiterals.h"

#include "core/FieldInfo.h"
#include "data/Params.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

// Each case builds a field of the given type holding the text and compares its literal. Strings,
// dates, times, lists and memos are quoted with an N prefix and doubled apostrophes, while empty
// values and blobs give NULL. Numbers pass bare, a comma decimal separator becoming a point, so
// "3,25" gives 3.25.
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
    // The failure message carries the type and the value, so the failing row of the table can be
    // told apart.
    for (const auto& c : cases) {
        const TFieldInfo field(u"F"_s, {}, c.Type, true, 0, false, modeNotCall, nullptr, nullptr,
                               {}, c.Value, {}, 0, nullptr);
        EXPECT_EQ(FieldToSQL(field, u"N"_s), c.Expected)
            << FieldTypeToStr(c.Type).toStdString() << " " << c.Value.toStdString();
    }
    // QuoteStr doubles every apostrophe and adds no outer quotes: ''a' holds three apostrophes and
    // comes back with six.
    EXPECT_EQ(QuoteStr(u"''a'"_s), u"''''a''"_s);
}

// A colon is doubled only outside literals. Inside apostrophe, double-quote and backtick quotes,
// brackets, and line or block comments it stays, and a doubled apostrophe does not end its
// literal. A statement with no quote at all, as the second case, comes back unchanged, so its
// :ProductID stays a parameter.
TEST(SqlLiterals, EscapeColons) {
    const struct {
        QString S;
        QString Expected;
    } cases[] = {
        {u"a=N'12:30' and b=:x"_s, u"a=N'12:30' and b=::x"_s},
        {u"where ProductID = :ProductID"_s, u"where ProductID = :ProductID"_s},
        {u"a=\"x:y\" and b='1:2' and c=`:`:"_s, u"a=\"x:y\" and b='1:2' and c=`:`::"_s},
        {u"a='it''s' and b=1:2"_s, u"a='it''s' and b=1::2"_s},
        // A quote of another kind inside a literal does not end it.
        {u"Name = N'5\" pipe', Color = N'12:30'"_s, u"Name = N'5\" pipe', Color = N'12:30'"_s},
        {u"a = N'x`y' and b = :p"_s, u"a = N'x`y' and b = ::p"_s},
        // Bracketed names and comments are the parser's literals too.
        {u"a = N'' and [b:c] = 1 -- :d\n/* :e */ and f = :g"_s,
         u"a = N'' and [b:c] = 1 -- :d\n/* :e */ and f = ::g"_s},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeColons(c.S), c.Expected) << c.S.toStdString();
}

// The colon protection and the parameter parser follow one rule of literals: a statement composed
// from values comes out of the parser exactly as composed, whatever the values hold.
TEST(SqlLiterals, ProtectedStatementsReachTheDriverAsComposed) {
    // The values mix every quote kind, single and doubled colons and brackets, so each literal
    // holds text that would end or open a literal of another kind.
    const QString values[] = {
        u"5\" pipe"_s, u"12:30"_s, u"A\"1"_s, u"B:2"_s, u"it's :x"_s, u"`q`:r"_s,
        u"a::b"_s,     u"[c:d]"_s, u"]:["_s,  u":p"_s,  u"'::'"_s,    u"\"':\"`"_s,
    };
    // Every ordered pair is tried, 144 in all, so each value stands both before and after every
    // other.
    for (const QString& first : values) {
        for (const QString& second : values) {
            const auto literal = [](const QString& value) {
                const TFieldInfo field(u"F"_s, {}, ftSLString, true, 0, false, modeNotCall, nullptr,
                                       nullptr, {}, value, {}, 0, nullptr);
                return FieldToSQL(field, u"N"_s);
            };
            // The bracketed column name with a colon and the literals repeated in swapped order
            // put colons inside names as well as inside literals.
            const QString sql = u"update t set [Na:me] = "_s + literal(first) + u", b = "_s +
                                literal(second) + u" where (k = "_s + literal(second) +
                                u") or (k = "_s + literal(first) + u")"_s;
            TParams params;
            // Parse sees the escaped text. DriverSQL must give back the statement exactly as
            // composed, and Count must be zero, so no colon inside a literal or name was taken for
            // a parameter.
            params.Parse(EscapeColons(sql));
            EXPECT_EQ(params.DriverSQL(), sql);
            EXPECT_EQ(params.Count(), 0) << sql.toStdString();
        }
    }
}

// Plain names stay as they are, so statements over ordinary tables do not change; any other name
// is bracketed and cannot end its brackets early.
TEST(SqlLiterals, NamesThatAreNoPlainWordsAreBracketed) {
    // A plain word stays as it is, even with underscore, $, # or @ after the first letter, or
    // Cyrillic letters. Names with spaces or punctuation, keywords in any case, or a leading digit
    // or @ are bracketed, with each closing bracket inside doubled. A well-bracketed name is left
    // alone, but [a]b] is not well-bracketed and is quoted whole.
    const struct {
        QString Name;
        QString Expected;
    } cases[] = {
        {u"ProductID"_s, u"ProductID"_s},
        {u"_x1$#@"_s, u"_x1$#@"_s},
        {u"Имя"_s, u"Имя"_s},
        {u"Note=null--"_s, u"[Note=null--]"_s},
        {u"First Name"_s, u"[First Name]"_s},
        {u"order"_s, u"[order]"_s},
        {u"Select"_s, u"[Select]"_s},
        {u"1st"_s, u"[1st]"_s},
        {u"@v"_s, u"[@v]"_s},
        {u"a]b"_s, u"[a]]b]"_s},
        {u"x]; drop table t --"_s, u"[x]]; drop table t --]"_s},
        {u"[First Name]"_s, u"[First Name]"_s},
        {u"[a]]b]"_s, u"[a]]b]"_s},
        {u"[a]b]"_s, u"[[a]]b]]]"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteName(c.Name), c.Expected) << c.Name.toStdString();
    // Each dotted part is quoted on its own, and a dot inside brackets does not split a part, as
    // [my.table].[a.b] shows.
    EXPECT_EQ(QuoteQualifiedName(u"p.Name"_s), u"p.Name"_s);
    EXPECT_EQ(QuoteQualifiedName(u"Production.Product"_s), u"Production.Product"_s);
    EXPECT_EQ(QuoteQualifiedName(u"p.First Name"_s), u"p.[First Name]"_s);
    EXPECT_EQ(QuoteQualifiedName(u"[my.table].[a.b]"_s), u"[my.table].[a.b]"_s);
    EXPECT_EQ(QuoteQualifiedName(u"dbo.order"_s), u"dbo.[order]"_s);
}
