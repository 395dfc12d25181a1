// TCommonDigest: insert, update, group update and delete, with the server's errors translated.

#include "core/ChangeErrors.h"
#include "core/CommonDigest.h"
#include "core/CommonSelector.h"
#include "core/DefaultProcedures.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
#include "core/Finally.h"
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
