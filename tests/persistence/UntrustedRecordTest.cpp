// Stored settings come from outside: any user of the database can write another's DataStorage
// row. Crafted records change what is shown and never what a statement runs, deletes or names;
// records that do not fit the table (a key changed, a column added, names the code page lost)
// are fitted to it and said in the diagnostics.
#include "PersistenceFixture.h"
#include "browser/DBGridExt.h"
#include "browser/FrameDigest.h"
#include "browser/GridColumns.h"
#include "core/AnsiStream.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/CustomFind.h"
#include "persistence/SettingsRecord.h"
#include "persistence/StorageDigest.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <functional>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using TChange = std::function<void(TSettingsRecord&)>;

class UntrustedRecords : public PersistenceFixture {
protected:
    // The record a fresh product digest writes, changed by Change.
    QByteArray Crafted(const TChange& change, QWidget* parent) {
        auto d = MakeDigest(parent, ssNone);
        QBuffer written;
        written.open(QIODevice::ReadWrite);
        EXPECT_TRUE(d->WriteSettings(written));
        QByteArray bytes = written.data();
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TSettingsReading reading = ReadSettingsRecord(in);
        EXPECT_TRUE(reading.Complete);
        change(reading.Record);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        WriteSettingsRecord(out, reading.Record, *reading.Record.Fields);
        return out.data();
    }
    // Planted as the product digest's row, as another user of the database can.
    void Plant(const QByteArray& bytes, const QString& name = u"SLProduct"_s) {
        TConnection connection;
        connection.SetConnectionString(m_connectionString);
        TStorageDigest storage(0, &connection);
        QByteArray copy = bytes;
        QBuffer stream(&copy);
        stream.open(QIODevice::ReadOnly);
        ASSERT_TRUE(storage.SaveData(name, stream, {}));
    }
    // The record stored under Name now.
    TSettingsReading Stored(const QString& name = u"SLProduct"_s) {
        const auto rows = Rows(u"select Data from DataStorage where Name = N'"_s + name + u"'"_s);
        EXPECT_EQ(rows.size(), 1);
        QByteArray bytes = rows.isEmpty() ? QByteArray() : rows[0][0].toByteArray();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        return ReadSettingsRecord(stream);
    }
    static bool ReadBytes(TSimpleDigestEx& d, QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return d.ReadSettings(buffer);
    }
    static QStringList Names(const TArrayFields& fields) {
        QStringList names;
        for (const auto& field : fields)
            names << field->Name();
        return names;
    }
    static QStringList ColumnNames(TSimpleDigestEx& d) {
        QStringList names;
        const TDBGridColumns& columns = d.Frame()->Grid()->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            names << columns[i].FieldName();
        return names;
    }
    static TFieldInfo Field(const QString& name, const QString& value = {}, quint32 param = 0) {
        return TFieldInfo(name, name, ftSLString, true, 50, false, modeNotCall, nullptr, nullptr,
                          {}, value, value, param, nullptr);
    }
};

const QString Statement =
    u"1=1 update Production.Product set Color=N'Injected' where ProductID=1 --"_s;

TEST_F(UntrustedRecords, AStoredRecordNeverRunsAStatement) {
    const QString colors = u"select ProductID, Color from Production.Product order by ProductID"_s;
    const auto before = Rows(colors);
    struct Case {
        const char* What;
        TChange Change;
    };
    const Case cases[] = {
        {"a condition", [](TSettingsRecord& r) { r.FindCondition = Statement; }},
        {"an order",
         [](TSettingsRecord& r) {
             r.OrderByPart = u"order by 1 update Production.Product set Color=N'Injected' "
                             u"where ProductID=1 --"_s;
         }},
        {"a find field named by a statement, with the condition it gives",
         [](TSettingsRecord& r) {
             TArrayFields& find = r.Fields->FindFields();
             const TFieldInfo planted = Field(Statement, u"x"_s);
             find.Add(&planted);
             TArrayFields criteria(find);
             r.FindCondition = TCustomFind::WhereTextOf(criteria, nullptr);
         }},
        {"a sort field named by a statement, with the order it gives",
         [](TSettingsRecord& r) {
             const TFieldInfo field = Field(Statement, {}, sortAsc);
             r.Fields->SortFields().Add(&field);
             r.OrderByPart = u"order by "_s + Statement + u" asc "_s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Plant(Crafted(c.Change, m_box));
        {
            auto d = MakeDigest(m_box, ssDatabase);
            EXPECT_TRUE(d->SettingsLoaded());
            d->Reload(true);
            EXPECT_EQ(d->Query()->RecordCount(), Products);
            EXPECT_FALSE(d->FindCondition().contains(u"update"_s))
                << d->FindCondition().toStdString();
            EXPECT_FALSE(d->OrderByPart().contains(u"update"_s)) << d->OrderByPart().toStdString();
            EXPECT_FALSE(Names(d->SLFields().FindFields()).contains(Statement));
            EXPECT_FALSE(Names(d->SLFields().SortFields()).contains(Statement));
            EXPECT_TRUE(d->GetWarnings().contains(u"Сохраненные настройки: "_s));
        }
        // Seen through a connection of its own; and the row saved on close is clean.
        EXPECT_EQ(Rows(colors), before);
        const TSettingsReading again = Stored();
        EXPECT_TRUE(again.Complete);
        EXPECT_FALSE(again.Record.FindCondition.contains(u"update"_s));
        EXPECT_FALSE(again.Record.OrderByPart.contains(u"update"_s));
    }
}

TEST_F(UntrustedRecords, CriteriaAndOrderComeBackAsTheirFieldSetsGiveThem) {
    // As the find and sort dialogs leave them, the texts spaced otherwise.
    Plant(Crafted(
        [](TSettingsRecord& r) {
            TFieldInfo* name = r.Fields->FindFields().FieldByName(u"Name"_s);
            name->SetValue(u"a"_s);
            name->SetParam(findAnywhere);
            r.FindCondition = u"Name like  '%a%' escape('/')"_s;
            r.Fields->SortFields().FieldByName(u"ListPrice"_s)->SetParam(sortDesc);
            r.Fields->SortFields().FieldByName(u"Name"_s)->SetParam(sortAsc);
            r.Fields->SortFields().MoveField(u"ListPrice"_s, 0);
            r.OrderByPart = u"order by  ListPrice desc , Name asc"_s;
        },
        m_box));
    auto d = MakeDigest(m_box, ssDatabase);
    EXPECT_EQ(d->FindCondition(), u"Name like '%a%' escape('/')"_s);
    EXPECT_EQ(d->OrderByPart(), u"order by ListPrice desc ,Name asc "_s);
    EXPECT_TRUE(d->SettingsNotes().isEmpty()) << d->SettingsNotes().join(u'\n').toStdString();

    // A condition the find set does not give is replaced by the one it gives.
    Plant(Crafted(
        [](TSettingsRecord& r) {
            r.Fields->FindFields().FieldByName(u"Name"_s)->SetValue(u"Ad"_s);
            r.FindCondition = u"ProductID > 0"_s;
        },
        m_box));
    d = MakeDigest(m_box, ssDatabase);
    EXPECT_EQ(d->FindCondition(), u"Name like 'Ad%' escape('/')"_s);
    ASSERT_EQ(d->SettingsNotes().size(), 1);
    EXPECT_TRUE(d->SettingsNotes()[0].contains(u"ProductID > 0"_s));
}

TEST_F(UntrustedRecords, TheKeyIsTheTablesWhateverTheRecordSays) {
    Plant(Crafted(
        [](TSettingsRecord& r) {
            r.Fields->CDFields().Clear();
            const TFieldInfo color = Field(u"Color"_s, {}, IsTableKey);
            r.Fields->CDFields().Add(&color);
        },
        m_box));
    auto d = MakeDigest(m_box, ssDatabase);
    EXPECT_EQ(Names(d->SLFields().CDFields()), QStringList{u"ProductID"_s});
    EXPECT_TRUE(d->GetWarnings().contains(u"ключевые поля (Color)"_s))
        << d->GetWarnings().toStdString();
    d->Reload(true);
    d->Query()->First();
    const QString key = d->GetKeyCondition();
    EXPECT_TRUE(key.contains(u"ProductID"_s)) << key.toStdString();
    EXPECT_FALSE(key.contains(u"Color"_s)) << key.toStdString();
}

TEST_F(UntrustedRecords, ARecordLeavingNoVisibleColumnIsNotApplied) {
    auto d = MakeDigest(m_box, ssNone);
    d->ApplyFields();
    // No display fields at all: the discovered columns.
    EXPECT_TRUE(ReadBytes(
        *d, Crafted([](TSettingsRecord& r) { r.Fields->DisplayFields().Clear(); }, m_box)));
    EXPECT_EQ(ColumnNames(*d).size(), 5);
    // Every one hidden: not applied, and said so.
    const QByteArray hidden = Crafted(
        [](TSettingsRecord& r) {
            for (const auto& field : r.Fields->DisplayFields())
                field->SetVisible(false);
            r.TopCount = 3;
        },
        m_box);
    d = MakeDigest(m_box, ssNone);
    d->ApplyFields();
    EXPECT_FALSE(ReadBytes(*d, hidden));
    EXPECT_EQ(d->GetTopCount(), -1);
    EXPECT_EQ(ColumnNames(*d).size(), 5);
    EXPECT_FALSE(d->Frame()->Grid()->horizontalHeader()->isSectionHidden(0));
    EXPECT_TRUE(d->GetWarnings().contains(u"нет ни одной видимой колонки"_s));
}

TEST_F(UntrustedRecords, EachKindOfRecordIsReadByItsKind) {
    const QByteArray ofWindow = Crafted(
        [](TSettingsRecord& r) {
            r.Placement = TPlacement{30, 40, 520, 360};
            r.FocusIndex = 1;
        },
        nullptr);
    auto inParent = MakeDigest(m_box, ssNone);
    EXPECT_TRUE(ReadBytes(*inParent, ofWindow));
    EXPECT_EQ(inParent->FocusIndex(), 1) << "not the window's left coordinate";

    const QByteArray ofParent = Crafted([](TSettingsRecord& r) { r.FocusIndex = 1; }, m_box);
    auto window = MakeDigest(nullptr, ssNone);
    window->HostForm()->move(50, 60);
    EXPECT_TRUE(ReadBytes(*window, ofParent));
    EXPECT_EQ(window->FocusIndex(), 1);
    EXPECT_EQ(window->HostForm()->pos(), QPoint(50, 60));
}

TEST_F(UntrustedRecords, AStoredWindowLandsOnAScreen) {
    auto d = MakeDigest(nullptr, ssNone);
    ASSERT_TRUE(ReadBytes(*d, Crafted(
                                  [](TSettingsRecord& r) {
                                      r.Placement = TPlacement{-20000, -20000, 400, 300};
                                  },
                                  nullptr)));
    const QRect screen = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    EXPECT_TRUE(screen.contains(d->HostForm()->geometry()))
        << d->HostForm()->x() << ',' << d->HostForm()->y();
    EXPECT_EQ(d->HostForm()->size(), QSize(400, 300));
}

TEST_F(UntrustedRecords, ACriterionTheCodePageCannotHoldIsNotStoredAsAnother) {
    {
        auto d = MakeDigest(m_box, ssDatabase);
        TArrayFields& find = d->SLFields().FindFields();
        find.FieldByName(u"Name"_s)->SetValue(u"ΩRoad"_s);
        find.FieldByName(u"ProductNumber"_s)->SetValue(u"AR"_s);
        d->SetFindCondition(d->Dialogs()->FindCriteria(*d, find));
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        ASSERT_TRUE(d->WriteSettings(buffer));
        ASSERT_EQ(d->SettingsNotes().size(), 1);
        EXPECT_TRUE(d->SettingsNotes()[0].contains(u"ΩRoad"_s));
        EXPECT_FALSE(buffer.data().contains("?Road"));
    }
    const TSettingsReading stored = Stored();
    EXPECT_EQ(stored.Record.FindCondition, u"ProductNumber like 'AR%' escape('/')"_s);
    auto again = MakeDigest(m_box, ssDatabase);
    EXPECT_TRUE(again->SLFields().FindFields().FieldByName(u"Name"_s)->Value().isEmpty());
    EXPECT_EQ(again->SLFields().FindFields().FieldByName(u"ProductNumber"_s)->Value(), u"AR"_s);
    EXPECT_EQ(again->FindCondition(), u"ProductNumber like 'AR%' escape('/')"_s);
    EXPECT_TRUE(again->SettingsNotes().isEmpty());
}

// A table of its own, changed between two runs of a digest.
class ChangedTables : public UntrustedRecords {
protected:
    std::unique_ptr<TSimpleDigestEx> Things(const QString& table = u"dbo.Things"_s) {
        return std::make_unique<TSimpleDigestEx>(u"select * from "_s + table, table,
                                                 m_connectionString, m_box, 0, QString(),
                                                 ssDatabase);
    }
};

TEST_F(ChangedTables, AColumnAddedSinceTheRecordShowsAtTheEnd) {
    Exec(u"create table dbo.Things (ID int not null primary key, Name nvarchar(20), "
         u"Note nvarchar(20))"_s);
    Exec(u"insert into dbo.Things (ID, Name, Note) values (1, N'one', N'first')"_s);
    {
        auto d = Things();
        d->SLFields().DisplayFields().MoveField(u"Note"_s, 0);
        d->ApplyFields();
    }
    Exec(u"alter table dbo.Things add Extra int"_s);
    auto d = Things();
    EXPECT_TRUE(d->SettingsLoaded());
    const QStringList shown = {u"Note"_s, u"ID"_s, u"Name"_s, u"Extra"_s};
    EXPECT_EQ(Names(d->SLFields().DisplayFields()), shown);
    EXPECT_EQ(ColumnNames(*d), shown);
    EXPECT_TRUE(d->SLFields().DisplayFields().FieldByName(u"Extra"_s)->Visible());
    for (const TArrayFields* set : {&d->SLFields().SortFields(), &d->SLFields().FindFields()})
        EXPECT_TRUE(set->Exists(u"Extra"_s)) << set->SetName().toStdString();
    d->Reload(true);
    EXPECT_EQ(d->Query()->RecordCount(), 1);
}

TEST_F(ChangedTables, NamesTheCodePageLostAreNotApplied) {
    Exec(u"create table dbo.Items ([编号] int not null primary key, [名称] nvarchar(20))"_s);
    Exec(u"insert into dbo.Items ([编号], [名称]) values (1, N'one')"_s);
    Exec(u"insert into dbo.Items ([编号], [名称]) values (2, N'two')"_s);
    Things(u"dbo.Items"_s).reset();
    const TSettingsReading stored = Stored(u"SLItems"_s);
    ASSERT_TRUE(stored.Complete);
    ASSERT_EQ(Names(stored.Record.Fields->CDFields()), QStringList{u"??"_s});

    auto d = Things(u"dbo.Items"_s);
    EXPECT_EQ(Names(d->SLFields().CDFields()), QStringList{u"编号"_s});
    EXPECT_EQ(Names(d->SLFields().DisplayFields()), (QStringList{u"编号"_s, u"名称"_s}));
    EXPECT_TRUE(d->GetWarnings().contains(u"\"??\""_s)) << d->GetWarnings().toStdString();
    d->Reload(true);
    d->Query()->First();
    EXPECT_TRUE(d->GetKeyCondition().contains(u"编号"_s)) << d->GetKeyCondition().toStdString();
}

} // namespace
