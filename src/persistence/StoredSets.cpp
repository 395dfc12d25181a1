#include "persistence/StoredSets.h"

#include "core/AnsiStream.h"
#include "core/SLFields.h"

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Fits a stored field's parameter to its set: only the bits a user sets through the dialogs are
// taken; a sub-query criterion is the application's choice, never the record's.
using TParamFit = quint32 (*)(quint32 stored, quint32 discovered);

quint32 SortParam(quint32 stored, quint32) {
    return stored == sortAsc || stored == sortDesc ? stored : sortNone;
}

quint32 FindParam(quint32 stored, quint32 discovered) {
    return (stored & (findFromStart | findAnywhere)) | (discovered & findSubRequest);
}

quint32 DiscoveredParam(quint32, quint32 discovered) {
    return discovered;
}

bool SameNames(const TArrayFields& a, const TArrayFields& b) {
    if (a.Count() != b.Count())
        return false;
    for (const auto& field : a) {
        if (!b.Exists(field->Name()))
            return false;
    }
    return true;
}

QString NamesOf(const TArrayFields& fields) {
    QStringList names;
    for (const auto& field : fields)
        names.append(field->Name());
    return names.join(u", "_s);
}

// Known: the discovered fields a stored field of this set may be; Discovered: the set itself.
void ReconcileSet(TArrayFields& set, const TArrayFields& discovered, const TArrayFields& known,
                  TParamFit fitParam, bool reportAdded, QStringList& notes) {
    TArrayFields result(set.SetName(), set.Kind());
    for (const auto& field : set) {
        const TFieldInfo* match = discovered.FieldByName(field->Name());
        if (!match)
            match = known.FieldByName(field->Name());
        if (!match) {
            notes.append(SettingsNoteLead() + u"поле \""_s + field->Name() + u"\" набора "_s +
                         discovered.SetName() +
                         u" не найдено среди полей таблицы и не применено"_s);
            continue;
        }
        // A name stored twice shows once.
        if (result.Exists(match->Name()))
            continue;
        TFieldInfo fitted(*field);
        fitted.SetName(match->Name());
        fitted.SetFieldType(match->FieldType());
        fitted.SetParam(fitParam(field->Param(), match->Param()));
        result.Add(&fitted);
    }
    for (const auto& field : discovered) {
        if (result.Exists(field->Name()))
            continue;
        result.Add(field.get());
        if (reportAdded)
            notes.append(SettingsNoteLead() + u"поле \""_s + field->Name() + u"\" набора "_s +
                         discovered.SetName() + u" не сохранено и добавлено в конец"_s);
    }
    set.Assign(result);
}

QString Comparable(const QString& text) {
    QString result = text.simplified();
    result.replace(u" ,"_s, u","_s);
    result.replace(u", "_s, u","_s);
    return result;
}

} // namespace

QString SettingsNoteLead() {
    return u"Сохраненные настройки: "_s;
}

QStringList ReconcileStoredSets(TSLFields& stored, const TSLFields& discovered) {
    QStringList notes;
    if (!SameNames(stored.CDFields(), discovered.CDFields()))
        notes.append(SettingsNoteLead() + u"ключевые поля ("_s + NamesOf(stored.CDFields()) +
                     u") не совпадают с ключом таблицы ("_s + NamesOf(discovered.CDFields()) +
                     u") и не применены"_s);
    stored.CDFields().Assign(discovered.CDFields());
    ReconcileSet(stored.SortFields(), discovered.SortFields(), discovered.SortFields(), SortParam,
                 false, notes);
    ReconcileSet(stored.FindFields(), discovered.FindFields(), discovered.FindFields(), FindParam,
                 false, notes);
    // Criteria entered in the find dialog join the quick-locate set.
    ReconcileSet(stored.LocateFields(), discovered.LocateFields(), discovered.FindFields(),
                 FindParam, false, notes);
    ReconcileSet(stored.DisplayFields(), discovered.DisplayFields(), discovered.DisplayFields(),
                 DiscoveredParam, true, notes);
    return notes;
}

void CopyStoredSets(TSLFields& to, const TSLFields& from) {
    to.CDFields().Assign(from.CDFields());
    to.SortFields().Assign(from.SortFields());
    to.FindFields().Assign(from.FindFields());
    to.LocateFields().Assign(from.LocateFields());
    to.DisplayFields().Assign(from.DisplayFields());
}

bool HasVisibleField(const TArrayFields& fields) {
    for (const auto& field : fields) {
        if (field->Visible())
            return true;
    }
    return false;
}

QString OrderByOfSortFields(const TArrayFields& sort, bool spaced) {
    QString text;
    for (const auto& field : sort) {
        const quint32 direction = field->Param();
        if (direction != sortAsc && direction != sortDesc)
            continue;
        text += (text.isEmpty() ? u"order by "_s : u","_s) + (spaced ? u" "_s : QString()) +
                field->Name() + (direction == sortAsc ? u" asc "_s : u" desc "_s);
    }
    return text;
}

bool SameClause(const QString& a, const QString& b) {
    return Comparable(a).compare(Comparable(b), Qt::CaseInsensitive) == 0;
}

QStringList DropUnencodableCriteria(TArrayFields& fields) {
    QStringList notes;
    const auto encodable = [](const QString& text) {
        return FromWindows1251(ToWindows1251(text)) == text;
    };
    for (const auto& field : fields) {
        if (encodable(field->Value()) && encodable(field->DisplayValue()))
            continue;
        notes.append(SettingsNoteLead() + u"критерий \""_s + field->Value() + u"\" поля \""_s +
                     field->Name() +
                     u"\" содержит знаки вне кодовой страницы 1251 и не сохранен"_s);
        field->SetValue({});
        field->SetDisplayValue({});
    }
    return notes;
}

} // namespace Digest
