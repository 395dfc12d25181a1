#include "core/CommonDigest.h"

#include "core/ChangeErrors.h"
#include "core/CommonSelector.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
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

// The key generator's objects are looked for once per process; a failure is not retried.
bool g_serverObjectsLookedFor = false;

// Runs Cleanup when the scope ends, also by an exception.
template <typename F>
class TFinally {
public:
    explicit TFinally(F cleanup)
        : m_cleanup(std::move(cleanup)) {}
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;
    ~TFinally() { m_cleanup(); }

private:
    F m_cleanup;
};

// Marks the digest busy for the length of a walk that serves window events.
class TBusyScope {
public:
    explicit TBusyScope(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    ~TBusyScope() { m_flag = false; }

private:
    bool& m_flag;
};

bool ContainsName(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

TCommonDigest::TCommonDigest(TQuery* query, const QString& baseSql, const QString& tableName,
                             TDigestGrid* grid)
    : m_slFields(std::make_unique<TSLFields>())
    , m_markFontColor(0, 0, 255)
    , m_markColor(255, 255, 0xB9)
    , m_query(query)
    , m_grid(grid) {
    if (!m_query)
        throw EDigestError(u"Справочнику не передан запрос"_s);
    m_tableName = ExtractShortName(tableName);
    m_tableOwner = ExtractOwnerName(tableName);
    m_workQuery = std::make_unique<TQuery>();
    m_workQuery->SetConnection(m_query->Connection());
    m_workQuery->SetMasterSource(m_query->MasterSource());
    m_dataSource = std::make_unique<TDataSource>();
    m_dataSource->SetDataSet(m_query);
    ParseBaseQuery(baseSql);
    DiscoverFields();
    CreateSelector();
    m_workQuery->SetSQL(u"set dateformat dmy"_s);
    m_workQuery->ExecSQL();
    m_workQuery->Close();
    InitDigestHooks(m_hooks);
    CheckSettings();
    CreateServerObjects();
}

TCommonDigest::~TCommonDigest() {
    ClearBookmark();
    m_selector.reset();
    m_workQuery->Close();
    m_query->Close();
    m_tablesNames.clear();
    m_activeFields = nullptr;
    m_activeField = nullptr;
    m_activeOutputField = nullptr;
}

// Construction and discovery.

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

void TCommonDigest::DiscoverFields() {
    // The first row of the base query without its conditions: no parameter of a where is needed.
    QString probe = SetQueryTop(m_selectPart, 1);
    const int where = PosWhere(probe);
    if (where > 0)
        probe = probe.left(where - 1);
    QString batch = probe + u";"_s;
    if (HasTable()) {
        const QString owner =
            m_tableOwner.isEmpty() ? QString() : u",@table_owner = "_s + m_tableOwner;
        batch += u"\r\n"_s + u"exec sp_columns @table_name = "_s + m_tableName + owner + u";"_s +
                 u"select top 1 * from "_s + GetFullTableName() + u";"_s + u"exec sp_pkeys "_s +
                 m_tableName + owner + u";"_s;
    }

    TSLFields& sets = *m_slFields;
    QStringList notNull;
    try {
        m_workQuery->Close();
        m_workQuery->SetSQL(batch);
        for (int i = 0; i < m_workQuery->Params().Count(); ++i)
            m_workQuery->Params().Item(i).SetValue(u"0"_s);
        m_workQuery->Open();
        m_resultColumns.clear();
        for (const TColumnInfo& column : m_workQuery->FieldDefs())
            m_resultColumns.append(column.Name);
        FieldsFromQuery(sets.DisplayFields());
        sets.FindFields().Assign(sets.DisplayFields());
        sets.SortFields().Assign(sets.DisplayFields());
        if (HasTable()) {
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
            if (m_workQuery->NextRecordset()) {
                FieldsFromQuery(sets.InsertFields());
                sets.UpdateFields().Assign(sets.InsertFields());
            }
            FillKeyFields(notNull);
        }
    } catch (const std::exception&) {
        m_workQuery->Close();
        throw EDigestError(DiscoveryErrorText(batch));
    }
    m_workQuery->Close();

    InitDisplayFields();
    InitSortFields(batch);
    InitFindFields(batch);
    InitKeyFieldTypes();
    InitInsertFields(notNull);
    InitUpdateFields(notNull);
    AssignDateProcs();
}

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
        if (type == ftSLBlob || type == ftSLMemo || (type == ftSLString && field->Size() > 255))
            field->SetVisible(false);
        field->SetSize(GetTitleWidth(field->DisplayName()));
    }
}

void TCommonDigest::InitSortFields(const QString& batch) {
    TArrayFields& fields = m_slFields->SortFields();
    fields.RemoveTypes(maskBlobMemo);
    for (const auto& field : fields)
        field->SetName(QualifyFieldName(batch, field->Name()));
}

void TCommonDigest::InitFindFields(const QString& batch) {
    TArrayFields& fields = m_slFields->FindFields();
    fields.RemoveTypes(maskBlob);
    for (const auto& field : fields)
        field->SetName(QualifyFieldName(batch, field->Name()));
}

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
        if (key && key->FieldType() == ftSLInteger) {
            // Integer keys come from the key generator; its input procedure arrives with the
            // field procedures.
            field->SetProcMode(modeAuto);
            field->SetVisible(false);
        }
    }
    if (!m_identityField.isEmpty())
        fields.Delete(m_identityField);
    fields.RemoveTypes(maskBlob);
}

void TCommonDigest::InitUpdateFields(const QStringList& notNull) {
    TArrayFields& fields = m_slFields->UpdateFields();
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
    // The date and time entry and check procedures arrive with the field procedures.
}

bool TCommonDigest::ServerObjectsLookedFor() {
    return g_serverObjectsLookedFor;
}

void TCommonDigest::CreateServerObjects() {
    if (g_serverObjectsLookedFor)
        return;
    g_serverObjectsLookedFor = true;
    CreateServerObject(*m_workQuery, u"Gen_CDVOC"_s, GenCDVOCProcedureText, u"IsProcedure"_s);
    CreateServerObject(*m_workQuery, u"Generator"_s, GeneratorTableText, u"IsUserTable"_s);
}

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
    if (sets.CDFields().Count() > 0 && !anyTableKey)
        m_warnings.append(u"Все ключевые поля таблицы "_s + table +
                          u"указаны как внешние. Редактирование не будет работать!!!. Для "
                          u"установки ключевых полей  необходимо задать CDField.Param = "
                          u"IsTableKey"_s);
    if (sets.CDFields().Count() == 0)
        m_warnings.append(u"!!!Не задан набор ключевых полей справочника. Добавление, "
                          u"редактирование, удаление и выделение записей - недоступно."_s);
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
    if (sets.LocateFields().Count() > 0 && !anyVisible)
        m_warnings.append(u"Панель для быстрого перехода отключена. Причина: Поля набора "
                          u"LocateFields объявлены как невидимые."_s);
}

QString TCommonDigest::GetWarnings() const {
    QString text;
    for (const QString& line : m_metaWarnings)
        text += line + u"\r\n"_s;
    for (const QString& line : m_warnings)
        text += line + u"\r\n"_s;
    return text;
}

void TCommonDigest::CreateSelector() {
    m_selector.reset();
    m_selector = std::make_unique<TCommonSelector>(m_query, m_slFields->CDFields());
    // Bookmarks name rows by their keys when the result carries every key column.
    QStringList keys;
    for (const auto& key : m_slFields->CDFields())
        keys.append(key->Name());
    bool complete = !keys.isEmpty();
    for (const QString& key : keys)
        complete = complete && ContainsName(m_resultColumns, key);
    m_query->SetKeyFields(complete ? keys : QStringList());
}

// Plain accessors.

TDataSource* TCommonDigest::GetDataSource() const {
    if (m_grid && m_grid->DataSource())
        return m_grid->DataSource();
    return m_dataSource.get();
}

void TCommonDigest::SetMasterSource(TDataSource* source) {
    if (IsWalking())
        return;
    m_query->SetMasterSource(source);
    m_workQuery->SetMasterSource(source);
}

bool TCommonDigest::HasMasterSource() const {
    return m_query->MasterSource() != nullptr;
}

QString TCommonDigest::GetFullTableName() const {
    return m_tableOwner.isEmpty() ? m_tableName : m_tableOwner + u"."_s + m_tableName;
}

bool TCommonDigest::IsEmpty() const {
    return m_query->IsEmpty();
}

TField& TCommonDigest::FieldByName(const QString& name) const {
    return m_query->FieldByName(name);
}

TConnection* TCommonDigest::GetConnection() const {
    return m_query->Connection();
}

QString TCommonDigest::GetConnectionString() const {
    const TConnection* connection = m_query->Connection();
    return connection ? connection->ConnectionString() : QString();
}

QString TCommonDigest::GetMasterParamName() const {
    const TParams& params = m_query->Params();
    return params.Count() > 0 ? params.Item(0).Name() : QString();
}

// Columns and painting.

int TCommonDigest::GetTitleWidth(const QString& caption) const {
    // Fonts need a GUI application; a console user of the digest gets a rough width.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return static_cast<int>(caption.size()) * 8 + 5;
    const QFontMetrics metrics(m_grid ? m_grid->TitleFont() : QFont());
    return metrics.horizontalAdvance(caption) + 5;
}

void TCommonDigest::BuildColumns(const TArrayFields& fields) {
    if (!m_grid)
        return;
    m_grid->ClearColumns();
    for (const auto& field : fields)
        m_grid->AddColumn({field->Name(), field->DisplayName(), field->Size(), field->Visible()});
}

void TCommonDigest::ReadColumns(const TDigestGrid& grid) {
    TArrayFields& fields = m_slFields->DisplayFields();
    const int count = std::min(fields.Count(), grid.ColumnCount());
    for (int i = 0; i < count; ++i) {
        const TGridColumn column = grid.Column(i);
        TFieldInfo* field = fields.Item(i);
        field->SetDisplayName(column.Caption);
        field->SetVisible(column.Visible);
        field->SetSize(column.Width);
        field->SetName(column.FieldName);
    }
}

void TCommonDigest::SetColumns() {
    if (IsWalking())
        return;
    if (m_grid && m_grid->ExecColumnSettings(u"Список отображаемых полей"_s))
        ReadColumns(*m_grid);
}

void TCommonDigest::ApplyFields() {
    if (IsWalking())
        return;
    BuildColumns(m_slFields->DisplayFields());
    CheckSettings();
    CreateSelector();
}

void TCommonDigest::DrawSelectedCell(TGridCell& cell) {
    if (!m_grid)
        return;
    if (!(cell.Row < 0 ? IsSelected() : m_selector->IsRowSelected(cell.Row)))
        return;
    cell.FontColor = m_markFontColor;
    cell.BrushColor = m_markColor;
    m_grid->DefaultDrawDataCell(cell);
}

void TCommonDigest::DrawMemoCell(TGridCell& cell) {
    if (!m_showMemoText || !cell.Painter)
        return;
    const TField* field = m_query->FindField(cell.FieldName);
    if (!field || DataTypeToSL(field->DataType()) != ftSLMemo)
        return;
    const qsizetype row = cell.Row < 0 ? m_query->CurrentRow() : cell.Row;
    if (row < 0 || row >= m_query->Buffer().RowCount())
        return;
    const int column = m_query->Buffer().IndexOf(cell.FieldName);
    cell.Painter->fillRect(cell.Rect, cell.BrushColor);
    cell.Painter->setPen(cell.FontColor);
    cell.Painter->drawText(cell.Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                           m_query->Buffer().AsString(row, column));
}

// Composition, counting, positions.

QString TCommonDigest::ConditionPart() const {
    if (m_findCondition.isEmpty())
        return {};
    if (PosWhere(m_selectPart) == -1)
        return u" where "_s + m_findCondition;
    // Alternatives in the condition must restrict the base query's rows as a whole.
    return u" and ("_s + m_findCondition + u")"_s;
}

void TCommonDigest::SetTopCount(int n) {
    if (IsWalking())
        return;
    m_selectPart = SetQueryTop(m_selectPart, n);
}

int TCommonDigest::GetTopCount() const {
    return GetQueryTop(m_selectPart);
}

void TCommonDigest::Reload(bool clearMarks) {
    if (m_walking)
        return;
    if (clearMarks)
        ClearSelection();
    m_query->Close();
    const QString tail =
        ConditionPart() + u" "_s + m_groupByPart + u" "_s + m_orderByPart + u" "_s + m_optionPart;
    // Only the composed tail is protected: parameters of the base query stay parameters.
    m_lastSql = m_selectPart + u" "_s + EscapeColons(tail);
    m_query->SetSQL(m_lastSql);
    m_lastSelect = m_lastSql;
    try {
        m_query->Open();
    } catch (const std::exception& e) {
        m_query->Close();
        const QString message = ErrorText(e);
        CurrentUserInterface().DetailedMessage(
            u"При выполнении запроса произошла ошибка: "_s + message,
            u"Запрос \r\n"_s + m_lastSql + u"\r\nПроизошла ошибка: \r\n"_s + message, dkError,
            {dbOK});
    }
}

void TCommonDigest::CloseDigest() {
    if (m_walking)
        return;
    m_query->Close();
}

void TCommonDigest::RefreshDigest(bool clearMarks) {
    if (IsWalking())
        return;
    SaveBookmark();
    CloseDigest();
    Reload(clearMarks);
    RestoreBookmark();
}

int TCommonDigest::CountRecords(bool ignoreTop) {
    const int top = GetTopCount();
    if (m_query->Active() && top == -1 && m_query->RecordCount() > 0)
        return m_query->RecordCount();
    QString statement;
    try {
        const int from = FindKeyword(m_selectPart, u"from "_s, 1);
        if (from < 1)
            throw EDigestError(u"В запросе нет from"_s);
        statement = u"set nocount off select count(*) "_s + m_selectPart.mid(from - 1) + u" "_s +
                    ConditionPart();
        m_workQuery->Close();
        m_workQuery->SetSQL(statement);
        m_workQuery->Open();
        int count = static_cast<int>(m_workQuery->Field(0).AsInteger());
        m_workQuery->Close();
        if (!ignoreTop && top != -1 && top < count)
            count = top;
        return count;
    } catch (const std::exception& e) {
        m_workQuery->Close();
        CurrentUserInterface().DetailedMessage(u"При подсчете кол-ва записей возникла ошибка: "_s +
                                                   ErrorText(e),
                                               u"Запрос: "_s + statement, dkError, {dbOK});
        return 0;
    }
}

TDialogResult TCommonDigest::RunDialog(TDigestDialogKind kind, const TArrayFields& fields,
                                       const TOperationHooks& hooks) {
    if (!m_dialogs)
        return {};
    TDialogResult result = m_dialogs->Run(kind, *this, fields, hooks);
    if (result.Confirmed && !result.Fields)
        result.Fields = std::make_unique<TArrayFields>(fields);
    return result;
}

void TCommonDigest::AfterDialog(const TOperationHooks& hooks, const TDialogResult& result) {
    if (result.Confirmed && hooks.OnAfter)
        hooks.OnAfter(this, result.Fields.get());
}

QString TCommonDigest::PlainCriteria(const TArrayFields& fields) {
    QString text;
    for (const auto& field : fields) {
        if (field->Value().isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += field->Name() + u" = "_s + FieldToSQL(*field, u"N"_s);
    }
    return text;
}

void TCommonDigest::Find() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddFind, m_slFields->FindFields(), m_hooks.FindHooks);
    if (!result.Confirmed)
        return;
    ClearBookmark();
    m_slFields->FindFields().Assign(*result.Fields);
    m_findCondition = result.Text;
    Reload(m_hooks.FindHooks.ClearMarks);
    AfterDialog(m_hooks.FindHooks, result);
}

void TCommonDigest::FastFind() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddFastFind, m_slFields->LocateFields(), m_hooks.FindHooks);
    if (!result.Confirmed)
        return;
    m_slFields->LocateFields().Assign(*result.Fields);
    m_slFields->FindFields().UpdateFrom(m_slFields->LocateFields());
    m_findCondition = result.Text;
    Reload(m_hooks.FindHooks.ClearMarks);
    AfterDialog(m_hooks.FindHooks, result);
}

void TCommonDigest::FindSelected() {
    if (IsWalking())
        return;
    m_findCondition = GetSelectedCondition();
    Reload(m_hooks.FindHooks.ClearMarks);
}

bool TCommonDigest::FindByFields(TArrayFields& fields) {
    if (IsWalking())
        return false;
    try {
        const QString criteria =
            m_dialogs ? m_dialogs->FindCriteria(*this, fields) : PlainCriteria(fields);
        ClearBookmark();
        m_findCondition = criteria;
        Reload(m_hooks.FindHooks.ClearMarks);
        if (m_query->Active() && !m_query->IsEmpty())
            return true;
    } catch (const std::exception&) {
    }
    // Nothing found: show the table again, unfiltered and limited.
    CloseDigest();
    m_findCondition.clear();
    SetTopCount(1000);
    Reload(true);
    return false;
}

bool TCommonDigest::LocateByFields(TArrayFields& fields) {
    if (IsWalking())
        return false;
    QStringList names;
    QVariantList values;
    for (const auto& field : fields) {
        names.append(field->Name());
        values.append(field->Value());
    }
    try {
        if (m_query->Active() && !names.isEmpty() &&
            m_query->Locate(names.join(u';'), values, loCaseInsensitive))
            return true;
    } catch (const std::exception&) {
        // A name the loaded rows lack (an alias of the criteria): search instead.
    }
    fields.RemoveTypes(maskBlobDateTime);
    return FindByFields(fields);
}

void TCommonDigest::Locate() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddLocate, m_slFields->LocateFields(), m_hooks.LocateHooks);
    if (!result.Confirmed)
        return;
    QStringList names;
    QVariantList values;
    for (const auto& field : *result.Fields) {
        if (field->Value().isEmpty())
            continue;
        // The loaded rows name their columns without the table.
        names.append(field->GetShortName());
        values.append(field->Value());
    }
    try {
        if (m_query->Active() && !names.isEmpty())
            m_query->Locate(names.join(u';'), values, loCaseInsensitive | loPartialKey);
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
    AfterDialog(m_hooks.LocateHooks, result);
}

void TCommonDigest::GoToRecord() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddGoTo, m_slFields->LocateFields(), m_hooks.LocateHooks);
    if (!result.Confirmed)
        return;
    m_slFields->LocateFields().Assign(*result.Fields);
    try {
        m_query->SetFilterOptions(foCaseInsensitive);
        m_query->SetFilter(result.Text);
        m_query->FindFirst();
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(
            u"При переходе на запись произошла ошибка: \r\n"_s + ErrorText(e), dkError, {dbOK});
    }
    AfterDialog(m_hooks.LocateHooks, result);
}

void TCommonDigest::Sort() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddSort, m_slFields->SortFields(), m_hooks.SortHooks);
    if (!result.Confirmed)
        return;
    try {
        if (m_grid)
            m_grid->ResetSortMarks();
        m_slFields->SortFields().Assign(*result.Fields);
        m_orderByPart = result.Text;
        Reload(m_hooks.SortHooks.ClearMarks);
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(u"Ошибка при сортировке записей\r\n"_s + ErrorText(e) +
                                              u"\r\n"_s + m_lastSql,
                                          dkError, {dbOK});
    }
}

void TCommonDigest::SortByFields(TArrayFields& fields) {
    if (IsWalking())
        return;
    if (&fields != &m_slFields->SortFields()) {
        ClearSort();
        m_slFields->SortFields().UpdateFrom(fields);
    }
    QString text;
    for (const auto& field : fields) {
        const quint32 direction = field->Param() & 0xFF;
        if (direction == sortNone)
            continue;
        if (!text.isEmpty())
            text += u","_s;
        if (direction == sortAsc)
            text += u" "_s + field->Name() + u" asc "_s;
        else if (direction == sortDesc)
            text += u" "_s + field->Name() + u" desc "_s;
    }
    m_orderByPart = text.isEmpty() ? QString() : u"order by "_s + text;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SortHooks.OnBefore)
        m_hooks.SortHooks.OnBefore(this, selected);
    Reload(m_hooks.SortHooks.ClearMarks);
    if (m_hooks.SortHooks.OnAfter)
        m_hooks.SortHooks.OnAfter(this, selected);
}

void TCommonDigest::ClearFind() {
    if (IsWalking())
        return;
    m_findCondition.clear();
    for (const auto& field : m_slFields->FindFields()) {
        field->SetValue({});
        field->SetDisplayValue({});
        field->SetParam(field->Param() | findFromStart);
    }
}

void TCommonDigest::ClearSort() {
    if (IsWalking())
        return;
    m_orderByPart.clear();
    for (const auto& field : m_slFields->SortFields()) {
        field->SetValue({});
        field->SetParam(sortNone);
    }
}

void TCommonDigest::SaveBookmark() {
    ClearBookmark();
    try {
        if (m_query->Active())
            m_bookmark = m_query->Bookmark();
    } catch (const EDataError&) {
        // A row that cannot be named cannot be returned to.
    }
}

void TCommonDigest::RestoreBookmark() {
    if (m_bookmark.isEmpty() || !m_query->Active())
        return;
    try {
        if (m_query->BookmarkValid(m_bookmark))
            m_query->GotoBookmark(m_bookmark);
    } catch (const EDataError&) {
    }
}

void TCommonDigest::ClearBookmark() {
    m_bookmark.clear();
}

// Marking.

void TCommonDigest::SetSelectDisabled(bool value) {
    m_selectDisabled = value;
}

void TCommonDigest::ClearSelection() {
    if (IsWalking())
        return;
    m_selector->Clear();
    m_selector->RefreshControls();
}

void TCommonDigest::SelectRecord() {
    if (m_selectDisabled || IsWalking())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SelectHooks.OnBefore)
        m_hooks.SelectHooks.OnBefore(this, selected);
    m_selector->SelectCurrent();
    if (m_hooks.SelectHooks.OnAfter)
        m_hooks.SelectHooks.OnAfter(this, selected);
}

void TCommonDigest::UnSelectRecord() {
    if (m_selectDisabled || IsWalking())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.UnSelectHooks.OnBefore)
        m_hooks.UnSelectHooks.OnBefore(this, selected);
    m_selector->UnSelectCurrent();
    if (m_hooks.UnSelectHooks.OnAfter)
        m_hooks.UnSelectHooks.OnAfter(this, selected);
}

bool TCommonDigest::IsSelected() {
    return m_selector->IsCurrentSelected();
}

void TCommonDigest::SelectOne() {
    if (IsWalking())
        return;
    if (IsSelected())
        UnSelectRecord();
    else
        SelectRecord();
}

void TCommonDigest::SelectOneAndMove(bool forward) {
    if (m_selectDisabled || IsWalking())
        return;
    if (IsSelected())
        UnSelectRecord();
    else
        SelectRecord();
    if (forward)
        m_query->Next();
    else
        m_query->Prior();
}

void TCommonDigest::SelectAll(bool confirm) {
    if (m_walking)
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SelectAllHooks.OnBefore)
        m_hooks.SelectAllHooks.OnBefore(this, selected);
    int total = GetTopCount();
    if (total == -1)
        total = GetRecordCount();
    if (total >= 1000) {
        SelectAllWithProgress(total, confirm);
    } else if (m_query->Active()) {
        TBusyScope busy(m_walking);
        SaveBookmark();
        m_query->DisableControls();
        TFinally restore([this] {
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        // Master-detail refreshes and the frame's per-row work must not run per record.
        const QSignalBlocker noScroll(m_query);
        for (m_query->First(); !m_query->Eof(); m_query->Next())
            WalkStep(&TCommonDigest::SelectRecord);
    }
    if (m_hooks.SelectAllHooks.OnAfter)
        m_hooks.SelectAllHooks.OnAfter(this, selected);
}

void TCommonDigest::SelectAllWithProgress(int total, bool confirm) {
    if (m_walking || !m_query->Active())
        return;
    TUserInterface& ui = CurrentUserInterface();
    if (confirm && ui.MessageBox(u"Выбрано "_s + QString::number(total) + u" записей."_s +
                                     u"\r\n"_s + u"Все равно пометить?"_s,
                                 dkConfirmation, {dbOK, dbCancel}) != mrOk)
        return;
    m_selector->Reserve(m_selector->Count() + std::min(total, m_query->RecordCount()));
    std::unique_ptr<TProgressWindow> progress = ui.ShowProgress();
    progress->SetAllCount(total);
    progress->SetProcCount(0);
    // Window events are served during the walk: nothing may reload or walk the query meanwhile.
    TBusyScope busy(m_walking);
    SaveBookmark();
    m_query->DisableControls();
    TFinally restore([this, &progress] {
        RestoreBookmark();
        ClearBookmark();
        m_query->EnableControls();
        progress->Close();
    });
    int done = 0;
    for (m_query->First(); !m_query->Eof() && !progress->Cancelled(); m_query->Next()) {
        WalkStep(&TCommonDigest::SelectRecord);
        progress->SetProcCount(++done);
        progress->ProcessMessages();
    }
    if (progress->Cancelled())
        WalkStep(&TCommonDigest::ClearSelection);
}

void TCommonDigest::UnSelectAll() {
    if (m_walking)
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.UnSelectAllHooks.OnBefore)
        m_hooks.UnSelectAllHooks.OnBefore(this, selected);
    {
        TBusyScope busy(m_walking);
        SaveBookmark();
        m_query->DisableControls();
        TFinally restore([this] {
            WalkStep(&TCommonDigest::ClearSelection);
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        if (m_query->Active()) {
            const QSignalBlocker noScroll(m_query);
            const int marks = GetSelectedCount();
            int visited = 0;
            for (m_query->First(); !m_query->Eof() && visited < marks; m_query->Next()) {
                WalkStep(&TCommonDigest::UnSelectRecord);
                ++visited;
            }
        }
    }
    if (m_hooks.UnSelectAllHooks.OnAfter)
        m_hooks.UnSelectAllHooks.OnAfter(this, selected);
}

void TCommonDigest::SelectRange(const QString& anchor) {
    if (m_walking || !m_query->Active() || m_query->IsEmpty())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SelectAllHooks.OnBefore)
        m_hooks.SelectAllHooks.OnBefore(this, selected);
    {
        m_query->DisableControls();
        SaveBookmark();
        TFinally restore([this] {
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        // At most 100 records, the clicked one included, are compared in each direction.
        const auto search = [this, &anchor](bool forward) {
            for (int k = 0; k <= 99; ++k) {
                if (m_query->Bookmark() == anchor)
                    return k;
                const int before = m_query->RecNo();
                if (forward)
                    m_query->Next();
                else
                    m_query->Prior();
                if (m_query->RecNo() == before)
                    return -1;
            }
            return -1;
        };
        int distance = search(false);
        bool forward = false;
        RestoreBookmark();
        if (distance < 0) {
            distance = search(true);
            forward = true;
            RestoreBookmark();
        }
        for (int i = 0; distance >= 0 && i <= distance; ++i)
            SelectOneAndMove(forward);
    }
    if (m_hooks.SelectAllHooks.OnAfter)
        m_hooks.SelectAllHooks.OnAfter(this, selected);
}

bool TCommonDigest::IsWalking() const {
    return m_walking && !m_walkStep;
}

void TCommonDigest::WalkStep(void (TCommonDigest::*step)()) {
    TBusyScope own(m_walkStep);
    (this->*step)();
}

int TCommonDigest::GetSelectedCount() const {
    return m_selector->Count();
}

const QStringList& TCommonDigest::GetSelectedList() {
    return m_selector->GetConditionList();
}

QString TCommonDigest::GetSelectedCondition() const {
    return m_selector->GetCondition();
}

QString TCommonDigest::GetSelectedKeyCondition() const {
    return m_selector->GetCondition();
}

bool TCommonDigest::ReadKeyValues() {
    return m_selector->ReadKeys(m_slFields->CDFields());
}

// Changes.

bool TCommonDigest::ExecuteChange(const QString& sql, QString& errorText, bool exec,
                                  QString& details) {
    m_workQuery->Close();
    m_lastChangeSql = EscapeColons(sql);
    m_workQuery->SetSQL(m_lastChangeSql);
    try {
        if (exec)
            m_workQuery->ExecSQL();
        else
            m_workQuery->Open();
        return true;
    } catch (const EDataError& e) {
        const QString message = e.Message();
        errorText = TranslateChangeError(message, m_tablesNames, m_lastSql);
        details = u"Запрос: \r\n"_s + sql + u"\r\nОписание:\r\n"_s + message;
        return false;
    }
}

QString TCommonDigest::GetKeyCondition() {
    if (!ReadKeyValues())
        return {};
    QString text;
    for (const auto& key : m_slFields->CDFields()) {
        if (key->Param() != IsTableKey)
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += key->Name() + u" = "_s + FieldToSQL(*key, u"N"_s);
    }
    return text;
}

QString TCommonDigest::GetCurrentKey() {
    if (!ReadKeyValues())
        return {};
    return TCommonSelector::BuildKeyCondition(m_slFields->CDFields(), u" = "_s);
}

bool TCommonDigest::LoadUpdateValues() {
    if (!m_query->Active() || m_query->IsEmpty())
        return false;
    TArrayFields& fields = m_slFields->UpdateFields();
    for (int n = 0; n < fields.Count(); ++n) {
        TFieldInfo* field = fields.Item(n);
        try {
            QString value;
            if (const TField* shown = m_query->FindField(field->Name())) {
                value = shown->AsString();
            } else {
                m_workQuery->Close();
                m_workQuery->SetSQL(u"select "_s + field->Name() + u" from "_s +
                                    GetFullTableName() + u" where "_s + GetKeyCondition());
                m_workQuery->Open();
                value = m_workQuery->Field(0).AsString();
                m_workQuery->Close();
            }
            // A date-time at midnight reads as a date alone; the editors expect the time too.
            if (field->FieldType() == ftSLDateTime && !value.isEmpty() && !value.contains(u':'))
                value += u" 00:00:00"_s;
            field->SetDisplayValue(value);
            field->SetValue(value);
        } catch (const std::exception& e) {
            m_workQuery->Close();
            CurrentUserInterface().MessageBox(u"Ошибка при обращении к полю номер "_s +
                                                  QString::number(n) + u" = "_s + field->Name() +
                                                  u"\r\n"_s + ErrorText(e) +
                                                  u"\r\nВозможно задано несуществующее имя поля"_s,
                                              dkError, {dbOK});
        }
    }
    return ReadKeyValues();
}

void TCommonDigest::PrepareLocateFields(TArrayFields& dest, const TArrayFields& dialogFields) {
    dest.Assign(m_slFields->CDFields());
    const bool identityReturned = m_workQuery->Active() && m_workQuery->FieldCount() > 0;
    for (const auto& field : dest) {
        const TFieldInfo* entered = dialogFields.FieldByName(field->Name());
        field->SetValue(entered ? entered->Value() : QString());
        field->SetNecessary(false);
        if (identityReturned && !m_identityField.isEmpty() &&
            field->Name().compare(m_identityField, Qt::CaseInsensitive) == 0)
            field->SetValue(m_workQuery->Field(0).AsString());
    }
    for (int i = dest.Count() - 1; i >= 0; --i) {
        TFieldInfo* field = dest.Item(i);
        if (field->Value().isEmpty()) {
            dest.DeleteAt(i);
            continue;
        }
        // The criteria name a column as the search set does, alias included.
        if (const TFieldInfo* found = m_slFields->FindFields().FindField(field->Name(), {}))
            field->SetName(found->Name());
    }
}

QString TCommonDigest::TableDisplayName(const QString& table) const {
    for (const TDBTableName& name : m_tablesNames)
        if (name.TableName.compare(table, Qt::CaseInsensitive) == 0)
            return name.DisplayName;
    return {};
}

bool TCommonDigest::InsertRecord() {
    if (IsWalking())
        return false;
    TUserInterface& ui = CurrentUserInterface();
    if (HasMasterSource()) {
        const QString param = GetMasterParamName();
        const TQuery* master = m_query->MasterSource()->DataSet();
        const TField* field = master && !param.isEmpty() ? master->FindField(param) : nullptr;
        if (field && field->AsString().isEmpty()) {
            ui.MessageBox(
                u"Добавление для связанного справочника для пустого значения невозможно!"_s,
                dkInformation, {dbOK});
            return false;
        }
    }
    if (CallExecuteHook(m_hooks.InsertHooks, this))
        return false;
    if (!m_dialogs)
        return false;
    SaveBookmark();
    TDialogResult dialog = RunDialog(ddInsert, m_slFields->InsertFields(), m_hooks.InsertHooks);
    if (!dialog.Confirmed)
        return false;
    bool result = false;
    m_workQuery->Close();
    m_lastSql =
        u"insert into "_s + GetFullTableName() + dialog.Text + u"; select SCOPE_IDENTITY()"_s;
    QString errorText;
    QString details;
    if (ExecuteChange(m_lastSql, errorText, false, details)) {
        Reload(m_hooks.InsertHooks.ClearMarks);
        TArrayFields fields(u"mas"_s);
        PrepareLocateFields(fields, *dialog.Fields);
        m_workQuery->Close();
        if (!LocateByFields(fields)) {
            ui.MessageBox(u"Не удалось установить курсор на добавленную запись!"_s, dkInformation,
                          {dbOK});
            RestoreBookmark();
            ClearBookmark();
        }
        result = true;
    } else {
        ui.DetailedMessage(u"Ошибка при добавлении записи в справочник: "_s + errorText, details,
                           dkError, {dbOK});
    }
    AfterDialog(m_hooks.InsertHooks, dialog);
    return result;
}

bool TCommonDigest::UpdateRecord() {
    if (IsWalking())
        return false;
    if (CallExecuteHook(m_hooks.UpdateHooks, this))
        return true;
    if (!m_dialogs)
        return false;
    SaveBookmark();
    const bool wasSelected = IsSelected();
    const QString oldKey = GetCurrentKey();
    bool result = true;
    if (LoadUpdateValues()) {
        TDialogResult dialog = RunDialog(ddUpdate, m_slFields->UpdateFields(), m_hooks.UpdateHooks);
        result = dialog.Confirmed;
        if (dialog.Confirmed) {
            const QString where = GetKeyCondition();
            if (wasSelected)
                UnSelectRecord();
            m_lastSql =
                u"update "_s + GetFullTableName() + u" set "_s + dialog.Text + u" where "_s + where;
            QString errorText;
            QString details;
            if (ExecuteChange(m_lastSql, errorText, true, details))
                Reload(m_hooks.UpdateHooks.ClearMarks);
            else
                CurrentUserInterface().DetailedMessage(
                    u"Ошибка при редактировании записи: "_s + errorText, details, dkError, {dbOK});
        }
        RestoreBookmark();
        ClearBookmark();
        AfterDialog(m_hooks.UpdateHooks, dialog);
    }
    // The record stays marked unless its key changed.
    if (wasSelected && GetCurrentKey() == oldKey)
        SelectRecord();
    return result;
}

bool TCommonDigest::GroupUpdate() {
    if (IsWalking())
        return false;
    if (GetSelectedCount() == 0) {
        CurrentUserInterface().MessageBox(u"Нет выделенных записей!"_s, dkInformation, {dbOK});
        return false;
    }
    if (CallExecuteHook(m_hooks.GroupUpdateHooks, this))
        return false;
    if (!m_dialogs)
        return false;
    SaveBookmark();
    TDialogResult dialog =
        RunDialog(ddGroupUpdate, m_slFields->UpdateGroupFields(), m_hooks.GroupUpdateHooks);
    if (dialog.Confirmed) {
        m_workQuery->Close();
        if (!dialog.Text.isEmpty()) {
            m_lastSql = u"update "_s + GetFullTableName() + u" set "_s + dialog.Text +
                        u" where "_s + GetSelectedKeyCondition();
            QString errorText;
            QString details;
            if (ExecuteChange(m_lastSql, errorText, true, details))
                Reload(m_hooks.GroupUpdateHooks.ClearMarks);
            else
                CurrentUserInterface().DetailedMessage(
                    u"При групповом редактировании произошла ошибка: "_s + errorText, details,
                    dkError, {dbOK});
        }
    }
    AfterDialog(m_hooks.GroupUpdateHooks, dialog);
    RestoreBookmark();
    ClearBookmark();
    return dialog.Confirmed;
}

void TCommonDigest::DeleteRecord() {
    if (IsWalking() || CallExecuteHook(m_hooks.DeleteHooks, this))
        return;
    TUserInterface& ui = CurrentUserInterface();
    SaveBookmark();
    TFinally restore([this] {
        RestoreBookmark();
        ClearBookmark();
    });
    const QString base = u"delete from "_s + GetFullTableName() + u" where "_s;
    const int marked = GetSelectedCount();
    if (marked == 0) {
        if (ui.MessageBox(u"Удалить текущую запись в таблице "_s +
                              TableDisplayName(GetFullTableName()),
                          dkConfirmation, {dbOK, dbCancel}) != mrOk)
            return;
        const QString where = GetKeyCondition();
        if (where.isEmpty())
            return;
        m_lastSql = base + where;
    } else {
        if (ui.MessageBox(u"Помечено "_s + QString::number(marked) + u" записей. \r\n"_s +
                              u"Удалить отмеченные записи"_s,
                          dkConfirmation, {dbOK, dbCancel}) != mrOk)
            return;
        m_lastSql = base + u" "_s + GetSelectedKeyCondition();
    }
    if (m_hooks.DeleteHooks.OnBefore && !m_hooks.DeleteHooks.OnBefore(this, nullptr))
        return;
    QString errorText;
    QString details;
    if (!ExecuteChange(m_lastSql, errorText, true, details)) {
        ui.DetailedMessage(u"Ошибка при удалении записи. "_s + errorText, details, dkError, {dbOK});
        return;
    }
    if (m_hooks.DeleteHooks.OnAfter)
        m_hooks.DeleteHooks.OnAfter(this, nullptr);
    // Return to the row that followed the deleted one, else the one before it.
    if (m_query->Active()) {
        m_query->Next();
        if (m_query->Eof())
            m_query->Prior();
        if (m_query->Bof())
            ClearBookmark();
        else
            SaveBookmark();
    }
    Reload(true);
}

} // namespace Digest
