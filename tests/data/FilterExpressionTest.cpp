/*
 * Checks TFilterExpression, which parses field = value conditions joined by "and" into conditions,
 * each with a field name, a value and a prefix flag. It then resolves the field names against the
 * columns of a TRecordBuffer and matches rows. Parse errors raise EDataError with a position
 * counted from 1. Resolve must run before Matches, which takes the resolved columns and a case
 * sensitivity.
 */
#include "data/FilterExpression.h"

#include "data/DataError.h"
#include "data/RecordBuffer.h"

#include <gtest/gtest.h>

using namespace Digest;

TEST(FilterExpression, ReadsConditionsJoinedByAnd) {
    const TFilterExpression filter(
        QStringLiteral("[Name] = 'O''Brien*' AND [Product Number]='BK-1'  and Id = 15"));
    // Brackets allow spaces in names, and "and" is read in any case. A doubled quote in a quoted
    // value stands for one quote, a trailing '*' sets Prefix and is removed, and an unquoted value
    // such as 15 is kept as text.
    const auto& c = filter.Conditions();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].FieldName, QStringLiteral("Name"));
    EXPECT_EQ(c[0].Value, QStringLiteral("O'Brien"));
    EXPECT_TRUE(c[0].Prefix);
    EXPECT_EQ(c[1].FieldName, QStringLiteral("Product Number"));
    EXPECT_EQ(c[1].Value, QStringLiteral("BK-1"));
    EXPECT_FALSE(c[1].Prefix);
    EXPECT_EQ(c[2].FieldName, QStringLiteral("Id"));
    EXPECT_EQ(c[2].Value, QStringLiteral("15"));
    EXPECT_TRUE(TFilterExpression(QStringLiteral("  ")).IsEmpty());

    // "[*]" is a star of the value: a value ending in it is matched whole.
    struct Case {
        const char* text;
        const char* value;
        bool prefix;
    };
    const Case stars[] = {
        {"[Name] = 'A[*]'", "A*", false},     {"[Name] = 'A[*]*'", "A*", true},
        {"[Name] = '[*]x[*]'", "*x*", false}, {"[Name] = '[[*]]'", "[*]", false},
        {"[Name] = 'a[b]*'", "a[b]", true},
    };
    for (const Case& star : stars) {
        const TFilterExpression parsed{QString::fromUtf8(star.text)};
        ASSERT_EQ(parsed.Conditions().size(), 1u) << star.text;
        EXPECT_EQ(parsed.Conditions()[0].Value, QString::fromUtf8(star.value)) << star.text;
        EXPECT_EQ(parsed.Conditions()[0].Prefix, star.prefix) << star.text;
    }
}

TEST(FilterExpression, MalformedTextNamesThePlace) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Positions count characters from 1. In "[Name] = 'O'Brien'" the value ends at the quote at
    // 12, so 'B' at 13 is where "and" was wanted. At the end of the text, as in "[Name] =", the
    // position is one past the last character, 9.
    const Case cases[] = {
        {"[Name] = 'O'Brien'", "expected \"and\" at position 13"},
        {"[Name] = 'abc", "unterminated quoted value at position 10"},
        {"[Name 'x'", "missing \"]\" at position 1"},
        {"[Name] 'x'", "expected \"=\" at position 8"},
        {"[Name] =", "expected a value at position 9"},
        {"[Name] = 'a' and", "expected a field name at position 17"},
        {"[Name] = 'a' or [Id] = 1", "expected \"and\" at position 14"},
        {"[] = 'a'", "empty field name"},
    };
    for (const Case& c : cases) {
        try {
            TFilterExpression filter{QString::fromUtf8(c.text)};
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDataError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

TEST(FilterExpression, MatchesWholeValuesOrPrefixesWithTheGivenCase) {
    TRecordBuffer buffer(
        {{QStringLiteral("Name"), ftWideString, 50}, {QStringLiteral("Qty"), ftInteger}});
    buffer.AppendRow();
    buffer.SetText(0, QStringLiteral("Болт М8"));
    buffer.SetInt(1, 15);
    buffer.AppendRow(); // NULLs

    struct Case {
        const char* text;
        Qt::CaseSensitivity sensitivity;
        bool row0;
        bool row1;
    };
    // Values compare as text, so '15' and the unquoted 15 both match the integer 15. The NULL row
    // reads as empty, so '' matches only it and '*' matches both rows. Without '*' the whole value
    // must match, so 'Болт' fails.
    const Case cases[] = {
        {"[Name] = 'Болт М8'", Qt::CaseSensitive, true, false},
        {"[Name] = 'болт м8'", Qt::CaseSensitive, false, false},
        {"[Name] = 'болт м8'", Qt::CaseInsensitive, true, false},
        {"[Name] = 'БОЛТ*'", Qt::CaseInsensitive, true, false},
        {"[Name] = 'Болт'", Qt::CaseInsensitive, false, false},
        {"[name] = 'Болт*' and [QTY] = '15'", Qt::CaseSensitive, true, false},
        {"[Qty] = 15 and [Name] = 'x*'", Qt::CaseSensitive, false, false},
        {"[Name] = '*'", Qt::CaseSensitive, true, true},
        {"[Name] = ''", Qt::CaseSensitive, false, true},
    };
    for (const Case& c : cases) {
        const TFilterExpression filter{QString::fromUtf8(c.text)};
        // Resolve looks names up without regard to case ("[name]", "[QTY]") and throws for a field
        // the buffer lacks, as with [Price] below.
        const auto columns = filter.Resolve(buffer);
        EXPECT_EQ(filter.Matches(buffer, 0, columns, c.sensitivity), c.row0) << c.text;
        EXPECT_EQ(filter.Matches(buffer, 1, columns, c.sensitivity), c.row1) << c.text;
    }
    EXPECT_THROW(TFilterExpression(QStringLiteral("[Price] = '1'")).Resolve(buffer), EDataError);
}
