// A digest that keeps its settings: what the user changed comes back in the next digest of the
// same name, from the database or from a .dgs file; deleting them through the menu; records that
// break off or are damaged.
#include "PersistenceFixture.h"
#include "browser/DBGridExt.h"
#include "browser/FrameDigest.h"
#include "browser/GridColumns.h"
#include "core/AnsiStream.h"
#include "data/Query.h"
#include "dialogs/ControlCreator.h"
#include "persistence/SettingsRecord.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QTest>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// Helpers that give a digest a user's changes, capture the part of its state that settings must
// bring back, and write or read a settings record through an in-memory buffer.
class DigestSettings : public PersistenceFixture {
protected:
    // An application's set-up, then what a user leaves behind: sorted by a title click, a
    // criterion, a row limit, a column widened and one moved.
    static void ChangeEverything(TSimpleDigestEx& d) {
        // Searching on Name for "a" anywhere gives the digest a find condition. Its value comes
        // back as TLeft's FindValue.
        TFieldInfo* name = d.SLFields().FindFields().FieldByName(u"Name"_s);
        name->SetValue(u"a"_s);
        name->SetParam(findAnywhere);
        // As an application does once it has customised the sets.
        d.ApplyFields();
        TDBGridExt& grid = *d.Frame()->Grid();
        // A click on the second column's title sets the sort, which the database test later
        // requires to be a non-empty order-by part.
        d.Frame()->GridTitleClick(grid.Columns()[1]);
        // The criteria as the find dialog gives them.
        d.SetFindCondition(d.Dialogs()->FindCriteria(d, d.SLFields().FindFields()));
        // A limit of 15 out of the 40 sample products is visible after a reload, which the tests
        // use to prove the limit came back.
        d.SetTopCount(15);
        d.Reload(true);
        grid.horizontalHeader()->resizeSection(2, 111);
        // Moves the first column, ProductID, to the fourth position, so ColumnOrder later lists it
        // at index 3.
        grid.horizontalHeader()->moveSection(0, 3);
    }

    // Lists each column as "FieldName:Width" in the grid's column order, so one list comparison
    // catches both a moved column and a resized one.
    static QStringList ColumnOrder(TSimpleDigestEx& d) {
        QStringList order;
        const TDBGridColumns& columns = d.Frame()->Grid()->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            order << columns[i].FieldName() + u':' + QString::number(columns[i].Width());
        return order;
    }

    // The parts of a digest's state that a later digest of the same name must show again.
    struct TLeft {
        QString SelectPart, FindCondition, OrderByPart, FindValue;
        QStringList Columns;
    };
    static TLeft Snapshot(TSimpleDigestEx& d) {
        return {d.SelectPart(), d.FindCondition(), d.OrderByPart(),
                d.SLFields().FindFields().FieldByName(u"Name"_s)->Value(), ColumnOrder(d)};
    }
    // Compares item by item rather than as a whole, so a failure names the item that did not come
    // back.
    static void ExpectSame(const TLeft& a, TSimpleDigestEx& d) {
        const TLeft b = Snapshot(d);
        EXPECT_EQ(b.SelectPart, a.SelectPart);
        EXPECT_EQ(b.FindCondition, a.FindCondition);
        EXPECT_EQ(b.OrderByPart, a.OrderByPart);
        EXPECT_EQ(b.FindValue, a.FindValue);
        EXPECT_EQ(b.Columns, a.Columns);
    }

    // WriteSettings must succeed and must leave the buffer rewound to position 0. The whole buffer
    // is returned, not just what lies after the position.
    QByteArray Written(TSimpleDigestEx& d) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        EXPECT_TRUE(d.WriteSettings(buffer));
        EXPECT_EQ(buffer.pos(), 0);
        return buffer.data();
    }

    // The bytes are taken by value because the buffer reads from a modifiable array. The result is
    // ReadSettings's own success flag.
    static bool ReadBytes(TSimpleDigestEx& d, QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return d.ReadSettings(buffer);
    }
};

TEST_F(DigestSettings, DatabaseStorageBringsBackWhatTheUserLeft) {
    TLeft left;
    {
        auto d = MakeDigest(m_box, ssDatabase);
        // The fixture's database is new, so the first digest of a name finds no settings.
        EXPECT_FALSE(d->SettingsLoaded());
        EXPECT_TRUE(d->Frame()->Action(faDeleteSL)->isVisible());
        EXPECT_EQ(d->GetSaveName(), u"SLProduct"_s);
        ChangeEverything(*d);
        left = Snapshot(*d);
        ASSERT_EQ(d->GetTopCount(), 15);
        ASSERT_FALSE(d->OrderByPart().isEmpty());
        ASSERT_TRUE(left.Columns[3].startsWith(u"ProductID:"_s));
    }
    // One row holds the record: operator 0, the save name, and data type 6.
    const auto rows = Rows(u"select CDOper, Name, CDDataType from DataStorage"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{0, u"SLProduct"_s, 6}));

    auto again = MakeDigest(m_box, ssDatabase);
    EXPECT_TRUE(again->SettingsLoaded());
    ExpectSame(left, *again);
    EXPECT_EQ(again->GetTopCount(), 15);
    EXPECT_EQ(again->Frame()->TopCountLabel()->text(), u"15"_s);
    // The restored row limit reaches the query: 15 of the 40 products.
    again->Reload(true);
    EXPECT_EQ(again->Query()->RecordCount(), 15);

    // Another operator's settings are his own.
    {
        // Operator code 1 addresses a different row, so this digest starts with the default limit
        // of -1.
        auto other = MakeDigest(m_box, ssDatabase, 1);
        EXPECT_FALSE(other->SettingsLoaded());
        EXPECT_EQ(other->GetTopCount(), -1);
    }
    // The second operator's digest saved its own row at the end of its block.
    EXPECT_EQ(Rows(u"select CDOper from DataStorage order by CDOper"_s),
              (QList<QVariantList>{{0}, {1}}));
}

TEST_F(DigestSettings, ADigestWithItsOwnWindowGetsItsPlaceAndSizeBack) {
    {
        // A null parent gives the digest a window of its own, and its position and size become
        // part of the record.
        auto d = MakeDigest(nullptr, ssDatabase);
        ASSERT_TRUE(d->OwnsHostForm());
        d->HostForm()->move(30, 40);
        d->HostForm()->resize(520, 360);
    }
    auto again = MakeDigest(nullptr, ssDatabase);
    EXPECT_TRUE(again->SettingsLoaded());
    EXPECT_EQ(again->HostForm()->pos(), QPoint(30, 40));
    EXPECT_EQ(again->HostForm()->size(), QSize(520, 360));
    // Showing the window must not move it away from the position that was read back.
    again->HostForm()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again->HostForm()));
    EXPECT_EQ(again->HostForm()->pos(), QPoint(30, 40)) << "a placed window is not centred";

    // A digest in a parent control writes no window items.
    const QByteArray inParent = Written(*MakeDigest(m_box, ssNone));
    QBuffer buffer;
    buffer.setData(inParent);
    buffer.open(QIODevice::ReadOnly);
    const TSettingsReading reading = ReadSettingsRecord(buffer);
    EXPECT_TRUE(reading.Complete);
    EXPECT_FALSE(reading.Record.Placement.has_value());
    EXPECT_TRUE(buffer.atEnd());
}

TEST_F(DigestSettings, FileStorageWritesTheRecordAndReadsItBackUnchanged) {
    const QString file = Path(u"product.dgs"_s);
    QByteArray written;
    TLeft left;
    {
        // File storage with an explicit path in the fixture's folder.
        auto d = MakeDigest(m_box, ssFile, 0, {}, file);
        EXPECT_FALSE(d->SettingsLoaded());
        ChangeEverything(*d);
        left = Snapshot(*d);
        written = Written(*d);
    }
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    // After the digest is destroyed, the file holds exactly the bytes that WriteSettings produced.
    EXPECT_EQ(bytes, written);
    // The first items as laid out: little-endian lengths, Windows-1251 texts.
    const QByteArray head = RecordOf(ToWindows1251(left.SelectPart)) +
                            RecordOf(ToWindows1251(left.FindCondition)) +
                            RecordOf(ToWindows1251(left.OrderByPart)) + RecordOf("15");
    EXPECT_TRUE(bytes.startsWith(head));
    EXPECT_TRUE(bytes.endsWith(RecordOf("0"))) << "the first quick-locate editor had the focus";

    auto again = MakeDigest(m_box, ssFile, 0, {}, file);
    EXPECT_TRUE(again->SettingsLoaded());
    ExpectSame(left, *again);
    EXPECT_EQ(Written(*again), bytes) << "a file read and written again stays byte for byte";

    // File storage leaves the database untouched: no settings table was ever created.
    EXPECT_EQ(Rows(u"select count(*) from sysobjects where name = N'DataStorage'"_s)[0][0], 0);
}

TEST_F(DigestSettings, TheDefaultFileIsSaveSLBesideTheProgram) {
    auto d = MakeDigest(m_box, ssNone);
    // A name given by the caller is returned as it is. Only an empty name falls back to the
    // default under the program's folder.
    EXPECT_EQ(d->GetSettingsFileName(u"given.dgs"_s), u"given.dgs"_s);
    const QString file = d->GetSettingsFileName({});
    EXPECT_EQ(file, QCoreApplication::applicationDirPath() + u"/SaveSL/SLProduct.dgs"_s);
    // Asking for the default name also leaves its folder in place.
    EXPECT_TRUE(QFileInfo(file).dir().exists());
}

TEST_F(DigestSettings, DeletingSettingsThroughTheMenuAsksDeletesAndClosesTheWindow) {
    // Builds and destroys one digest so that a row is stored before the digest under test reads
    // it.
    MakeDigest(nullptr, ssDatabase).reset();
    ASSERT_EQ(Rows(u"select count(*) from DataStorage"_s)[0][0], 1);

    auto d = MakeDigest(nullptr, ssDatabase);
    d->HostForm()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d->HostForm()));
    QAction* item = d->Frame()->Actions().FindMenuItem(u"N8"_s);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().startsWith(u"Удалить настройки"_s));
    EXPECT_TRUE(d->GetPopupMenu()->actions().contains(item));
    ASSERT_TRUE(item->isVisible());

    // With Cancel answered, triggering the item changes nothing: the window stays and storage is
    // still the database.
    m_ui.AnswerMessage(mrCancel);
    item->trigger();
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).last().Text, u"Удалить настройки справочника и выйти?"_s);
    EXPECT_TRUE(d->HostForm()->isVisible());
    EXPECT_EQ(d->Storage(), ssDatabase);

    // With OK answered, the row is deleted, the window hides, and storage becomes ssNone.
    m_ui.AnswerMessage(mrOk);
    item->trigger();
    EXPECT_FALSE(d->HostForm()->isVisible());
    EXPECT_EQ(d->Storage(), ssNone);
    EXPECT_EQ(Rows(u"select count(*) from DataStorage"_s)[0][0], 0);
    d.reset();
    // Storage set to ssNone means destroying the digest writes no new row.
    EXPECT_EQ(Rows(u"select count(*) from DataStorage"_s)[0][0], 0) << "nothing stored at the end";
    EXPECT_FALSE(MakeDigest(m_box, ssNone)->SettingsLoaded());
}

TEST_F(DigestSettings, FileSettingsAreDeletedWithTheFile) {
    const QString file = Path(u"gone.dgs"_s);
    // The file only exists after this first digest's destruction.
    MakeDigest(m_box, ssFile, 0, {}, file).reset();
    ASSERT_TRUE(QFile::exists(file));
    auto d = MakeDigest(m_box, ssFile, 0, {}, file);
    d->DeleteSettings();
    // The digest is destroyed with its storage file already deleted, yet no new file appears
    // afterwards.
    EXPECT_FALSE(QFile::exists(file));
    d.reset();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DigestSettings, TheFocusGoesToTheStoredQuickLocateEditor) {
    // Storage ssNone keeps the focus test free of stored records.
    std::unique_ptr<TSimpleDigestEx> d = MakeDigest(nullptr, ssNone);
    d->ApplyFields();
    EXPECT_EQ(d->HostForm()->focusWidget(), d->FastLocateEditors()->Editors(0))
        << "without a record the first editor takes the focus";
    ASSERT_GE(d->FastLocateEditors()->EditorCount(), 2);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The record's last item follows the editor that has the focus, here the second one.
    d->FastLocateEditors()->Editors(1)->setFocus();
    ASSERT_TRUE(d->WriteSettings(buffer));
    const QByteArray second = buffer.data();
    EXPECT_TRUE(second.endsWith(RecordOf("1")));

    // Read into a digest whose window is not shown yet: the editor takes the focus.
    d = MakeDigest(nullptr, ssNone);
    // Reading a record moves FocusIndex from 0 to 1 before the window is shown. The editor gets
    // the focus once the window is exposed.
    EXPECT_EQ(d->FocusIndex(), 0);
    ASSERT_TRUE(ReadBytes(*d, second));
    EXPECT_EQ(d->FocusIndex(), 1);
    d->HostForm()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d->HostForm()));
    EXPECT_EQ(d->HostForm()->focusWidget(), d->FastLocateEditors()->Editors(1));

    // -1 leaves the focus alone; an index past the editors is reported once and the digest works.
    d = MakeDigest(nullptr, ssNone);
    QByteArray none = second;
    // Removes the final item, RecordOf("1"): four length bytes plus one digit, 5 bytes in all.
    none.chop(5);
    // A focus index of -1 is read successfully, leaves no widget focused and shows no message.
    ASSERT_TRUE(ReadBytes(*d, none + RecordOf("-1")));
    EXPECT_EQ(d->HostForm()->focusWidget(), nullptr);
    EXPECT_TRUE(m_ui.Calls().isEmpty());
    // Index 7 is past the editors. The read still succeeds, one error message box is shown, and
    // the digest afterwards reloads all Products rows.
    ASSERT_TRUE(ReadBytes(*d, none + RecordOf("7")));
    const QList<TUiCall> calls = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Text, u"Ошибка при установке курсора.\r\nОбратитесь к разработчику"_s);
    EXPECT_EQ(calls[0].Kind, dkError);
    d->Reload(true);
    EXPECT_EQ(d->Query()->RecordCount(), Products);
}

TEST_F(DigestSettings, ARecordOfAnotherBaseQueryIsNotApplied) {
    auto d = MakeDigest(m_box, ssNone);
    // Uses the find criteria and row limit of a digest with nothing else changed, so the record's
    // select part is this digest's own query.
    d->SLFields().FindFields().FieldByName(u"Name"_s)->SetValue(u"B"_s);
    d->SetFindCondition(d->Dialogs()->FindCriteria(*d, d->SLFields().FindFields()));
    d->SetTopCount(7);
    QByteArray record = Written(*d);
    // The same query with its row limit changed is this digest's own.
    auto fresh = MakeDigest(m_box, ssNone);
    EXPECT_TRUE(ReadBytes(*fresh, record));
    EXPECT_EQ(fresh->FindCondition(), u"Name like 'B%' escape('/')"_s);
    EXPECT_EQ(fresh->GetTopCount(), 7);

    // An older program's query: nothing of its record is taken.
    const QString old = u"select ProductID, Name from Production.Product"_s;
    // ReadStreamString consumes the first item, the select part. The stream's position then marks
    // where the remaining items begin.
    QBuffer rest(&record);
    rest.open(QIODevice::ReadOnly);
    ReadStreamString(rest);
    // The record keeps every later item but carries a different select part, which makes the
    // reader reject it whole.
    const QByteArray stale = RecordOf(ToWindows1251(old)) + record.mid(rest.pos());
    fresh = MakeDigest(m_box, ssNone);
    const QString own = fresh->SelectPart();
    // The read fails, and the find condition and the row limit also stay as they were. Nothing
    // after the select part is applied.
    EXPECT_FALSE(ReadBytes(*fresh, stale));
    EXPECT_EQ(fresh->SelectPart(), own);
    EXPECT_TRUE(fresh->FindCondition().isEmpty());
    EXPECT_EQ(fresh->GetTopCount(), -1);
}

TEST_F(DigestSettings, CutAndDamagedRecordsNeverHarmTheDigest) {
    // A digest with its own window, so the record includes the four placement items.
    auto source = MakeDigest(nullptr, ssNone);
    ChangeEverything(*source);
    const QByteArray whole = Written(*source);
    source.reset();

    auto d = MakeDigest(nullptr, ssNone);
    int complete = 0;
    // Every strict prefix of the record is tried on the same digest, from zero bytes up to one
    // byte short.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        complete += ReadBytes(*d, whole.left(cut)) ? 1 : 0;
    // Cut right after its first window item, the record is a whole one of a digest in a parent
    // control: the bytes cannot tell.
    EXPECT_EQ(complete, 1);
    EXPECT_TRUE(ReadBytes(*d, whole));

    // A fixed seed makes the 150 damaged records the same on every run.
    QRandomGenerator random(6);
    for (int round = 0; round < 150; ++round) {
        QByteArray damaged = whole;
        // XOR with a value from 1 to 255 is never zero, so the chosen byte always changes.
        damaged[qsizetype(random.bounded(int(damaged.size())))] ^= char(1 + random.bounded(255));
        // The result is ignored. Only the digest's later behaviour is checked.
        ReadBytes(*d, damaged);
    }
    // Messages of damaged focus indexes were answered; the digest then takes a good record.
    EXPECT_TRUE(ReadBytes(*d, whole));
    d->Reload(true);
    // After all the damaged reads, the good record still restores the limit of 15.
    EXPECT_EQ(d->Query()->RecordCount(), 15);
}

} // namespace
