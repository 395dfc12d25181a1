#include "dialogs/EditMask.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace Digest {
namespace {

using namespace Qt::StringLiterals;

const QString DateMask = u"!99.99.9999;1;_"_s;
const QString TimeMask = u"!99:99:99;1;_"_s;
const QString DateTimeMask = u"!99.99.9999 99:99:99;1;_"_s;
const QString DateRange = u"с !99.99.9999 по !99.99.9999;1;_"_s;
const QString TimeRange = u"с !99:99:99 по !99:99:99;1;_"_s;
const QString DateTimeRange = u"с !99.99.9999 99:99:99 по !99.99.9999 99:99:99;1;_"_s;

TEST(EditMaskTest, TextLaidOverTheMask) {
    struct Case {
        QString Mask;
        QString Input;
        QString EditText; // as shown
        QString Text;     // as read back
    };
    const Case cases[] = {
        {DateMask, u""_s, u"__.__.____"_s, u"  .  .    "_s},
        {DateMask, u"12.03.2024"_s, u"12.03.2024"_s, u"12.03.2024"_s},
        {DateMask, u"12032024"_s, u"12.03.2024"_s, u"12.03.2024"_s},
        // A separator given early jumps to its place; the skipped positions stay unfilled.
        {DateMask, u"1.3.2024"_s, u"1_.3_.2024"_s, u"1 .3 .2024"_s},
        {DateMask, u"  .  .    "_s, u"__.__.____"_s, u"  .  .    "_s},
        {DateMask, u"12.03.2024 extra"_s, u"12.03.2024"_s, u"12.03.2024"_s},
        {DateMask, u"ab12"_s, u"12.__.____"_s, u"12.  .    "_s},
        {TimeMask, u"7:05"_s, u"7_:05:__"_s, u"7 :05:  "_s},
        {DateTimeMask, u"31.12.2023 23:59:58"_s, u"31.12.2023 23:59:58"_s,
         u"31.12.2023 23:59:58"_s},
        {DateRange, u""_s, u"с __.__.____ по __.__.____"_s, u"с   .  .     по   .  .    "_s},
        {DateRange, u"с 01.02.2020 по 03.04.2021"_s, u"с 01.02.2020 по 03.04.2021"_s,
         u"с 01.02.2020 по 03.04.2021"_s},
        {TimeRange, u"с 08:00:00 по 17:30:00"_s, u"с 08:00:00 по 17:30:00"_s,
         u"с 08:00:00 по 17:30:00"_s},
        {DateTimeRange, u"с 01.02.2020 08:00:00 по 03.04.2021 17:30:00"_s,
         u"с 01.02.2020 08:00:00 по 03.04.2021 17:30:00"_s,
         u"с 01.02.2020 08:00:00 по 03.04.2021 17:30:00"_s},
        // Literals not saved, another blank character.
        {u"000-00;0;*"_s, u"12345"_s, u"123-45"_s, u"12345"_s},
        {u"000-00;0;*"_s, u"12"_s, u"12*-**"_s, u"12   "_s},
        // Case conversion, and "<>" ending it.
        {u">LL<>l-aa;1;_"_s, u"abCd1"_s, u"ABC-d1"_s, u"ABC-d1"_s},
        {u"<LL;1;_"_s, u"XY"_s, u"xy"_s, u"xy"_s},
        // An escaped mask character is a literal; "_" in the mask is a literal blank.
        {u"\\9-0;1;_"_s, u"5"_s, u"9-5"_s, u"9-5"_s},
        {u"00_00;1;_"_s, u"1234"_s, u"12 34"_s, u"12 34"_s},
        {u"#99;1;_"_s, u"-12"_s, u"-12"_s, u"-12"_s},
        {u"cc;1;_"_s, u"a b"_s, u"a_"_s, u"a "_s},
        // No mask: the text as it is.
        {u""_s, u"any text"_s, u"any text"_s, u"any text"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Mask + u" <- "_s + c.Input).toStdString());
        const TEditMask mask(c.Mask);
        const QString editText = mask.FormatText(c.Input);
        EXPECT_EQ(editText, c.EditText);
        EXPECT_EQ(mask.TextOf(editText), c.Text);
        // Laying the text over again changes nothing.
        EXPECT_EQ(mask.FormatText(mask.TextOf(editText)), editText);
    }
}

TEST(EditMaskTest, PartsOfTheNotation) {
    struct Case {
        QString Mask;
        int Length;
        bool SavesLiterals;
        QChar Blank;
        bool LeadingBlanks;
    };
    const Case cases[] = {
        {DateMask, 10, true, u'_', true},
        {TimeMask, 8, true, u'_', true},
        {DateTimeMask, 19, true, u'_', true},
        // The range texts have the lengths the range splitter expects.
        {TimeRange, 22, true, u'_', true},
        {DateRange, 26, true, u'_', true},
        {DateTimeRange, 44, true, u'_', true},
        {u"000;0;*"_s, 3, false, u'*', false},
        {u"000"_s, 3, true, u'_', false},
        {u"a\\;b;1;#"_s, 3, true, u'#', false},
        {u""_s, 0, true, u'_', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask.toStdString());
        const TEditMask mask(c.Mask);
        EXPECT_EQ(mask.Length(), c.Length);
        EXPECT_EQ(mask.SavesLiterals(), c.SavesLiterals);
        EXPECT_EQ(mask.BlankChar(), c.Blank);
        EXPECT_EQ(mask.LeadingBlanks(), c.LeadingBlanks);
        EXPECT_EQ(mask.IsEmpty(), c.Length == 0);
    }
    const TEditMask escaped(u"a\\;b;1;#"_s);
    EXPECT_TRUE(escaped.IsLiteral(1));
    EXPECT_EQ(escaped.LiteralAt(1), u';');
}

TEST(EditMaskTest, RequiredPositionsDecideCompleteness) {
    const TEditMask optional(DateMask);
    EXPECT_TRUE(optional.IsComplete(optional.EmptyEditText()));
    const TEditMask required(u"00-99;1;_"_s);
    EXPECT_FALSE(required.IsComplete(required.FormatText(u"1"_s)));
    EXPECT_TRUE(required.IsComplete(required.FormatText(u"12"_s)));
}

TEST(EditMaskTest, TypingFillsPositionsAndSkipsLiterals) {
    struct Case {
        QString Mask;
        QString Start; // text laid over the mask first
        int Cursor;
        QString Typed;
        QString EditText;
        int CursorAfter;
        bool AllTaken;
    };
    const Case cases[] = {
        {DateMask, u""_s, 0, u"12032024"_s, u"12.03.2024"_s, 10, true},
        {DateMask, u""_s, 0, u"12"_s, u"12.__.____"_s, 3, true},
        // A separator typed jumps to the next group.
        {DateMask, u""_s, 0, u"1.3."_s, u"1_.3_.____"_s, 6, true},
        // Letters do not fit digit positions.
        {DateMask, u""_s, 0, u"x"_s, u"__.__.____"_s, 0, false},
        // Overtyping replaces what was there.
        {DateMask, u"11.11.2011"_s, 3, u"05"_s, u"11.05.2011"_s, 6, true},
        // In a range the caret starts before the literal prefix and jumps over " по ".
        {DateRange, u""_s, 0, u"01022020"_s, u"с 01.02.2020 по __.__.____"_s, 16, true},
        {TimeRange, u""_s, 0, u"с0800"_s, u"с 08:00:__ по __:__:__"_s, 8, true},
        // Full mask: nothing more fits.
        {TimeMask, u"10:11:12"_s, 8, u"1"_s, u"10:11:12"_s, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Mask + u" typed "_s + c.Typed).toStdString());
        const TEditMask mask(c.Mask);
        QString editText = mask.FormatText(c.Start);
        int cursor = c.Cursor;
        bool allTaken = true;
        for (const QChar ch : c.Typed)
            allTaken = mask.TypeChar(editText, cursor, ch) && allTaken;
        EXPECT_EQ(editText, c.EditText);
        EXPECT_EQ(cursor, c.CursorAfter);
        EXPECT_EQ(allTaken, c.AllTaken);
    }
}

TEST(EditMaskTest, DeletingEmptiesPositionsInPlace) {
    const TEditMask mask(DateMask);
    QString editText = mask.FormatText(u"12.03.2024"_s);
    int cursor = 3; // after the first separator
    mask.Backspace(editText, cursor);
    EXPECT_EQ(editText, u"1_.03.2024"_s);
    EXPECT_EQ(cursor, 1);
    mask.DeleteChar(editText, 2); // from the separator on: the next position
    EXPECT_EQ(editText, u"1_._3.2024"_s);
    mask.ClearRange(editText, 5, 10);
    EXPECT_EQ(editText, u"1_._3.____"_s);
    cursor = 0;
    mask.Backspace(editText, cursor);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(editText, u"1_._3.____"_s);

    // Pasting lays the text over from the caret.
    cursor = 3;
    mask.PasteText(editText, cursor, u"07.1999"_s);
    EXPECT_EQ(editText, u"1_.07.1999"_s);
    EXPECT_EQ(cursor, 10);
}

} // namespace
} // namespace Digest
