// What a user types in the change dialogs reaches the table as meant and nothing else changes:
// untouched columns, other users' changes, odd column names, many marks, numbers with a comma,
// and input the server refuses. Every case goes through the digest's keys and the real forms,
// and reads the table back through a connection of its own.
#include "DialogFixture.h"
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// Adds readers for the shown digest's current row and for the messages shown, which the tests
// compare before and after each step.
class ChangeIntegrity : public DigestDialogsFixture {
protected:
    // Text of a column in the current row of the digest's query.
    QString Current(const QString& column) {
        return TheDigest().Query()->FieldByName(column).AsString();
    }
    // The latest message, or an empty string when none was shown.
    QString LastMessage() const { return Shown().isEmpty() ? QString() : Shown().last(); }
    /// Messages shown since the first From ones.
    QStringList ShownSince(qsizetype from) const { return Shown().mid(from); }
};

// Caption finds the editor, and Text is retyped there.
struct TEntry {
    QString Caption;
    QString Text;
};

// Takes a list, so NewProduct's result and single entries go through the same loop.
void Fill(TfmChange& form, const QList<TEntry>& entries) {
    for (const TEntry& entry : entries)
        Retype(FieldEditor(form, entry.Caption), entry.Text);
}

// The product number is NP- followed by the first eight characters of the name, so "Comma bike"
// gives NP-Comma bi. StandardCost and Weight use a comma and ListPrice a point, so both separators
// pass through one insert.
QList<TEntry> NewProduct(const QString& name) {
    return {
        {u"Name"_s, name},
        {u"ProductNumber"_s, u"NP-"_s + name.left(8)},
        {u"MakeFlag"_s, u"1"_s},
        {u"FinishedGoodsFlag"_s, u"1"_s},
        {u"SafetyStockLevel"_s, u"500"_s},
        {u"ReorderPoint"_s, u"375"_s},
        {u"StandardCost"_s, u"12,5"_s},
        {u"ListPrice"_s, u"20.75"_s},
        {u"Weight"_s, u"1,25"_s},
        {u"DaysToManufacture"_s, u"2"_s},
        {u"SellStartDate"_s, u"01072024093000"_s},
        {u"ModifiedDate"_s, u"02072024000000"_s},
    };
}

// A memo longer than a line editor holds, every character telling its place.
QString LongMemo() {
    // Appends 0;1;2; and so on until at least 40000 characters, then cuts the text to exactly
    // 40000.
    QString text;
    for (int i = 0; text.size() < 40000; ++i)
        text += QString::number(i) + u';';
    return text.left(40000);
}

TEST_F(ChangeIntegrity, AnEditWritesOnlyWhatTheUserChanged) {
    const QString memo = LongMemo();
    // Each column holds something a round trip through the dialog could change: bytes, a memo of
    // 40000 characters, milliseconds, seven fraction digits, a float third and an empty string.
    Exec(u"create table dbo.Mixed (Id int not null primary key, Note nvarchar(50) null, Bin "
         u"varbinary(20) null, Memo nvarchar(max) null, D datetime null, D2 datetime2 null, T "
         u"time null, F float null, Size nvarchar(5) null)"_s);
    Exec(u"insert into dbo.Mixed values (1, N'old', 0x00FF10AB, N'"_s + memo +
         u"', '2024-01-02T03:04:05.123', '2024-01-02T03:04:05.1234567', '10:11:12.3456789', "
         u"cast(1 as float) / 3, N'')"_s);
    // Matches every column except Note at its exact value, so it counts 1 only while none of them
    // has changed.
    const QString untouched =
        u"select count(*) from dbo.Mixed where Id = 1 and Bin = 0x00FF10AB and Memo = N'"_s + memo +
        u"' and D = '2024-01-02T03:04:05.123' and D2 = '2024-01-02T03:04:05.1234567' and T = "
        u"'10:11:12.3456789' and F = cast(1 as float) / 3 and Size = N''"_s;
    ASSERT_EQ(Scalar(untouched), u"1"_s);
    // The second argument names the table the changes are written to.
    TSimpleDigest& d = ShowStandardDigest(u"select * from dbo.Mixed"_s, u"dbo.Mixed"_s);

    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Note"_s), u"new"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    // Only Note is set, and the row is named by Id.
    EXPECT_EQ(d.LastChangeSQL(), u"update dbo.Mixed set Note = N'new' where Id = 1"_s);
    EXPECT_EQ(Scalar(u"select Note from dbo.Mixed"_s), u"new"_s);
    EXPECT_EQ(Scalar(untouched), u"1"_s) << "the columns the user left alone read back as before";

    // Enter without a change sends nothing.
    const QString before = d.LastChangeSQL();
    // Note changes behind the digest's back; Enter without a change must not write the loaded
    // value back.
    Exec(u"update dbo.Mixed set Note = N'by sql' where Id = 1"_s);
    AnswerForm([](TfmChange& form) { PressEnter(form); });
    Press(Qt::CTRL | Qt::Key_U);
    // No statement was sent: the last one is still the first edit's.
    EXPECT_EQ(d.LastChangeSQL(), before);
    EXPECT_EQ(Scalar(u"select Note from dbo.Mixed"_s), u"by sql"_s);
    EXPECT_EQ(Scalar(untouched), u"1"_s);
}

// Money and decimals typed with a comma or a point are stored digit for digit; anything else
// is refused in the form, which keeps what was typed.
TEST_F(ChangeIntegrity, MoneyAndDecimalsAreCheckedNumbersWithEitherSeparator) {
    TSimpleDigest& d = ShowStandardDigest();
    AnswerForm([](TfmChange& form) {
        Fill(form, NewProduct(u"Comma bike"_s));
        // A letter after 12,5 makes the form refuse StandardCost.
        Retype(Editor(form, u"StandardCost"_s), u"12,5x"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.focusWidget(), Editor(form, u"StandardCost"_s));
        // Both the wrong text and the other fields come back as typed.
        EXPECT_EQ(Shown(Editor(form, u"StandardCost"_s)), u"12,5x"_s);
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), u"Comma bike"_s);
        Retype(Editor(form, u"StandardCost"_s), u"12,5"_s);
        // Weight allows two digits after the separator, so 1,255 is the next refusal and 1,25
        // passes.
        Retype(Editor(form, u"Weight"_s), u"1,255"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.focusWidget(), Editor(form, u"Weight"_s));
        Retype(Editor(form, u"Weight"_s), u"1,25"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_I);
    EXPECT_EQ(Shown(), (QStringList{
                           u"Неправильно задано значение поля StandardCost\r\nЗначение должно "
                           u"быть дробным числом"_s,
                           u"Неправильно задано значение поля Weight\r\nЗначение должно иметь не "
                           u"более 6 цифр до запятой и 2 после"_s,
                       }));
    const QString where = u" from Production.Product where Name = N'Comma bike'"_s;
    // The comma becomes a point in the stored value: 12,5 reads back as 12.5.
    EXPECT_EQ(Scalar(u"select StandardCost"_s + where), u"12.5"_s);
    EXPECT_EQ(Scalar(u"select ListPrice"_s + where), u"20.75"_s);
    EXPECT_EQ(Scalar(u"select Weight"_s + where), u"1.25"_s);
    // The statement carries the numbers with points; the NULL is a column left empty between
    // ListPrice and Weight.
    EXPECT_TRUE(d.LastChangeSQL().contains(u",12.5,20.75,NULL,1.25,"_s))
        << d.LastChangeSQL().toStdString();

    // After the insert the digest stands on the new row, so the next edit changes that row.
    ASSERT_EQ(Current(u"Name"_s), u"Comma bike"_s);
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"ListPrice"_s), u"99,95"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    EXPECT_EQ(Scalar(u"select ListPrice"_s + where), u"99.95"_s);
    // The edit writes only ListPrice, so StandardCost stays 12.5.
    EXPECT_EQ(Scalar(u"select StandardCost"_s + where), u"12.5"_s);
}

// A value the server refuses brings the form back as it was typed; nothing is stored.
TEST_F(ChangeIntegrity, TheFormComesBackAsTypedAfterTheServerRefusedIt) {
    TSimpleDigest& d = ShowStandardDigest();
    const int products = Scalar(u"select count(*) from Production.Product"_s).toInt();
    AnswerForm([](TfmChange& form) {
        Fill(form, NewProduct(u"Refused bike"_s));
        // 0 passes the form as an integer but the server refuses it, as the message and the focus
        // below show.
        Retype(Editor(form, u"SafetyStockLevel"_s), u"0"_s);
        Retype(Editor(form, u"Name"_s), u"Refused bike"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        // The focus goes to the column the server's error names.
        EXPECT_EQ(form.focusWidget(), Editor(form, u"SafetyStockLevel"_s))
            << "the column the server names";
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), u"Refused bike"_s);
        // The comma text comes back as it was typed, not as the 12.5 that would be stored.
        EXPECT_EQ(Shown(Editor(form, u"StandardCost"_s)), u"12,5"_s);
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)), u"01.07.2024 09:30:00"_s);
        EXPECT_EQ(Shown(Editor(form, u"SafetyStockLevel"_s)), u"0"_s);
        Retype(Editor(form, u"SafetyStockLevel"_s), u"7"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_I);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().first().startsWith(u"Ошибка при добавлении записи в справочник: Запись "
                                           u"не можент быть добавлена."_s));
    // One row more: only the second showing was stored.
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product"_s).toInt(), products + 1);
    EXPECT_EQ(Scalar(u"select SafetyStockLevel from Production.Product where Name = N'Refused "
                     u"bike'"_s),
              u"7"_s);
    EXPECT_EQ(Current(u"Name"_s), u"Refused bike"_s);

    // The same for an edit; given up with Escape, nothing is stored.
    AnswerForm([](TfmChange& form) {
        // -1 in ListPrice is what the server refuses in the edit.
        Retype(Editor(form, u"ListPrice"_s), u"-1"_s);
        Retype(Editor(form, u"Name"_s), u"Negative"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.focusWidget(), Editor(form, u"ListPrice"_s));
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), u"Negative"_s);
        EXPECT_EQ(Shown(Editor(form, u"ListPrice"_s)), u"-1"_s);
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    // Two messages in all: the insert's refusal and the edit's.
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where Name = N'Negative'"_s),
              u"0"_s);
    // The current row keeps its name, because nothing of Negative was stored.
    EXPECT_EQ(Current(u"Name"_s), u"Refused bike"_s);
    (void)d;
}

// Another connection changes or deletes the row after this user loaded it.
TEST_F(ChangeIntegrity, AnEditNeverOverwritesAnotherUsersChange) {
    Exec(u"create table dbo.Cust (Id int not null primary key, Name nvarchar(40) not null, "
         u"Credit money null, Phone nvarchar(20) null)"_s);
    Exec(u"insert into dbo.Cust values (1, N'Ann', 100, N'111'), (2, N'Bob', 200, N'222'), (3, "
         u"N'Cid', 300, N'333')"_s);
    TSimpleDigest& d = ShowStandardDigest(u"select * from dbo.Cust order by Id"_s, u"dbo.Cust"_s);
    // Locates the row, retypes Name and confirms the edit dialog that Ctrl+U opens.
    const auto rename = [this](int id, const QString& name) {
        ASSERT_TRUE(TheDigest().Query()->Locate(u"Id"_s, id));
        AnswerForm([name](TfmChange& form) {
            Retype(Editor(form, u"Name"_s), name);
            PressEnter(form);
        });
        Press(Qt::CTRL | Qt::Key_U);
    };

    // Other columns changed meanwhile: they stay as the other user left them.
    Exec(u"update dbo.Cust set Credit = 0, Phone = N'999' where Id = 1"_s);
    // Another connection changed Credit and Phone after the digest loaded row 1.
    rename(1, u"Anna"_s);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    // Only Name is written, so the other connection's Credit and Phone stay.
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Cust where Id = 1 and Name = N'Anna' and Credit "
                     u"= 0 and Phone = N'999'"_s),
              u"1"_s);

    // The same column changed meanwhile: refused, and the row is read again.
    Exec(u"update dbo.Cust set Name = N'Other' where Id = 2"_s);
    // Name itself changed on row 2 after the row was loaded, so the edit is refused.
    rename(2, u"Mine"_s);
    const QString refused = u"Ошибка при редактировании записи: Запись изменена или удалена "
                            u"другим пользователем.\r\nИзменения не сохранены, данные "
                            u"перечитаны."_s;
    EXPECT_EQ(LastMessage(), refused);
    EXPECT_EQ(Scalar(u"select Name from dbo.Cust where Id = 2"_s), u"Other"_s);
    // The query was read again and shows the other user's name.
    EXPECT_EQ(Current(u"Name"_s), u"Other"_s);

    // Deleted meanwhile: refused, nothing reported done.
    Exec(u"delete from dbo.Cust where Id = 3"_s);
    // Row 3 was deleted after it was loaded.
    rename(3, u"Ghost"_s);
    // Exactly one more message, the same refusal.
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_EQ(LastMessage(), refused);
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Cust"_s), u"2"_s);
    // The query was reread and no longer holds the deleted row.
    EXPECT_EQ(d.Query()->RecordCount(), 2);
}

TEST_F(ChangeIntegrity, AFloatKeyStillFindsItsRow) {
    Exec(u"create table dbo.Ratio (K float not null primary key, Name nvarchar(20) null)"_s);
    // A third has no short exact decimal form, so a key condition written with too few digits
    // would miss its row.
    Exec(u"insert into dbo.Ratio values (cast(1 as float) / 3, N'third'), (0.5, N'half')"_s);
    TSimpleDigest& d = ShowStandardDigest(u"select * from dbo.Ratio order by K"_s, u"dbo.Ratio"_s);
    // Ordered by K, the third comes first and is current.
    ASSERT_EQ(Current(u"Name"_s), u"third"_s);
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Name"_s), u"one third"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    // The edit reached the row through its exact float key.
    EXPECT_EQ(Scalar(u"select Name from dbo.Ratio where K = cast(1 as float) / 3"_s),
              u"one third"_s);
    // Marks name the row exactly too.
    d.SelectRecord();
    // The marks' condition names exactly that one row.
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Ratio where "_s + d.GetSelectedKeyCondition()),
              u"1"_s);
}

// A key that names more than the current row (a key set made by the program) or no column of
// the query refuses the change with a message.
TEST_F(ChangeIntegrity, AChangeOfTheCurrentRecordTouchesOneRowOrNone) {
    Exec(u"delete from Production.ProductDocument"_s);
    TSimpleDigest& d = ShowStandardDigest();
    const QString red = u"select count(*) from Production.Product where Color = N'Red'"_s;
    const QString reds = Scalar(red);
    // More than one red product is needed for the condition to match several rows.
    ASSERT_GT(reds.toInt(), 1);
    // The key set becomes Color alone, taken from the display fields, so the current row's
    // condition matches every red product.
    TArrayFields& keys = d.SLFields().CDFields();
    keys.Assign(d.SLFields().DisplayFields());
    // Deletes from the end, so the indexes still to be visited stay valid.
    for (int i = keys.Count() - 1; i >= 0; --i)
        if (keys.Item(i)->Name() != u"Color"_s)
            keys.DeleteAt(i);
    for (const auto& key : keys)
        key->SetParam(IsTableKey);
    d.CreateSelector();
    ASSERT_TRUE(d.Query()->Locate(u"Color"_s, u"Red"_s));

    // Answers the delete confirmation with OK; the refusal comes after it.
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    // The message carries the count of matching rows, the same reds that was read before.
    EXPECT_EQ(LastMessage(), u"Ошибка при удалении записи. Условию текущей записи отвечают "_s +
                                 reds + u" записей таблицы.\r\nУдаление отменено."_s);
    EXPECT_EQ(Scalar(red), reds) << "nothing deleted";

    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Size"_s), u"ZZ"_s);
        PressEnter(form);
    });
    // Messages are counted before the edit, so exactly one must follow it.
    const qsizetype shown = Shown().size();
    d.UpdateRecord();
    ASSERT_EQ(ShownSince(shown).size(), 1);
    EXPECT_TRUE(LastMessage().startsWith(u"Ошибка при редактировании записи: "_s))
        << LastMessage().toStdString();
    // The edit wrote nothing.
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where Size = N'ZZ'"_s), u"0"_s);
}

TEST_F(ChangeIntegrity, AnOperationWithoutAKeyColumnIsRefusedAloud) {
    // A query without ProductID gives no key column to name the current row.
    TSimpleDigest& d =
        ShowStandardDigest(u"select Name, Color from Production.Product order by Name"_s);
    const QString products = Scalar(u"select count(*) from Production.Product"_s);
    const QString refused = u"Не удалось определить ключ текущей записи: ключевые поля не "
                            u"найдены в запросе или не заполнены.\r\nОперация отменена."_s;
    // The delete confirmation is answered with OK, and the refusal follows.
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    EXPECT_EQ(LastMessage(), refused);
    const qsizetype shown = Shown().size();
    d.UpdateRecord();
    // The edit gets exactly the same refusal.
    EXPECT_EQ(ShownSince(shown), QStringList{refused});
    // Neither operation removed a row.
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product"_s), products);
}

// Names that are no plain words are bracketed wherever a statement names them.
TEST_F(ChangeIntegrity, ColumnNamesThatAreNoPlainWordsAreBracketed) {
    Exec(u"create table dbo.Acc (Id int not null primary key, [Note=null--] nvarchar(20) null, "
         u"[First Name] nvarchar(20) null, [order] int null)"_s);
    // Above the numbers the key generator gives new rows.
    Exec(u"insert into dbo.Acc values (101, N'a', N'Ann', 1), (102, N'b', N'Bob', 2), (103, "
         u"N'c', N'Cid', 3)"_s);
    TSimpleDigest& d = ShowStandardDigest(u"select * from dbo.Acc"_s, u"dbo.Acc"_s);
    // Row 102 is the one edited; row 101 must stay untouched.
    ASSERT_TRUE(d.Query()->Locate(u"Id"_s, 102));
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Note=null--"_s), u"x"_s);
        // The ] in the value stays plain text inside the quoted literal.
        Retype(Editor(form, u"First Name"_s), u"Bo]b"_s);
        Retype(Editor(form, u"order"_s), u"9"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    // Every odd name is bracketed, while the ] inside Bo]b stays as it is because it sits inside a
    // string.
    EXPECT_EQ(d.LastChangeSQL(), u"update dbo.Acc set [Note=null--] = N'x', [First Name] = "
                                 u"N'Bo]b', [order] = 9 where Id = 102"_s);
    // No row has a null in that column, so its name was not read as an assignment followed by a
    // comment.
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Acc where [Note=null--] is null"_s), u"0"_s);
    EXPECT_EQ(Scalar(u"select [Note=null--] + [First Name] from dbo.Acc where Id = 102"_s),
              u"xBo]b"_s);
    // Row 101 kept its values.
    EXPECT_EQ(Scalar(u"select [Note=null--] + [First Name] from dbo.Acc where Id = 101"_s),
              u"aAnn"_s);

    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Note=null--"_s), u"d"_s);
        Retype(Editor(form, u"First Name"_s), u"Dan"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_I);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Acc where [First Name] = N'Dan'"_s), u"1"_s);

    // Find and sort by them.
    AnswerForm([](TfmChange& form) {
        // The find form takes Bo] as text and finds only Bo]b.
        Retype(Editor(form, u"First Name"_s), u"Bo]"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(d.Query()->RecordCount(), 1);
    EXPECT_EQ(Current(u"Id"_s), u"102"_s);
    // Clearing the find brings back all four rows.
    d.ClearFind();
    // A copy of the sort fields, with First Name descending and every other field unsorted; the
    // short name is accepted with or without brackets.
    TArrayFields order(d.SLFields().SortFields());
    for (const auto& field : order)
        field->SetParam(field->GetShortName() == u"[First Name]"_s ||
                                field->GetShortName() == u"First Name"_s
                            ? sortDesc
                            : sortNone);
    d.SortByFields(order);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    ASSERT_EQ(d.Query()->RecordCount(), 4);
    d.Query()->First();
    // Descending names give Dan, Cid, Bo]b, Ann, so Dan comes first.
    EXPECT_EQ(Current(u"First Name"_s), u"Dan"_s);
}

// Marks beyond what one condition of ors can hold: group edit, selection and delete.
TEST_F(ChangeIntegrity, AnyNumberOfMarksCanBeEditedSelectedAndDeleted) {
    // The check W > Id - 1200 accepts W = 0 only below Id 1200: Id 1199 gives 0 > -1, which holds,
    // and Id 1200 gives 0 > 0, which fails.
    Exec(u"create table dbo.Many (Id int not null primary key, V int null, W int null constraint "
         u"CK_Many_W check (W > Id - 1200))"_s);
    Exec(u"create table dbo.Digits (D int not null)"_s);
    Exec(u"insert into dbo.Digits values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"_s);
    // a.D and b.D give the hundreds 0 to 14, c.D and e.D give the 100 numbers within each hundred,
    // and the plus one gives Ids 1 to 1500. W = 5000 passes the check for all of them.
    Exec(u"insert into dbo.Many (Id, V, W) select a.D * 1000 + b.D * 100 + c.D * 10 + e.D + 1, "
         u"0, 5000 from dbo.Digits a, dbo.Digits b, dbo.Digits c, dbo.Digits e where a.D < 2 "
         u"and a.D * 1000 + b.D * 100 < 1500"_s);
    ASSERT_EQ(Scalar(u"select count(*) from dbo.Many"_s), u"1500"_s);
    TSimpleDigest& d = ShowStandardDigest(u"select * from dbo.Many order by Id"_s, u"dbo.Many"_s);
    TSLFields& sets = d.SLFields();
    for (const QString& name : {u"V"_s, u"W"_s})
        sets.UpdateGroupFields().Add(sets.UpdateFields().FieldByName(name));
    d.ApplyFields();
    // Marks stay after a group edit, so every later step works on the same 1500 rows.
    d.Hooks().GroupUpdateHooks.ClearMarks = false;
    // Answers the message that Ctrl+A shows when it marks all rows.
    m_ui.AnswerMessage(mrOk);
    Press(Qt::CTRL | Qt::Key_A);
    ASSERT_EQ(d.GetSelectedCount(), 1500);
    // Messages are counted after the marking, so later counts see only the group edits and the
    // delete.
    const qsizetype marked = Shown().size();

    AnswerForm([](TfmChange& form) {
        ClickBox(Box(form, u"V"_s));
        Retype(Editor(form, u"V"_s), u"7"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::ALT | Qt::Key_U);
    EXPECT_TRUE(ShownSince(marked).isEmpty()) << Shown().join(u'\n').toStdString();
    // One statement over 1500 marks reached every row.
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Many where V = 7"_s), u"1500"_s);

    // All or nothing: the rows past 1200 refuse W = 0, so no row takes it.
    AnswerForm([](TfmChange& form) {
        ClickBox(Box(form, u"W"_s));
        Retype(Editor(form, u"W"_s), u"0"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        // The refused form comes back with the typed 0.
        EXPECT_EQ(Shown(Editor(form, u"W"_s)), u"0"_s);
        PressEscape(form);
    });
    // Called directly this time; it returns false because the user gave the form up.
    EXPECT_FALSE(d.GroupUpdate());
    ASSERT_EQ(ShownSince(marked).size(), 1);
    EXPECT_TRUE(LastMessage().startsWith(u"При групповом редактировании произошла ошибка: "_s));
    // No row took W = 0, not even the rows below Id 1200 that the check allows.
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Many where W = 0"_s), u"0"_s);

    d.FindSelected();
    // Finding the marked rows shows all 1500 and adds no message.
    EXPECT_EQ(d.Query()->RecordCount(), 1500);
    EXPECT_EQ(ShownSince(marked).size(), 1);

    m_ui.AnswerMessage(mrOk);
    // Ctrl+D, confirmed with OK, deletes all 1500 marked rows, and one more message is counted.
    Press(Qt::CTRL | Qt::Key_D);
    EXPECT_EQ(ShownSince(marked).size(), 2) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(Scalar(u"select count(*) from dbo.Many"_s), u"0"_s);
}

} // namespace
} // namespace Digest::Testing
