/*
 * Extends the simple digest with persistent user settings: select, condition, order, row limit,
 * field sets, window placement and the focused locate editor, kept in a database row under the
 * save name or in a .dgs file. The constructor snapshots the sets, order and row limit before
 * loading, and the destructor saves to the same place. Reading rejects records made for another
 * base query, reconciles stored sets against the snapshot and rechecks the condition and order
 * against texts the current sets produce. The notes it collects are shown again after each
 * ApplyFields.
 */
#include "persistence/SimpleDigestEx.h"

#include "browser/CommonSLForm.h"
#include "browser/FrameDigest.h"
#include "core/AnsiStream.h"
#include "core/DigestError.h"
#include "core/QueryText.h"
#include "core/UserInterface.h"
#include "dialogs/ControlCreator.h"
#include "persistence/SettingsRecord.h"
#include "persistence/StorageDigest.h"
#include "persistence/StoredSets.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Select parts compare as stored: in Windows-1251, without the row limit and extra blanks.
QString ComparableSelect(const QString& text) {
    // The round trip through Windows-1251 makes characters the stored form cannot hold compare as
    // they were stored, and removing the row limit lets a record survive a change of TOP alone.
    return RemoveTop(FromWindows1251(ToWindows1251(text))).simplified();
}

// A writable folder named SaveSL, beside the program when possible.
QString SettingsFolder() {
    const QString besideProgram = QCoreApplication::applicationDirPath() + u"/SaveSL"_s;
    // mkpath also succeeds when the folder already exists; the writability test then decides
    // whether the per-application data folder is used instead.
    if (QDir().mkpath(besideProgram) && QFileInfo(besideProgram).isWritable())
        return besideProgram;
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/SaveSL"_s;
    QDir().mkpath(own);
    return own;
}

} // namespace

TSimpleDigestEx::TSimpleDigestEx(const QString& sql, const QString& tableName,
                                 const QString& connectionString, QWidget* parent, int operCode,
                                 const QString& saveName, TSettingsStorage storage,
                                 const QString& fileName)
    : TSimpleDigest(sql, tableName, connectionString, parent)
    , m_operCode(operCode)
    , m_saveName(saveName)
    , m_storage(storage)
    , m_fileName(fileName)
    , m_discovered(std::make_unique<TSLFields>())
    , m_discoveredOrderBy(OrderByPart())
    , m_discoveredTop(GetTopCount()) {
    // This snapshot, together with the order and limit captured in the initialisers, is taken
    // before any load; stored sets are reconciled against it and a reset returns to it.
    CopyStoredSets(*m_discovered, SLFields());
    Frame()->Action(faDeleteSL)->setVisible(true);
    if (m_storage == ssDatabase)
        m_settingsLoaded = LoadFromDatabase();
    else if (m_storage == ssFile)
        m_settingsLoaded = LoadFromFile(m_fileName);
    Frame()->ShowTopCount();
}

TSimpleDigestEx::~TSimpleDigestEx() {
    // Each save catches its own exceptions, so destruction does not throw; after DeleteSettings
    // the storage kind is ssNone and nothing is written back.
    if (m_storage == ssDatabase)
        SaveToDatabase();
    else if (m_storage == ssFile)
        SaveToFile(m_fileName);
}

QString TSimpleDigestEx::GetSaveName() const {
    // Without an explicit name the save name is SL followed by the table, so the table Clients
    // gives SLClients; with neither, the call throws.
    if (!m_saveName.isEmpty())
        return m_saveName;
    if (HasTable())
        return u"SL"_s + TableName();
    throw EDigestError(u"Справочник не содержит главной таблицы. \r\nУкажите в конструкторе "
                       u"справочника имя под которым будет сохраняться справочник."_s);
}

QString TSimpleDigestEx::GetSettingsFileName(const QString& name) const {
    if (!name.isEmpty())
        return name;
    // GetSaveName is called only for its exception, so a digest with no main table and no explicit
    // file name fails here instead of building a name from an empty table.
    if (!HasTable())
        GetSaveName();
    return SettingsFolder() + u"/SL"_s + TableName() + u".dgs"_s;
}

void TSimpleDigestEx::DeleteSettings() {
    const QString name = GetSaveName();
    if (m_storage == ssFile) {
        QFile::remove(GetSettingsFileName(m_fileName));
    } else {
        TStorageDigest storage(m_operCode, GetConnection());
        storage.DeleteData(name);
    }
    // Clearing the storage kind keeps the destructor from saving the settings that were just
    // deleted.
    m_storage = ssNone;
}

bool TSimpleDigestEx::LoadFromDatabase() {
    try {
        const QString name = GetSaveName();
        TStorageDigest storage(m_operCode, GetConnection());
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // False when no row is stored under the name; once a row was read the result is true,
        // whether or not ReadSettings applied it.
        if (!storage.LoadData(name, stream))
            return false;
        ReadSettings(stream);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSimpleDigestEx::SaveToDatabase() {
    try {
        const QString name = GetSaveName();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // WriteSettings rewinds the buffer, so SaveData reads the record from its start.
        WriteSettings(stream);
        TStorageDigest storage(m_operCode, GetConnection());
        return storage.SaveData(name, stream, QString());
    } catch (const std::exception&) {
        return false;
    }
}

bool TSimpleDigestEx::LoadFromFile(const QString& name) {
    try {
        QFile file(GetSettingsFileName(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        ReadSettings(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSimpleDigestEx::SaveToFile(const QString& name) {
    try {
        QFile file(GetSettingsFileName(name));
        // Truncation matters because the reader takes everything after the field sets as the tail,
        // and leftover bytes from a longer old record would change its item count.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return WriteSettings(file);
    } catch (const std::exception&) {
        return false;
    }
}

bool TSimpleDigestEx::WriteSettings(QIODevice& stream) {
    try {
        TSettingsRecord record;
        record.SelectPart = SelectPart();
        record.FindCondition = FindCondition();
        record.OrderByPart = OrderByPart();
        record.TopCount = GetTopCount();
        // Column order and widths as the user left them.
        if (Grid())
            ReadColumns(*Grid());
        TSLFields sets;
        // The sets are copied so that dropping unencodable criteria changes only what is written,
        // not the live sets.
        CopyStoredSets(sets, SLFields());
        // A criterion stored as another text would find other rows after a restart.
        const QStringList dropped = DropUnencodableCriteria(sets.FindFields()) +
                                    DropUnencodableCriteria(sets.LocateFields());
        if (!dropped.isEmpty()) {
            AddSettingsNotes(dropped);
            // The condition is rebuilt from the remaining find criteria only when one was in
            // force; an empty condition stays empty.
            if (!record.FindCondition.isEmpty())
                record.FindCondition = CriteriaOf(sets.FindFields());
        }
        // Placement is written only for a digest that owns its host window, which is what gives
        // the reader five tail items instead of one.
        if (OwnsHostForm() && HostForm()) {
            const QWidget& host = *HostForm();
            record.Placement = TPlacement{host.x(), host.y(), host.width(), host.height()};
        }
        record.FocusIndex = FocusedLocateEditor();
        WriteSettingsRecord(stream, record, sets);
        stream.seek(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSimpleDigestEx::ReadSettings(QIODevice& stream) {
    if (!stream.seek(0))
        return false;
    // Items before a break are kept, so each later step depends on the item bits actually read.
    TSettingsReading reading = ReadSettingsRecord(stream);
    TSettingsRecord& record = reading.Record;
    if (!reading.Has(siSelectPart))
        return false;
    // A record of another base query must not undo a change of the program's query.
    if (ComparableSelect(record.SelectPart) != ComparableSelect(SelectPart()))
        return false;
    QStringList notes;
    if (reading.Has(siFields)) {
        notes = ReconcileStoredSets(*record.Fields, *m_discovered);
        if (!HasVisibleField(record.Fields->DisplayFields())) {
            AddSettingsNotes(
                {SettingsNoteLead() + u"в них нет ни одной видимой колонки, они не применены"_s});
            // Nothing has been applied yet, so the digest keeps its current settings.
            return false;
        }
    }
    // The digest keeps its own text; the record gives the row limit.
    SetTopCount(reading.Has(siTopCount) ? record.TopCount : GetQueryTop(record.SelectPart));
    if (reading.Has(siFields)) {
        CopyStoredSets(SLFields(), *record.Fields);
        // Procedures are not stored.
        AssignDateProcs();
    }
    // The condition and order are checked against the sets now in force.
    if (reading.Has(siFindCondition)) {
        const QString condition = CheckedCondition(record.FindCondition);
        if (!SameClause(condition, record.FindCondition))
            notes.append(SettingsNoteLead() + u"условие отбора \""_s + record.FindCondition +
                         u"\" не следует из критериев поиска и заменено на \""_s + condition +
                         u"\""_s);
        SetFindCondition(condition);
    }
    if (reading.Has(siOrderByPart)) {
        const QString order = CheckedOrder(record.OrderByPart);
        if (!SameClause(order, record.OrderByPart))
            notes.append(SettingsNoteLead() + u"порядок \""_s + record.OrderByPart +
                         u"\" не следует из полей сортировки и заменен на \""_s + order + u"\""_s);
        SetOrderByPart(order);
    }
    // Each kind of record is read by its kind; a window's place goes only to a window of its own.
    if (reading.Has(siPlacement) && OwnsHostForm()) {
        const TPlacement& p = *record.Placement;
        ApplyPlacement(p.Left, p.Top, p.Width, p.Height);
    }
    if (reading.Has(siFocusIndex))
        m_focusIndex = record.FocusIndex;
    AddSettingsNotes(notes);
    // The grid and bar follow the sets read, also when a later item broke off.
    if (reading.Has(siFields))
        ApplyFields();
    // True only when every item was read; a false result can still follow partial application.
    return reading.Complete;
}

QString TSimpleDigestEx::CriteriaOf(const TArrayFields& fields) {
    // A missing dialogs object or a failure while composing gives an empty text, which GivenText
    // never picks.
    if (!Dialogs())
        return {};
    try {
        return Dialogs()->FindCriteria(*this, fields);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// The given text the stored one equals, else the first the stored one equals but for blanks and
// case; empty when none does. The text used is always one the sets gave.
QString GivenText(const QString& stored, const QStringList& given) {
    // Exact matches win over loose ones: stored "a = 1" with given {"A=1", "a = 1"} returns "a =
    // 1" even though "A=1" comes first.
    for (const QString& text : given) {
        if (!text.isEmpty() && text == stored)
            return text;
    }
    for (const QString& text : given) {
        if (!text.isEmpty() && SameClause(text, stored))
            return text;
    }
    return {};
}

} // namespace

QString TSimpleDigestEx::CheckedCondition(const QString& stored) {
    if (stored.trimmed().isEmpty())
        return {};
    TArrayFields& locate = SLFields().LocateFields();
    // The quick-locate bar searches by its fields without dates and blobs.
    TArrayFields locateSearched(locate);
    locateSearched.RemoveTypes(maskBlobDateTime);
    const QString fromFind = CriteriaOf(SLFields().FindFields());
    const QString given =
        GivenText(stored, {fromFind, CriteriaOf(locate), CriteriaOf(locateSearched)});
    // A stored condition that no candidate matches is replaced by the one the find criteria give.
    return given.isEmpty() ? fromFind : given;
}

QString TSimpleDigestEx::CheckedOrder(const QString& stored) {
    if (stored.trimmed().isEmpty())
        return {};
    const TArrayFields& sort = SLFields().SortFields();
    const QString fromSort = OrderByOfSortFields(sort);
    // The candidates are the sort fields' order in both forms OrderByOfSortFields offers, plus the
    // order found before loading.
    const QString given =
        GivenText(stored, {fromSort, OrderByOfSortFields(sort, true), m_discoveredOrderBy});
    if (!given.isEmpty())
        return given;
    // With no match, the sort fields' order is used, or the discovered order when the sort fields
    // give none.
    return fromSort.isEmpty() ? m_discoveredOrderBy : fromSort;
}

void TSimpleDigestEx::AddSettingsNotes(const QStringList& notes) {
    for (const QString& note : notes) {
        m_settingsNotes.append(note);
        AddWarning(note);
    }
}

void TSimpleDigestEx::ApplyFields() {
    TSimpleDigest::ApplyFields();
    // The configuration check starts the warnings anew.
    for (const QString& note : m_settingsNotes)
        AddWarning(note);
}

void TSimpleDigestEx::DeleteSavedSettings() {
    DeleteSettings();
    if (!OwnsHostForm())
        ResetToDiscovered();
}

void TSimpleDigestEx::ResetToDiscovered() {
    // The sets are restored before the condition, order and limit, so ApplyFields and the reload
    // run on the discovered configuration.
    RestoreDiscoveredSets();
    SetFindCondition({});
    SetOrderByPart(m_discoveredOrderBy);
    SetTopCount(m_discoveredTop);
    ApplyFields();
    Reload(true);
}

void TSimpleDigestEx::RestoreDiscoveredSets() {
    // The notes describe stored sets that are no longer in force.
    m_settingsNotes.clear();
    CopyStoredSets(SLFields(), *m_discovered);
    AssignDateProcs();
}

void TSimpleDigestEx::ApplyPlacement(int left, int top, int width, int height) {
    QWidget* host = HostForm();
    if (!host)
        return;
    // A window larger than every screen together, or beside them, is a damaged record, not a
    // user's choice: it must land where the user can reach it.
    int w = std::max(1, width);
    int h = std::max(1, height);
    int x = left;
    int y = top;
    // For an available area at 0,0 of 1920x1040, a stored 5000,100 at 800x600 keeps its size and
    // moves to x 1120, y 100; a stored width of 3000 shrinks to 1920 with x 0.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableVirtualGeometry();
        w = std::min(w, std::max(1, area.width()));
        h = std::min(h, std::max(1, area.height()));
        // The inner max keeps the upper bound from falling below the lower one when the window
        // fills the area.
        x = std::clamp(left, area.left(), std::max(area.left(), area.left() + area.width() - w));
        y = std::clamp(top, area.top(), std::max(area.top(), area.top() + area.height() - h));
    }
    // A placed window is not centred when shown.
    if (auto* own = qobject_cast<TfmSLCommon*>(host))
        own->SetDesignedPosition();
    host->move(x, y);
    host->resize(w, h);
}

int TSimpleDigestEx::FocusedLocateEditor() const {
    const TControlCreator* editors = FastLocateEditors();
    const QWidget* host = HostForm();
    const QWidget* focus = host ? host->focusWidget() : nullptr;
    if (!editors || !focus)
        return -1;
    // Returns the index of the editor that has the focus or contains the focused widget, or -1
    // when no editor does.
    for (int i = 0; i < editors->EditorCount(); ++i) {
        const QWidget* editor = editors->Editors(i);
        if (editor && (editor == focus || editor->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

void TSimpleDigestEx::BuildFastLocatePanel() {
    TSimpleDigest::BuildFastLocatePanel();
    QWidget* host = HostForm();
    // Focus is set only while the host has not yet been shown and the locate bar is visible, and
    // not at all when no index was stored.
    if (m_focusIndex == -1 || !host || host->isVisible() || !Frame() ||
        Frame()->FastLocateBar()->isHidden())
        return;
    const TControlCreator* editors = FastLocateEditors();
    QWidget* editor = editors && m_focusIndex >= 0 && m_focusIndex < editors->EditorCount()
                          ? editors->Editors(m_focusIndex)
                          : nullptr;
    // A stored index outside the editors that were built reports an error instead of setting the
    // focus.
    if (!editor) {
        CurrentUserInterface().MessageBox(
            u"Ошибка при установке курсора.\r\nОбратитесь к разработчику"_s, dkError, {dbOK});
        return;
    }
    if (editor->isEnabled() && editor->focusPolicy() != Qt::NoFocus && editor->isVisibleTo(host))
        editor->setFocus();
}

} // namespace Digest
