// Inserts, updates, group updates and deletes of a digest, and the texts of server errors.
#include "DigestFixture.h"
#include "core/ChangeErrors.h"
#include "core/SqlLiterals.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "support/QtPrinters.h"

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

class Changes : public DigestFixture {
protected:
    TCommonDigest& Products() {
        TCommonDigest& d = MakeDigest(
            u"select ProductID, Name, Color from Production.Product order by ProductID"_s,
            u"Production.Product"_s);
        d.SetDialogs(&m_dialogs);
        d.Reload(true);
        return d;
    }
    int CurrentId() { return static_cast<int>(m_query.FieldByName(u"ProductID"_s).AsInteger()); }
    // Positions on the first product that no document references.
    void GoToFreeProduct(int skip = 0) {
        // Finds the smallest id above skip that no document references. A skip of 0 gives the
        // first such product, and passing an id found earlier gives the next one.
        const int id = Scalar(u"select min(ProductID) from Production.Product where ProductID "
                              u"not in (select ProductID from Production.ProductDocument) and "
                              u"ProductID > "_s +
                              QString::number(skip))
                           .toInt();
        ASSERT_TRUE(m_query.Locate(u"ProductID"_s, id));
    }
    int ReferencedProduct() {
        return Scalar(u"select min(ProductID) from Production.ProductDocument"_s).toInt();
    }
    // Counts the products matching the given where text.
    int Products(const QString& where) {
        return Scalar(u"select count(*) from Production.Product where "_s + where).toInt();
    }
    // The part of an insert after the table name: the column list and the values, with the given
    // name as the first value.
    static QString InsertText(const QString& name) {
        return u" (Name, ProductNumber, SafetyStockLevel, ReorderPoint, StandardCost, ListPrice, "
               u"DaysToManufacture, SellStartDate) values (N'"_s +
               name + u"', N'NEW-1', 1, 1, 0, 0, 0, '01.02.2020 10:20:30')"_s;
    }
};

// Each case passes a server message through TranslateChangeError. A reference to a listed table
// gives its display name, while the unlisted table T keeps its raw name. A same-table conflict
// says "current table", and unknown text is echoed together with the statement. Without names,
// TableTitleFromMessage returns the table quoted in the message; with no table in the message it
// returns an empty string.
TEST(ChangeErrorTexts, ServerMessagesBecomeTheUsersTexts) {
    const TDBTablesNames names{{u"Production.ProductDocument"_s, u"Документы изделий"_s}};
    const QString reference =
        u"The DELETE statement conflicted with the REFERENCE constraint \"FK_X\". The conflict "
        u"occurred in database \"AW\", table \"Production.ProductDocument\", column 'ProductID'."_s;
    struct TCase {
        QString Message;
        QString Expected;
    };
    const TCase cases[] = {
        {reference, u"На указанную запись имеются ссылки в таблице Документы изделий БД.\r\n"
                    u"Удалите сначала связки"_s},
        {u"COLUMN REFERENCE and COLUMN SAME table \"T\""_s,
         u"На указанную запись имеются ссылки в таблице T БД.\r\nУдалите сначала связки"_s},
        {u"conflicted with COLUMN SAME TABLE"_s,
         u"На указанную запись имеются ссылки в текущей таблице БД.\r\nУдалите сначала связки"_s},
        {u"Cannot insert duplicate key row in object 'Production.Product'"_s,
         u"Указаная запись существует"_s},
        {u"The INSERT statement conflicted with the CHECK constraint \"CK\". table \"P\""_s,
         u"Запись не можент быть добавлена.\r\nНарушение ограничений целосности в таблице P "
         u"БД.\r\nДобавьте необходимые данные"_s},
        {u"Something else"_s, u"Неизвестная ошибка\r\nSomething else\r\n select 1"_s},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TranslateChangeError(c.Message, names, u"select 1"_s), c.Expected);
    EXPECT_EQ(TableTitleFromMessage(reference, {}), u"Production.ProductDocument"_s);
    EXPECT_EQ(TableTitleFromMessage(u"no table here"_s, names), QString());
}

// Runs three deletes of a product no document references. A cancelled question leaves no change
// SQL and the same position. An OnBefore that returns true vetoes the delete and keeps the row.
// The third delete removes the row, moves to the next id and calls OnAfter once. Each of the three
// asks a question.
TEST_F(Changes, DeletingTheCurrentRecordAsksAndMovesToTheNextOne) {
    TCommonDigest& d = Products();
    GoToFreeProduct();
    const int id = CurrentId();
    // Next and then Prior record the following id and come back to the product.
    m_query.Next();
    const int next = CurrentId();
    m_query.Prior();

    m_ui.AnswerMessage(mrCancel);
    d.DeleteRecord();
    EXPECT_TRUE(d.LastChangeSQL().isEmpty());
    EXPECT_EQ(CurrentId(), id);

    // The hook lambdas capture nothing, so the counter is static. It is reset here so repeated
    // runs start from zero.
    static int afterCalls = 0;
    afterCalls = 0;
    d.Hooks().DeleteHooks.OnBefore = [](TCommonDigest*, TArrayFields* fields) {
        return fields != nullptr; // vetoes
    };
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    EXPECT_EQ(Products(u"ProductID = "_s + QString::number(id)), 1);
    EXPECT_EQ(CurrentId(), id);

    d.Hooks().DeleteHooks.OnBefore = nullptr;
    d.Hooks().DeleteHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++afterCalls; };
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    EXPECT_EQ(Products(u"ProductID = "_s + QString::number(id)), 0);
    EXPECT_EQ(d.LastChangeSQL(),
              u"delete from Production.Product where ProductID = "_s + QString::number(id));
    EXPECT_EQ(CurrentId(), next);
    EXPECT_EQ(afterCalls, 1);
    const QList<TUiCall> asked = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].Text, u"Удалить текущую запись в таблице "_s);
    EXPECT_TRUE(m_ui.CallsOf(ucDetailedMessage).isEmpty());
}

// Marks two free products, the second found above the first, and deletes the marks. One question
// gives the count 2. The statement ors one key term per mark, both rows go, and no mark is left.
TEST_F(Changes, DeletingMarkedRecordsRemovesThemAll) {
    TCommonDigest& d = Products();
    d.TablesNames().append({u"Production.Product"_s, u"Изделия"_s});
    GoToFreeProduct();
    const int first = CurrentId();
    d.SelectRecord();
    GoToFreeProduct(first);
    const int second = CurrentId();
    d.SelectRecord();
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(0).Text,
              u"Помечено 2 записей. \r\nУдалить отмеченные записи"_s);
    EXPECT_EQ(Products(u"ProductID in ("_s + QString::number(first) + u", "_s +
                       QString::number(second) + u")"_s),
              0);
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(d.LastChangeSQL(), u"delete from Production.Product where  (ProductID = "_s +
                                     QString::number(first) + u") or (ProductID = "_s +
                                     QString::number(second) + u")"_s);
}

// The first delete has no names entry and shows the server's table name; the second, after the
// entry is added, shows the display name. Details start with the statement that failed. Both are
// refused, so the row and the position stay.
TEST_F(Changes, ReferencedProductGivesTheReferenceTextWithTheTableFromTheServer) {
    TCommonDigest& d = Products();
    const int id = ReferencedProduct();
    ASSERT_TRUE(m_query.Locate(u"ProductID"_s, id));
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    d.TablesNames().append({u"Production.ProductDocument"_s, u"Документы изделий"_s});
    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    const QList<TUiCall> shown = m_ui.CallsOf(ucDetailedMessage);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Text, u"Ошибка при удалении записи. На указанную запись имеются ссылки в "
                             u"таблице Production.ProductDocument БД.\r\nУдалите сначала связки"_s);
    EXPECT_TRUE(shown[0].Details.startsWith(u"Запрос: \r\ndelete from Production.Product where "
                                            u"ProductID = "_s +
                                            QString::number(id) + u"\r\nОписание:\r\n"_s));
    EXPECT_TRUE(shown[1].Text.contains(u"Документы изделий"_s));
    EXPECT_EQ(CurrentId(), id);
    EXPECT_EQ(Products(u"ProductID = "_s + QString::number(id)), 1);
}

// A confirmed insert positions on the new row's identity and runs OnAfter. Its statement ends by
// selecting SCOPE_IDENTITY. The same name again is refused with the duplicate text, yet OnAfter
// still runs (2). A dialog answered false returns false and leaves the hook count at 2.
TEST_F(Changes, InsertPositionsOnTheNewIdentityRow) {
    TCommonDigest& d = Products();
    static int afterCalls = 0;
    afterCalls = 0;
    d.Hooks().InsertHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++afterCalls; };
    m_dialogs.Answer(ddInsert, [](TArrayFields&, QString& text) {
        text = InsertText(u"Новое изделие"_s);
        return true;
    });
    EXPECT_TRUE(d.InsertRecord());
    EXPECT_EQ(CurrentId(),
              Scalar(u"select ProductID from Production.Product where Name = N'Новое изделие'"_s)
                  .toInt());
    EXPECT_EQ(afterCalls, 1);
    EXPECT_TRUE(d.LastChangeSQL().endsWith(u"; select SCOPE_IDENTITY()"_s));

    // The same name again: a unique key refuses it.
    m_dialogs.Answer(ddInsert, [](TArrayFields&, QString& text) {
        text = InsertText(u"Новое изделие"_s);
        return true;
    });
    EXPECT_FALSE(d.InsertRecord());
    const QList<TUiCall> shown = m_ui.CallsOf(ucDetailedMessage);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Text, u"Ошибка при добавлении записи в справочник: Указаная запись "
                             u"существует"_s);
    EXPECT_EQ(afterCalls, 2) << "the confirmed dialog's after hook runs also on failure";

    m_dialogs.Answer(ddInsert, [](TArrayFields&, QString&) { return false; });
    EXPECT_FALSE(d.InsertRecord());
    EXPECT_EQ(afterCalls, 2);
}

// The master query selects no rows, so the detail has no master value. The insert is refused with
// a message before any dialog runs.
TEST_F(Changes, InsertIntoDetailWithoutMasterValueIsRefused) {
    TQuery master;
    master.SetConnection(&m_connection);
    master.SetSQL(u"select ProductID from Production.Product where 1 = 0"_s);
    master.Open();
    TDataSource source;
    source.SetDataSet(&master);
    TCommonDigest& d =
        MakeDigest(u"select * from Production.ProductDocument where ProductID = :ProductID"_s,
                   u"Production.ProductDocument"_s);
    d.SetDialogs(&m_dialogs);
    d.SetMasterSource(&source);
    EXPECT_TRUE(d.HasMasterSource());
    EXPECT_FALSE(d.InsertRecord());
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(0).Text,
              u"Добавление для связанного справочника для пустого значения невозможно!"_s);
    EXPECT_EQ(m_dialogs.Runs(), 0);
}

// Updating only Color keeps record 3 marked, because its key is unchanged. On dbo.Pair, whose key
// is (A, B), changing B drops the mark, and the where names both key columns with their old
// values. The last update runs with no answer queued: OnExecute is counted once and no queued
// answer is left.
TEST_F(Changes, UpdateKeepsTheMarkUnlessTheKeyChanges) {
    TCommonDigest& d = Products();
    m_query.SetRecNo(3);
    const int id = CurrentId();
    d.SelectRecord();
    m_dialogs.Answer(ddUpdate, [](TArrayFields& fields, QString& text) {
        EXPECT_FALSE(fields.FieldByName(u"Name"_s)->Value().isEmpty()) << "loaded values";
        text = u"Color = N'Teal'"_s;
        return true;
    });
    EXPECT_TRUE(d.UpdateRecord());
    EXPECT_EQ(Products(u"Color = N'Teal'"_s), 1);
    EXPECT_EQ(CurrentId(), id);
    EXPECT_TRUE(d.IsSelected());
    EXPECT_EQ(d.GetSelectedCount(), 1);

    Exec(u"create table dbo.Pair (A int not null, B nvarchar(10) not null, constraint PK_Pair "
         u"primary key (A, B))"_s);
    Exec(u"insert into dbo.Pair values (1, N'x') insert into dbo.Pair values (2, N'y')"_s);
    TCommonDigest& p = MakeDigest(u"select A, B from dbo.Pair order by A"_s, u"dbo.Pair"_s);
    p.SetDialogs(&m_dialogs);
    p.Reload(true);
    p.SelectRecord();
    m_dialogs.Answer(ddUpdate, [](TArrayFields&, QString& text) {
        text = u"B = N'z'"_s;
        return true;
    });
    EXPECT_TRUE(p.UpdateRecord());
    EXPECT_EQ(p.LastChangeSQL(), u"update dbo.Pair set B = N'z' where A = 1 and B = N'x'"_s);
    EXPECT_EQ(p.GetSelectedCount(), 0);

    static int executed = 0;
    executed = 0;
    p.Hooks().UpdateHooks.OnExecute = [](TCommonDigest*) { ++executed; };
    EXPECT_TRUE(p.UpdateRecord());
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(m_dialogs.Pending(), 0);
}

TEST_F(Changes, GroupUpdateChangesTheMarkedRecords) {
    TCommonDigest& d = Products();
    // With no marks, the update is refused with a message and no dialog runs.
    EXPECT_FALSE(d.GroupUpdate());
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(0).Text, u"Нет выделенных записей!"_s);
    EXPECT_EQ(m_dialogs.Runs(), 0);

    // Marks the first two records, leaving the position on the second, whose id is 2.
    d.SelectRecord();
    m_query.Next();
    d.SelectRecord();
    m_dialogs.Answer(ddGroupUpdate, [](TArrayFields&, QString& text) {
        text = u"Color = N'Olive'"_s;
        return true;
    });
    EXPECT_TRUE(d.GroupUpdate());
    EXPECT_EQ(Products(u"Color = N'Olive'"_s), 2);
    // Both rows get Olive, the marks stay, and the position does not move.
    EXPECT_EQ(d.GetSelectedCount(), 2) << "group update keeps the marks";
    EXPECT_EQ(CurrentId(), 2);
}

} // namespace

namespace {

// The single-record question names the table by its display name, and only by the entry for
// the digest's own table.
TEST_F(Changes, DeleteQuestionNamesTheTableFromTablesNames) {
    // The question looks up the entry for the digest's own table, so it shows the
    // Production.Product title rather than the document title. For Colors, the bare name matches
    // and the dbo.Colors entry is not used; the delete then leaves no rows.
    TCommonDigest& d = Products();
    d.TablesNames().append({u"Production.ProductDocument"_s, u"Документы изделий"_s});
    d.TablesNames().append({u"Production.Product"_s, u"Изделия"_s});
    m_ui.AnswerMessage(mrCancel);
    d.DeleteRecord();
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(0).Text,
              u"Удалить текущую запись в таблице Изделия"_s);

    // A digest on a table without an owner looks up the bare name.
    Exec(u"create table Colors (Code int not null primary key, Title nvarchar(20) null)"_s);
    Exec(u"insert into Colors values (1, N'Red')"_s);
    TCommonDigest& colors = MakeDigest(u"select Code, Title from Colors"_s, u"Colors"_s);
    colors.Reload(true);
    colors.TablesNames().append({u"dbo.Colors"_s, u"Не та"_s});
    colors.TablesNames().append({u"Colors"_s, u"Цвета"_s});
    m_ui.AnswerMessage(mrOk);
    colors.DeleteRecord();
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(1).Text,
              u"Удалить текущую запись в таблице Цвета"_s);
    EXPECT_EQ(Scalar(u"select count(*) from Colors"_s), u"0"_s);
}

} // namespace

namespace {

// Literals as the change and find dialogs write them.
QString TextLiteral(const QString& value) {
    // Builds a string field named F holding the value. FieldToSQL with the N prefix writes it as a
    // literal.
    const TFieldInfo field(u"F"_s, {}, ftSLString, true, 0, false, modeNotCall, nullptr, nullptr,
                           {}, value, {}, 0, nullptr);
    return FieldToSQL(field, u"N"_s);
}

// Every statement the digest composes over values holding quotes of each kind, colons and
// brackets reaches the server with exactly those values: the colon protection and the
// parameter parser must agree on where each literal ends.
TEST_F(Changes, ValuesWithQuotesColonsAndBracketsAreStoredAsGiven) {
    Exec(u"create table dbo.Codes (Code nvarchar(20) not null primary key, Name nvarchar(40) "
         u"null, Color nvarchar(20) null)"_s);
    // Each code holds a double quote, a colon, a back quote, a doubled colon, brackets or a single
    // quote.
    const QStringList codes{u"A\"1"_s, u"B:2"_s, u"C`3:4"_s, u"D::5"_s, u"[E]:6"_s, u"F'7:8"_s};
    TCommonDigest& d =
        MakeDigest(u"select Code, Name, Color from dbo.Codes order by Code"_s, u"dbo.Codes"_s);
    d.SetDialogs(&m_dialogs);
    d.Reload(true);
    // Reads the table through a separate query and formats each row as code|name|color. The list
    // is sorted so the comparison does not depend on the order the server returns.
    const auto rows = [this] {
        TQuery query;
        query.SetConnection(&m_connection);
        query.SetSQL(u"select Code, Name, Color from dbo.Codes order by Code"_s);
        query.Open();
        QStringList result;
        for (; !query.Eof(); query.Next())
            result.append(query.Field(0).AsString() + u'|' + query.Field(1).AsString() + u'|' +
                          query.Field(2).AsString());
        result.sort();
        return result;
    };

    // One answer is queued per insert. The failure message names the code that failed.
    for (const QString& code : codes) {
        m_dialogs.Answer(ddInsert, [code](TArrayFields&, QString& text) {
            text = u" (Code, Name, Color) values ("_s + TextLiteral(code) + u", "_s +
                   TextLiteral(u"\"x\":y"_s) + u", "_s + TextLiteral(u"10:20"_s) + u")"_s;
            return true;
        });
        ASSERT_TRUE(d.InsertRecord()) << code.toStdString();
    }
    QStringList expected;
    for (const QString& code : codes)
        expected.append(code + u"|\"x\":y|10:20"_s);
    // Sorted by code point, '[' comes after 'F'. The order is therefore A"1, B:2, C`3:4, D::5,
    // F'7:8, [E]:6, which makes B:2 index 1 and [E]:6 index 5.
    expected.sort();
    EXPECT_EQ(rows(), expected);

    // Update of the current record, keyed by a value with a colon.
    ASSERT_TRUE(m_query.Locate(u"Code"_s, u"B:2"_s));
    m_dialogs.Answer(ddUpdate, [](TArrayFields&, QString& text) {
        text =
            u"Name = "_s + TextLiteral(u"5\" pipe"_s) + u", Color = "_s + TextLiteral(u"12:30"_s);
        return true;
    });
    EXPECT_TRUE(d.UpdateRecord());
    expected[1] = u"B:2|5\" pipe|12:30"_s;
    EXPECT_EQ(rows(), expected);

    // Search by a value with a back quote and a colon.
    TArrayFields criteria(u"find"_s);
    // The criterion is a Code field holding C`3:4. Finding by it leaves exactly that row.
    criteria.AddField(u"Code"_s, {}, ftSLString, true, 20, false, modeNotCall, nullptr, nullptr, {},
                      u"C`3:4"_s, {}, 0, nullptr);
    EXPECT_TRUE(d.FindByFields(criteria));
    EXPECT_EQ(m_query.RecordCount(), 1);
    EXPECT_EQ(m_query.FieldByName(u"Code"_s).AsString(), u"C`3:4"_s);
    // Clearing the find and reloading brings back all six rows before they are marked.
    d.ClearFind();
    d.Reload(true);

    // Group update and delete over marks whose keys hold quotes and colons.
    for (const QString& code : {u"A\"1"_s, u"B:2"_s, u"[E]:6"_s}) {
        ASSERT_TRUE(m_query.Locate(u"Code"_s, code));
        d.SelectRecord();
    }
    m_dialogs.Answer(ddGroupUpdate, [](TArrayFields&, QString& text) {
        text = u"Color = "_s + TextLiteral(u"a::b"_s);
        return true;
    });
    // The three marked rows, at sorted indexes 0, 1 and 5, get Color a::b.
    EXPECT_TRUE(d.GroupUpdate());
    expected[0] = u"A\"1|\"x\":y|a::b"_s;
    expected[1] = u"B:2|5\" pipe|a::b"_s;
    expected[5] = u"[E]:6|\"x\":y|a::b"_s;
    EXPECT_EQ(rows(), expected);

    m_ui.AnswerMessage(mrOk);
    d.DeleteRecord();
    // Removes from the highest index down, so the earlier removals do not shift the later ones.
    expected.removeAt(5);
    expected.removeAt(1);
    expected.removeAt(0);
    EXPECT_EQ(rows(), expected);
    // The delete succeeds without any detailed error.
    EXPECT_EQ(m_ui.CallsOf(ucDetailedMessage).size(), 0);
}

} // namespace
