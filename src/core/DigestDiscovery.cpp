// TCommonDigest: splitting the base query, discovering columns, keys and nullability, filling
// the field sets and checking the configuration.

#include "core/ChangeErrors.h"
#include "core/CommonDigest.h"
#include "core/CommonSelector.h"
#include "core/DefaultProcedures.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
#include "core/KeyGenerator.h"
#include "core/QueryText.h"
#include "core/ServerObjects.h"
#include "core/SqlLiterals.h"
#include "core/UserInterface.h"
#include "data/Connection.h"
#include "data/DataError.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// The key generator's objects are looked for once per database; a failure is not retried.
const QString KeyGeneratorObjects = u"KeyGenerator"_s;

// Compares names without regard to case, so a name reported by sp_columns or sp_pkeys matches a
// field name from the probe query whatever case either uses.
bool ContainsName(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

// Normalises the spacing once, so the query's SQL, m_lastSelect and the split parts all hold the
// same text. The last change SQL and find condition are cleared because they were built on the
// previous base query. DiscoverFields and the later query builders work from the parts stored
// here.
void TCommonDigest::ParseBaseQuery(const QString& baseSql) {
    const QString text = NormalizeSpaces(baseSql);
    m_query->SetSQL(text);
    m_lastSelect = text;
    m_lastChangeSql.clear();
    m_findCondition.clear();
    const TQueryParts parts = SplitBaseQuery(text);
    m_selectPart = parts.SelectPart;
    m_groupByPart = parts.GroupByPart;
    m_orderByPart = parts.OrderByPart;
    m_optionPart = parts.OptionPart;
}

// The message names the table, lists three likely causes, and appends the whole batch and the
// connection's display string; without a connection that last part is empty.
QString TCommonDigest::DiscoveryErrorText(const QString& batch) const {
    const QString table = GetFullTableName();
    const TConnection* connection = m_query->Connection();
    return u"Ошибка выполнения запроса к таблице "_s + table + u"\r\n"_s +
           u"Возможные причины: \r\n"_s + u"1.Таблица \""_s + table + u"\" указана неверно.\r\n"_s +
           u"2.Неверно указана строка подключения.\r\n"_s +
           u"3.Неверно указан базовый запрос.\r\n"_s + u"Полный текст запроса: "_s + batch +
           u"\r\n"_s + u"Строка подключения: "_s +
           (connection ? connection->DisplayConnectionString() : QString());
}

// Opens one batch in m_workQuery and reads its recordsets in a fixed order. The probe row fills
// the display set, and the find and sort sets start as copies of it. With a table, sp_columns
// gives the NOT NULL columns and the identity column, the table's top row gives the insert and
// update sets, and sp_pkeys gives the keys. Any std::exception while opening or reading becomes an
// EDigestError that carries the batch. The Init steps then trim and adjust the sets.
void TCommonDigest::DiscoverFields() {
    // The first row of the base query without its conditions: no parameter of a where is needed.
    QString probe = SetQueryTop(m_selectPart, 1);
    // Only a positive position cuts the text. The cut ends one character before the where keyword,
    // so the condition and any parameters it holds leave the probe.
    const int where = PosWhere(probe);
    if (where > 0)
        probe = probe.left(where - 1);
    // The probe comes first, so its recordset is the one Open makes current. The three table
    // statements follow only when the digest has a table.
    QString batch = probe + u";"_s;
    if (HasTable()) {
        // A name that is no plain word goes to the procedures as a text.
        const auto argument = [](const QString& name) {
            // A name that QuoteName leaves unchanged is passed bare. Any other name becomes an
            // N'…' literal, with QuoteStr applied to its text.
            return QuoteName(name) == name ? name : u"N'"_s + QuoteStr(name) + u'\'';
        };
        // With no owner the @table_owner argument is left out of both procedure calls.
        const QString owner =
            m_tableOwner.isEmpty() ? QString() : u",@table_owner = "_s + argument(m_tableOwner);
        // The order of these statements has to match the order of the NextRecordset reads below
        // and in FillKeyFields: columns, then the table row, then the primary keys.
        batch += u"\r\n"_s + u"exec sp_columns @table_name = "_s + argument(m_tableName) + owner +
                 u";"_s + u"select top 1 * from "_s + QuoteQualifiedName(GetFullTableName()) +
                 u";"_s + u"exec sp_pkeys "_s + argument(m_tableName) + owner + u";"_s;
    }

    TSLFields& sets = *m_slFields;
    QStringList notNull;
    try {
        m_workQuery->Close();
        m_workQuery->SetSQL(batch);
        // Every parameter left in the batch gets the text "0", so the batch can still be opened
        // when the select part holds parameters outside the cut condition.
        for (int i = 0; i < m_workQuery->Params().Count(); ++i)
            m_workQuery->Params().Item(i).SetValue(u"0"_s);
        m_workQuery->Open();
        // CreateSelector later checks these names to decide whether every key column is in the
        // result.
        m_resultColumns.clear();
        for (const TColumnInfo& column : m_workQuery->FieldDefs())
            m_resultColumns.append(column.Name);
        FieldsFromQuery(sets.DisplayFields());
        // Find and sort start as full copies of the display set. InitFindFields and InitSortFields
        // later remove the types they cannot use.
        sets.FindFields().Assign(sets.DisplayFields());
        sets.SortFields().Assign(sets.DisplayFields());
        if (HasTable()) {
            // Moves to the sp_columns result. NULLABLE 0 marks a NOT NULL column, and a TYPE_NAME
            // containing "identity" marks the identity column. If there are several, the last one
            // read wins.
            if (m_workQuery->NextRecordset()) {
                TField& name = m_workQuery->FieldByName(u"COLUMN_NAME"_s);
                TField& type = m_workQuery->FieldByName(u"TYPE_NAME"_s);
                TField& nullable = m_workQuery->FieldByName(u"NULLABLE"_s);
                for (m_workQuery->First(); !m_workQuery->Eof(); m_workQuery->Next()) {
                    if (nullable.AsInteger() == 0)
                        notNull.append(name.AsString());
                    if (type.AsString().contains(u"identity"_s))
                        m_identityField = name.AsString();
                }
            }
            // Moves to the table's own top row. Its columns become the insert set, and the update
            // set is a copy of it.
            if (m_workQuery->NextRecordset()) {
                FieldsFromQuery(sets.InsertFields());
                sets.UpdateFields().Assign(sets.InsertFields());
                // Their values are typed as text but must reach the server as numbers.
                m_exactColumns.clear();
                // Exact-numeric columns are stored under their lower-case name with their
                // precision and scale.
                for (const TColumnInfo& column : m_workQuery->FieldDefs())
                    if (column.DataType == ftBCD || column.DataType == ftFMTBcd ||
                        column.DataType == ftCurrency)
                        m_exactColumns.insert(column.Name.toLower(),
                                              {column.Precision, column.Scale});
            }
            // Reads the fourth recordset, so it has to come after the two reads above. Without a
            // table it is not called and the key set stays as it was.
            FillKeyFields(notNull);
        }
    } catch (const std::exception&) {
        // The work query is closed before the error is thrown. The new error's text is built from
        // the batch, not from the caught exception.
        m_workQuery->Close();
        throw EDigestError(DiscoveryErrorText(batch));
    }
    m_workQuery->Close();

    // InitKeyFieldTypes has to run before InitInsertFields and InitUpdateFields, because both
    // decide by whether a key is of integer type.
    InitDisplayFields();
    InitSortFields(batch);
    InitFindFields(batch);
    InitKeyFieldTypes();
    InitInsertFields(notNull);
    InitUpdateFields(notNull);
    AssignDateProcs();
}

// Starts at the first record when the recordset has rows and adds every column as a visible field
// with its size and required flag. A column named exactly "rowguid" is skipped. A column whose
// information throws is left out and noted in m_metaWarnings; its name is empty there if the
// failure came before the name was read.
void TCommonDigest::FieldsFromQuery(TArrayFields& fields) {
    if (!m_workQuery->IsEmpty())
        m_workQuery->First();
    for (int i = 0; i < m_workQuery->FieldCount(); ++i) {
        QString name;
        try {
            const TField& field = m_workQuery->Field(i);
            name = field.FieldName();
            if (name == u"rowguid"_s)
                continue;
            fields.AddField(name, name, DataTypeToSL(field.DataType()), true, field.Size(),
                            field.Required(), modeNotCall, nullptr, nullptr, {}, {}, {}, 0,
                            nullptr);
        } catch (const std::exception&) {
            m_metaWarnings.append(u"Ошибка при получении информации о поле "_s + name);
        }
    }
}

// Each sp_pkeys COLUMN_NAME becomes a string key; InitKeyFieldTypes sets the real type later. With
// no primary key, every insert field except blob and date-time types is used as a key, and a
// warning is added. Every key is marked IsTableKey and is required only when its column is NOT
// NULL.
void TCommonDigest::FillKeyFields(const QStringList& notNull) {
    TArrayFields& keys = m_slFields->CDFields();
    if (m_workQuery->NextRecordset()) {
        TField& name = m_workQuery->FieldByName(u"COLUMN_NAME"_s);
        for (m_workQuery->First(); !m_workQuery->Eof(); m_workQuery->Next())
            keys.AddField(name.AsString(), name.AsString(), ftSLString, true, 0, false, modeNotCall,
                          nullptr, nullptr, {}, {}, {}, 0, nullptr);
    }
    if (keys.Count() == 0) {
        m_metaWarnings.append(u"Таблица "_s + GetFullTableName() +
                              u" не имеет ключевых полей. Редактирование и удаление может не "
                              u"работать!!!!"_s);
        keys.Assign(m_slFields->InsertFields());
        keys.RemoveTypes(maskBlobDateTime);
    }
    for (const auto& key : keys) {
        key->SetParam(IsTableKey);
        key->SetNecessary(ContainsName(notNull, key->Name()));
    }
}

void TCommonDigest::InitDisplayFields() {
    for (const auto& field : m_slFields->DisplayFields()) {
        const ftSL type = field->FieldType();
        // Blobs, memos and strings longer than 255 are hidden. This test reads the column size, so
        // it has to come before the size is replaced by the title's pixel width on the next line.
        if (type == ftSLBlob || type == ftSLMemo || (type == ftSLString && field->Size() > 255))
            field->SetVisible(false);
        field->SetSize(GetTitleWidth(field->DisplayName()));
    }
}

void TCommonDigest::InitSortFields(const QString& batch) {
    TArrayFields& fields = m_slFields->SortFields();
    // Blob and memo fields cannot be sorted on, so they are removed. The remaining names are
    // rewritten by QualifyFieldName against the batch text.
    fields.RemoveTypes(maskBlobMemo);
    for (const auto& field : fields)
        field->SetName(QualifyFieldName(batch, field->Name()));
}

void TCommonDigest::InitFindFields(const QString& batch) {
    TArrayFields& fields = m_slFields->FindFields();
    // Only blob types are removed here, so memo fields stay searchable, unlike in the sort set.
    fields.RemoveTypes(maskBlob);
    for (const auto& field : fields) {
        field->SetName(QualifyFieldName(batch, field->Name()));
        // A criterion is optional also for a NOT NULL column; the dialogs would demand one.
        field->SetNecessary(false);
    }
}

// A key takes the type of the displayed field with the same name. A key that is not displayed
// becomes an integer, which makes InitInsertFields fill it from the generator and InitUpdateFields
// drop it.
void TCommonDigest::InitKeyFieldTypes() {
    for (const auto& key : m_slFields->CDFields()) {
        const TFieldInfo* shown = m_slFields->DisplayFields().FieldByName(key->Name());
        key->SetFieldType(shown ? shown->FieldType() : ftSLInteger);
    }
}

void TCommonDigest::InitInsertFields(const QStringList& notNull) {
    TArrayFields& fields = m_slFields->InsertFields();
    for (const auto& field : fields) {
        if (ContainsName(notNull, field->Name()))
            field->SetNecessary(true);
        const TFieldInfo* key = m_slFields->CDFields().FieldByName(field->Name());
        // For example, an integer key ID is hidden and filled by GenerateKeyValue, so the user
        // never types it.
        if (key && key->FieldType() == ftSLInteger) {
            // Integer keys come from the key generator.
            field->SetProcMode(modeAuto);
            field->SetVisible(false);
            field->SetProcInput(GenerateKeyValue);
        }
    }
    // The identity column is removed from the insert set after the loop, so its value is never
    // sent in an insert.
    if (!m_identityField.isEmpty())
        fields.Delete(m_identityField);
    fields.RemoveTypes(maskBlob);
}

void TCommonDigest::InitUpdateFields(const QStringList& notNull) {
    TArrayFields& fields = m_slFields->UpdateFields();
    // Walks backwards so that DeleteAt does not shift the positions still to be visited. Integer
    // keys are removed, so an update never changes them.
    for (int i = fields.Count() - 1; i >= 0; --i) {
        TFieldInfo* field = fields.Item(i);
        if (ContainsName(notNull, field->Name()))
            field->SetNecessary(true);
        const TFieldInfo* key = m_slFields->CDFields().FieldByName(field->Name());
        if (key && key->FieldType() == ftSLInteger)
            fields.DeleteAt(i);
    }
    fields.RemoveTypes(maskBlob);
}

void TCommonDigest::AssignDateProcs() {
    // The procedures open dialogs: without the dialogs library there are none to give.
    const TDefaultProcedures* procedures = CurrentDefaultProcedures();
    if (!procedures)
        return;
    TSLFields& sets = *m_slFields;
    // Fields whose type has neither an input nor a check procedure for the entry kind keep what
    // they had, such as GenerateKeyValue on an integer key.
    const auto assign = [procedures](TArrayFields& fields, TDateEntry entry) {
        for (const auto& field : fields) {
            const TDateProcedures procs = procedures->DateProcedures(field->FieldType(), entry);
            if (!procs.Input && !procs.Check)
                continue;
            field->SetProcInput(procs.Input);
            field->SetProcCheck(procs.Check);
        }
    };
    // Insert and both update sets take a single date, while locate and find take a range.
    assign(sets.InsertFields(), deSingle);
    assign(sets.UpdateFields(), deSingle);
    assign(sets.UpdateGroupFields(), deSingle);
    assign(sets.LocateFields(), deRange);
    assign(sets.FindFields(), deRange);
}

bool TCommonDigest::ServerObjectsLookedFor(const TConnection& connection) {
    // Reports whether the key generator objects were already looked for in this connection's
    // database.
    return LookedForInDatabase(KeyGeneratorObjects, connection);
}

void TCommonDigest::CreateServerObjects() {
    TConnection* connection = m_query->Connection();
    // Nothing is created without a connection, or when the database was looked in before. The
    // procedure is created first, then the generator table.
    if (!connection || !FirstLookInDatabase(KeyGeneratorObjects, *connection))
        return;
    CreateServerObject(*m_workQuery, u"Gen_CDVOC"_s, GenCDVOCProcedureText, u"IsProcedure"_s);
    CreateServerObject(*m_workQuery, u"Generator"_s, GeneratorTableText, u"IsUserTable"_s);
}

// Checks only fields in auto or user mode. A missing input procedure is always reported, with a
// leading "!!!". A missing output procedure is reported only for visible fields. The number in the
// message is the field's 0-based position in the set.
void TCommonDigest::CheckProcedures(const TArrayFields& fields, const QString& label) {
    for (int i = 0; i < fields.Count(); ++i) {
        const TFieldInfo* field = fields.Item(i);
        if (field->ProcMode() != modeAuto && field->ProcMode() != modeUser)
            continue;
        const QString where = field->Name() + label + u"номер = "_s + QString::number(i);
        if (!field->ProcInput())
            m_warnings.append(u"!!!Для поля "_s + where +
                              u" не задана процедура ввода поля ProcInput"_s);
        if (!field->ProcOutput() && field->Visible())
            m_warnings.append(u"Для поля "_s + where +
                              u" не задана процедура получения значения поля ProcOutput"_s);
    }
}

void TCommonDigest::CheckSettings() {
    // Only the settings warnings are rebuilt here. Warnings from discovery stay in m_metaWarnings,
    // and GetWarnings joins both lists.
    m_warnings.clear();
    const TSLFields& sets = *m_slFields;
    const QString& table = m_tableName;
    bool anyTableKey = false;
    for (const auto& key : sets.CDFields()) {
        if (key->Param() == IsTableKey) {
            anyTableKey = true;
            continue;
        }
        m_warnings.append(u"Поле "_s + key->Name() +
                          u" указано как внешнее. Для установки ключевых полей  необходимо "
                          u"задать CDField.Param = IsTableKey"_s);
    }
    // This case and the next one exclude each other: either keys exist but none is a table key, or
    // there are no keys at all.
    if (sets.CDFields().Count() > 0 && !anyTableKey)
        m_warnings.append(u"Все ключевые поля таблицы "_s + table +
                          u"указаны как внешние. Редактирование не будет работать!!!. Для "
                          u"установки ключевых полей  необходимо задать CDField.Param = "
                          u"IsTableKey"_s);
    if (sets.CDFields().Count() == 0)
        m_warnings.append(u"!!!Не задан набор ключевых полей справочника. Добавление, "
                          u"редактирование, удаление и выделение записей - недоступно."_s);
    // Each set is paired with its message, so every empty set gives exactly one warning.
    const struct {
        const TArrayFields& Fields;
        QString Text;
    } empties[] = {
        {sets.InsertFields(), u"Не задан набор Insert полей справочника "_s + table},
        {sets.UpdateFields(), u"Не задан набор Update полей справочника "_s + table},
        {sets.SortFields(), u"Не задан набор Sort полей справочника "_s + table},
        {sets.FindFields(), u"Не задан набор Find полей справочника "_s + table},
        {sets.UpdateGroupFields(), u"Не задан набор UpdateGroup полей справочника "_s + table},
        {sets.DisplayFields(),
         u"Не задан набор DisplayFields полей справочника. Установка колонок не будет работать. "_s +
             table},
        {sets.LocateFields(), u"Не задан набор LocateFields полей справочника."_s + table},
    };
    for (const auto& empty : empties)
        if (empty.Fields.Count() == 0)
            m_warnings.append(empty.Text);
    CheckProcedures(sets.InsertFields(), u" (InsertFields) "_s);
    CheckProcedures(sets.UpdateFields(), u" (UpdateFields) "_s);
    CheckProcedures(sets.FindFields(), u" (FindFields) "_s);
    CheckProcedures(sets.UpdateGroupFields(), u" (UpdateGroupFields) "_s);
    // A sort field's Param is expected to be 0, and a find field's Param 0 or 1; any other value
    // is reported.
    for (const auto& field : sets.SortFields())
        if (field->Param() != 0)
            m_warnings.append(u"Параметр поля для сортировки "_s + field->DisplayName() +
                              u" отличается от sortNone"_s);
    for (const auto& field : sets.FindFields())
        if (field->Param() != 0 && field->Param() != 1)
            m_warnings.append(u"Не проинициинилизированы параметры поля для поиска "_s +
                              field->DisplayName());
    bool anyVisible = false;
    for (const auto& field : sets.LocateFields()) {
        if (field->Visible())
            anyVisible = true;
        else
            m_warnings.append(u"Locate поле "_s + field->Name() + u" объявлено как невидимое"_s);
    }
    // Every invisible locate field is reported by name. An extra warning follows when the set is
    // not empty and none of its fields is visible. An empty set gets only the empty-set warning
    // above.
    if (sets.LocateFields().Count() > 0 && !anyVisible)
        m_warnings.append(u"Панель для быстрого перехода отключена. Причина: Поля набора "
                          u"LocateFields объявлены как невидимые."_s);
}

QString TCommonDigest::GetWarnings() const {
    // Each line ends with CRLF, discovery warnings first. With no warnings the result is empty.
    QString text;
    for (const QString& line : m_metaWarnings)
        text += line + u"\r\n"_s;
    for (const QString& line : m_warnings)
        text += line + u"\r\n"_s;
    return text;
}

void TCommonDigest::CreateSelector() {
    // The old selector is destroyed before the new one is built over the same query.
    m_selector.reset();
    m_selector = std::make_unique<TCommonSelector>(m_query, m_slFields->CDFields());
    // Bookmarks name rows by their keys when the result carries every key column.
    QStringList keys;
    for (const auto& key : m_slFields->CDFields())
        keys.append(key->Name());
    // Keys go to the query only when there is at least one key and every key name is among the
    // result columns, compared without case. For example, keys ID and Code with result columns id
    // and name give an empty list.
    bool complete = !keys.isEmpty();
    for (const QString& key : keys)
        complete = complete && ContainsName(m_resultColumns, key);
    m_query->SetKeyFields(complete ? keys : QStringList());
}

} // namespace Digest
