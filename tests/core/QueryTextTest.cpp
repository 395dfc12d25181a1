// Keyword search, row limits, splitting of base queries and column aliases.
#include "core/QueryText.h"

#include "core/DigestError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

// Prefix that each unmatched-parenthesis failure below expects; the tests append the whole query
// text to it, not only the part that was read.
const QString kParseError = u"Ошибка при разборе SQL строки: "_s;

// Runs the action and returns the message of the EDigestError it throws, or an empty string when
// it returns normally; any other exception escapes and fails the test.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDigestError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

// Runs of blanks and tabs shrink to one blank but are not trimmed, so a leading or trailing run
// survives as a single blank.
TEST(QueryText, NormalizeSpaces) {
    EXPECT_EQ(NormalizeSpaces(u"select\t\t*  from \t t   "_s), u"select * from t "_s);
    EXPECT_EQ(NormalizeSpaces(u"  a"_s), u" a"_s);
    EXPECT_EQ(NormalizeSpaces(QString()), QString());
}

// Only depth zero counts: in the nested query the outer from sits at 13, after the 12 characters
// of 'select name ', and order by sits at 59, past the subquery that closes at 57.
TEST(QueryText, FindKeyword) {
    const QString nested =
        u"select name from t where x in (select y from u where z=1) order by name"_s;
    const struct {
        QString S;
        QString Keyword;
        // 1-based position where the scan begins; with 14 the outer from at 13 is already behind,
        // and only the parenthesised one remains.
        int Start;
        // 1-based position of the keyword's first letter, or -1; matching ignores case, as SELECT
        // is found at 1 in lower-case text.
        int Expected;
    } cases[] = {
        {nested, u"from "_s, 1, 13},
        {nested, u"order by "_s, 1, 59},
        {nested, u"from "_s, 14, -1}, // the inner from is inside parentheses
        {u"select * from t"_s, u"SELECT"_s, 1, 1},
        // Whatever follows the keyword, even nothing.
        {u"select a from tab"_s, u"from "_s, 1, 10},
        {u"select a from t"_s, u"from "_s, 1, 10},
        {u"a from t"_s, u"from "_s, 1, 3},
        {u"a from"_s, u"from "_s, 1, -1},
        {u"select a from t order by x"_s, u"order by "_s, 1, 17},
        {u"select a from t option"_s, u"option"_s, 1, 17},
        // Whole words only, outside literals and comments; any white space for a blank.
        {u"select datefrom x from tab"_s, u"from "_s, 1, 19},
        {u"select DateFrom from tab"_s, u"from "_s, 1, 17},
        {u"select 'from x' as a, b"_s, u"from "_s, 1, -1},
        {u"select N'(' a, [from x] b, \"from\" c /* from */ -- from\nfrom tab"_s, u"from "_s, 1,
         56},
        {u"select a\r\nfrom tab"_s, u"from "_s, 1, 11},
        {u"select ProductID, OptionCode from t"_s, u"option"_s, 1, -1},
        {u"select a from t option (fast 1)"_s, u"option"_s, 1, 17},
        {u"select a from t option(fast 1)"_s, u"option"_s, 1, 17},
        {u"select count(*) from tab"_s, u"from "_s, 1, 17},
        {QString(), u"from "_s, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindKeyword(c.S, c.Keyword, c.Start), c.Expected)
            << c.S.toStdString() << " / " << c.Keyword.toStdString();
}

// A ')' that closes nothing and is met before the keyword makes each of the three parsers throw
// the parse error with the whole query appended.
TEST(QueryText, UnmatchedParenthesisIsAParseError) {
    const QString query = u"select a) from t where b=1 order by a"_s;
    EXPECT_EQ(ErrorOf([&] { FindKeyword(query, u"from "_s, 1); }), kParseError + query);
    EXPECT_EQ(ErrorOf([&] { PosWhere(query); }), kParseError + query);
    EXPECT_EQ(ErrorOf([&] { SplitBaseQuery(query); }), kParseError + query);
    // A ")" after the keyword is not reached.
    EXPECT_EQ(FindKeyword(u"select a from tab)"_s, u"from "_s, 1), 10);
}

// PosWhere returns the 1-based position of a top-level where: in the first case 'select name from
// t ' is 19 characters, so 20; a where inside parentheses is skipped, and a where with nothing
// after it gives -1.
TEST(QueryText, PosWhere) {
    const struct {
        QString S;
        // 1-based position, or -1; both line-break characters count, so 'select * from t\r\nwhere'
        // gives 15 + 2 + 1 = 18.
        int Expected;
    } cases[] = {
        {u"select name from t where x in (select y from u where z=1) order by name"_s, 20},
        {u"select * from t WHERE a=1"_s, 17},
        {u"select * from t"_s, -1},
        {u"select * from (select a from u where b=1) v"_s, -1},
        {u"select * from t where"_s, -1},   // a where that ends the text
        {u"select * from t where "_s, 17},  // one character after it is enough
        {u"where a=1"_s, -1},               // the first character is never read
        {u"select * from nowhere x"_s, -1}, // inside a longer word
        {u"select * from t\r\nwhere a = 1"_s, 18},
        {u"select 'where' a, [where] b from t -- where\n where c = 1"_s, 46},
        {u"select * from t wwhere a"_s, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosWhere(c.S), c.Expected) << c.S.toStdString();
}

// GetQueryTop reads a plain-number limit of the outer select, so 'top 010' reads as 10, while a
// parenthesised limit, one in a literal or one in a subquery reads as -1; RemoveTop still strips
// top (10).
TEST(QueryText, RowLimit) {
    const struct {
        QString S;
        int Top;
        // Text left by RemoveTop: the blank before top, the word top and the limit go, so the tab
        // case keeps only its tab between select and '*'.
        QString Removed;
    } cases[] = {
        {u"select top 10 * from Production.Product"_s, 10, u"select * from Production.Product"_s},
        {u"SELECT TOP  7 a from t"_s, 7, u"SELECT a from t"_s},
        {u"select distinct top 5 a from t"_s, 5, u"select distinct a from t"_s},
        {u"select * from t"_s, -1, u"select * from t"_s},
        {u"select top (10) * from t"_s, -1, u"select * from t"_s},
        {u"select top 010 * from t"_s, 10, u"select * from t"_s},
        // Only the limit goes, whatever white space follows or precedes it.
        {u"select top 10\r\n* from Production.Product"_s, 10,
         u"select\r\n* from Production.Product"_s},
        {u"select top 10\t* from t"_s, 10, u"select\t* from t"_s},
        {u"select\r\ntop\r\n5\r\nName from t"_s, 5, u"select\r\nName from t"_s},
        {u"select top (10)\r\n* from t"_s, -1, u"select\r\n* from t"_s},
        {u"select top 10.5 percent * from t"_s, -1, u"select.5 percent * from t"_s},
        {u"select 'a top 5 b' from t"_s, -1, u"select 'a top 5 b' from t"_s},
        {u"select top 10"_s, -1, u"select top 10"_s}, // too close to the end
        {u"select a from t where b in (select top 1 c from u)"_s, -1,
         u"select a from t where b in (select top 1 c from u)"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetQueryTop(c.S), c.Top) << c.S.toStdString();
        EXPECT_EQ(RemoveTop(c.S), c.Removed) << c.S.toStdString();
    }
}

// N of zero or less only strips the limit; a positive N trims the text, strips any old limit and
// puts ' select top N ' in place of select, or of select with its distinct or all, keeping the
// blank that followed: 'select * from t' with 20 becomes ' select top 20 ' plus ' * from t'.
TEST(QueryText, SetQueryTop) {
    const struct {
        QString S;
        int N;
        QString Expected;
    } cases[] = {
        {u"select top 10 * from Production.Product"_s, -1, u"select * from Production.Product"_s},
        {u"select top 10 * from Production.Product"_s, 0, u"select * from Production.Product"_s},
        {u"select top 10 * from Production.Product"_s, 1,
         u" select top 1  * from Production.Product"_s},
        {u"select * from t"_s, 20, u" select top 20  * from t"_s},
        {u"select distinct top 5 a from t"_s, 7, u" select distinct top 7  a from t"_s},
        {u"select all a from t"_s, 3, u" select all top 3  a from t"_s},
        {u"  select * from t\r\n"_s, 5, u" select top 5  * from t"_s},
        {u"set nocount on select * from t"_s, 2, u"set nocount on  select top 2  * from t"_s},
        // distinct and all elsewhere than after the select stay where they are.
        {u"select Allowance from t"_s, 4, u" select top 4  Allowance from t"_s},
        {u"select a from t where b in (select distinct c from u)"_s, 4,
         u" select top 4  a from t where b in (select distinct c from u)"_s},
        {u"select top (10) * from t"_s, 3, u" select top 3  * from t"_s},
        {u"select top 10\r\n* from Production.Product"_s, 1,
         u" select top 1 \r\n* from Production.Product"_s},
        {u"select distinct top 5\r\na from t"_s, 7, u" select distinct top 7 \r\na from t"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetQueryTop(c.S, c.N), c.Expected) << c.S.toStdString() << " N=" << c.N;
}

// A word at the very first character is not seen, while HasAll also takes 'all' inside
// 'allowance'.
TEST(QueryText, DistinctAndAllAnywhere) {
    EXPECT_TRUE(HasDistinct(u"select DISTINCT a"_s));
    EXPECT_FALSE(HasDistinct(u"distinct a"_s));
    EXPECT_TRUE(HasAll(u"select allowance from t"_s));
    EXPECT_FALSE(HasAll(u"select a from t"_s));
}

// SplitBaseQuery returns the normalized select text and the top-level group by, order by and
// option clauses; each part except the last one present keeps a trailing blank, and a clause
// inside a subquery, a literal or a longer name stays in the select part.
TEST(QueryText, SplitBaseQuery) {
    const struct {
        QString Query;
        // Braced in the order select, group by, order by, option, as the checks below read them;
        // {} marks an absent clause.
        TQueryParts Expected;
    } cases[] = {
        {u"select * from t"_s, {u"select * from t"_s, {}, {}, {}}},
        {u"select a,\tcount(*)  from t where b=1 group by a order by a desc option (fast 10)"_s,
         {u"select a, count(*) from t where b=1 "_s, u"group by a "_s, u"order by a desc "_s,
          u"option (fast 10)"_s}},
        {u"select name from t where x in (select y from u order by y) order by name"_s,
         {u"select name from t where x in (select y from u order by y) "_s,
          {},
          u"order by name"_s,
          {}}},
        {u"select a from t group by abc"_s, {u"select a from t "_s, u"group by abc"_s, {}, {}}},
        // A one-letter column after the clause still makes it one.
        {u"select * from t order by X"_s, {u"select * from t "_s, {}, u"order by X"_s, {}}},
        // Keywords inside names and texts are not clauses.
        {u"select ProductID, OptionCode from t where Name <> 'order by x' order by\r\nOptionCode"_s,
         {u"select ProductID, OptionCode from t where Name <> 'order by x' "_s,
          {},
          u"order by\r\nOptionCode"_s,
          {}}},
    };
    for (const auto& c : cases) {
        const TQueryParts parts = SplitBaseQuery(c.Query);
        EXPECT_EQ(parts.SelectPart, c.Expected.SelectPart) << c.Query.toStdString();
        EXPECT_EQ(parts.GroupByPart, c.Expected.GroupByPart) << c.Query.toStdString();
        EXPECT_EQ(parts.OrderByPart, c.Expected.OrderByPart) << c.Query.toStdString();
        EXPECT_EQ(parts.OptionPart, c.Expected.OptionPart) << c.Query.toStdString();
    }
    // Clauses out of group by, order by order raise a general message without the query, not the
    // parenthesis error.
    EXPECT_EQ(
        ErrorOf([] { SplitBaseQuery(u"select a from t order by a group by abc"_s); }),
        u"Ошибка при разборе запроса. Возможно ошибка в запросе. Обратитесь к разработчику."_s);
}

// QualifyFieldName finds '.Field' in the select list before the top-level from and returns it with
// its prefix; a suffix _n skips n earlier matches, so Name_1 in 'a.Name, b.Name' yields b.Name,
// while Name_2, with no third match, and any name not found come back unchanged.
TEST(QueryText, QualifyFieldName) {
    const struct {
        QString S;
        QString Field;
        QString Expected;
    } cases[] = {
        {u"select p.Name, p.ProductID from Production.Product p"_s, u"Name"_s, u"p.Name"_s},
        {u"select p.Name, p.ProductID from Production.Product p"_s, u"ProductID"_s,
         u"p.ProductID"_s},
        {u"select a.Name, b.Name from a, b"_s, u"Name_1"_s, u"b.Name"_s},
        {u"select a.Name, b.Name from a, b"_s, u"Name_2"_s, u"Name_2"_s},
        {u"select * from Production.Product p"_s, u"Name"_s, u"Name"_s},
        // .NameStyle is not .Name; the alias may follow a comma without blank.
        {u"select p.NameStyle,p.Name from t p"_s, u"Name"_s, u"p.Name"_s},
        // The occurrence must come before the from.
        {u"select * from t p where p.Name = 1"_s, u"Name"_s, u"Name"_s},
        // Inside a function call it is not seen.
        {u"select upper(p.Name) Name from t p"_s, u"Name"_s, u"Name"_s},
        {u"select\tdbo.t.Code\tfrom dbo.t"_s, u"Code"_s, u"dbo.t.Code"_s},
        {u"select p.Name from t p"_s, u"Product_Name"_s, u"Product_Name"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QualifyFieldName(c.S, c.Field), c.Expected)
            << c.S.toStdString() << " / " << c.Field.toStdString();
}

// A trailing underscore and digits split off as Number; Number 0 means the name stays whole, as
// with no digits, a bare underscore, A_1_2, or 99999999999, which exceeds the int maximum of
// 2147483647.
TEST(QueryText, SplitNameSuffix) {
    const struct {
        QString Name;
        QString Base;
        int Number;
    } cases[] = {
        {u"Name_1"_s, u"Name"_s, 1},
        {u"Name_12"_s, u"Name"_s, 12},
        {u"Product_Name"_s, u"Product_Name"_s, 0},
        {u"X_"_s, u"X_"_s, 0},
        {u"Name"_s, u"Name"_s, 0},
        {u"A_1_2"_s, u"A_1_2"_s, 0},
        {u"A_99999999999"_s, u"A_99999999999"_s, 0},
    };
    for (const auto& c : cases) {
        const TNameSuffix result = SplitNameSuffix(c.Name);
        EXPECT_EQ(result.Base, c.Base) << c.Name.toStdString();
        EXPECT_EQ(result.Number, c.Number) << c.Name.toStdString();
    }
}

// SplitRange cuts the text at its two words 'с' and 'по': From keeps the blank after the first
// word, and To starts after the second; a malformed value such as a three-digit year makes Ok
// false and leaves both parts empty.
TEST(QueryText, SplitRange) {
    const struct {
        QString S;
        QString From;
        QString To;
        bool Ok;
    } cases[] = {
        {u"с 01.01.2000 по 31.12.2000"_s, u" 01.01.2000"_s, u"31.12.2000"_s, true},
        {u"с 08:00:00 по 17:30:00"_s, u" 08:00:00"_s, u"17:30:00"_s, true},
        {u"с 01.01.2000 10:00:00 по 31.12.2000 23:59:59"_s, u" 01.01.2000 10:00:00"_s,
         u"31.12.2000 23:59:59"_s, true},
        {u"с 01.01.2000 по 31.12.200"_s, {}, {}, false},
        {QString(), {}, {}, false},
    };
    for (const auto& c : cases) {
        const TRangeText range = SplitRange(c.S);
        EXPECT_EQ(range.Ok, c.Ok) << c.S.toStdString();
        EXPECT_EQ(range.From, c.From) << c.S.toStdString();
        EXPECT_EQ(range.To, c.To) << c.S.toStdString();
    }
    // IndexOfText compares with case: 'b' passes over 'B' at 1 and gives 2, and 'A' is not found
    // in {'a'}, so -1.
    EXPECT_EQ(IndexOfText({u"a"_s, u"B"_s, u"b"_s}, u"b"_s), 2);
    EXPECT_EQ(IndexOfText({u"a"_s}, u"A"_s), -1);
}
