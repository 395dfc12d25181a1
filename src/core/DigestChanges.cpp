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
#include <QRegularExpression>
#include <QSignalBlocker>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// A change whose rows were not the ones meant: undone, and the user is told why.
struct TRefusal {
    // ExecuteInTransaction catches this, rolls back and returns Refused with this text as the
    // error.
    QString Text;
};

// Marks per statement of a group update or a delete of marked records.
constexpr int MarksPerStatement = 1000;

const QString ChangedByOtherText =
    u"Запись изменена или удалена другим пользователем.\r\nИзменения не сохранены, данные "
    u"перечитаны."_s;

// Example: 3 rows with "Удаление" give the count 3 in the first line, then "Удаление отменено."
QString SeveralRowsText(qint64 rows, const QString& operation) {
    return u"Условию текущей записи отвечают "_s + QString::number(rows) +
           u" записей таблицы.\r\n"_s + operation + u" отменено."_s;
}

// The column the server's message in Details blames ("… column 'Name'."), empty when it names
// none. The statement before the message is not searched: its values may say anything.
QString BlamedColumn(const QString& details) {
    // A doubled apostrophe inside the quotes stands for one; the capture is unescaped after the
    // match, so "column 'O''Neil'" yields O'Neil.
    static const QRegularExpression column(u"column '((?:[^']|'')*)'"_s);
    // The marker ExecuteChange and ExecuteInTransaction put between the statement and the message;
    // its last occurrence is used, so a copy inside the statement's values cannot start the search
    // there. Without it the whole text is searched.
    const QString marker = u"\r\nОписание:\r\n"_s;
    const qsizetype at = details.lastIndexOf(marker);
    const QRegularExpressionMatch match =
        column.match(at < 0 ? details : details.mid(at + marker.size()));
    return match.hasMatch() ? match.captured(1).replace(u"''"_s, u"'"_s) : QString();
}

} // namespace

// Runs one statement outside any transaction: ExecSQL when Exec is set, else Open, which keeps a
// returned row in the work query (the insert's SCOPE_IDENTITY select). Only EDataError is caught;
// it fills the translated text and the details with the statement and the raw message and returns
// false.
bool TCommonDigest::ExecuteChange(const QString& sql, QString& errorText, bool exec,
                                  QString& details) {
    m_workQuery->Close();
    // The text sent and kept in m_lastChangeSql has its colons escaped by EscapeColons; the
    // details show the statement as given.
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

// A step of a transaction body: returns what ExecSQL gives, read by the callers as rows affected.
// Errors are not caught here but reach ExecuteInTransaction, which names m_transactionStatement in
// the details; it is set first so the failing statement is the one named.
qint64 TCommonDigest::RunChangeStatement(const QString& sql) {
    m_workQuery->Close();
    m_transactionStatement = sql;
    m_lastChangeSql = EscapeColons(sql);
    m_workQuery->SetSQL(m_lastChangeSql);
    return m_workQuery->ExecSQL();
}

// Runs Body between begin and commit on the work query. A TRefusal from Body or an EDataError from
// any step rolls back and gives Refused or Failed; only these two are caught. Details name the
// last statement a body step recorded.
TCommonDigest::TChangeOutcome TCommonDigest::ExecuteInTransaction(const std::function<void()>& body,
                                                                  QString& errorText,
                                                                  QString& details) {
    // Control statements do not set m_transactionStatement, so a failed begin or commit is
    // reported with the last body statement or an empty one.
    const auto control = [this](const QString& sql) {
        m_workQuery->Close();
        m_workQuery->SetSQL(sql);
        m_workQuery->ExecSQL();
    };
    const auto undo = [&] {
        // The server may have undone it already.
        try {
            control(u"if @@trancount > 0 rollback transaction"_s);
        } catch (const EDataError&) {
        }
        // The work query is closed whether or not the rollback ran.
        m_workQuery->Close();
    };
    // Cleared so a failure before the first body statement shows no statement left from an earlier
    // change.
    m_transactionStatement.clear();
    try {
        control(u"begin transaction"_s);
        body();
        control(u"commit transaction"_s);
        m_workQuery->Close();
        return TChangeOutcome::Done;
    } catch (const TRefusal& refusal) {
        undo();
        errorText = refusal.Text;
        return TChangeOutcome::Refused;
    } catch (const EDataError& e) {
        undo();
        const QString message = e.Message();
        errorText = TranslateChangeError(message, m_tablesNames, m_lastSql);
        details = u"Запрос: \r\n"_s + m_transactionStatement + u"\r\nОписание:\r\n"_s + message;
        return TChangeOutcome::Failed;
    }
}

// True, after telling the user, when Where is empty because no key condition could be built; the
// caller then gives up the operation.
bool TCommonDigest::RefuseWithoutKey(const QString& where) {
    if (!where.isEmpty())
        return false;
    CurrentUserInterface().MessageBox(
        u"Не удалось определить ключ текущей записи: ключевые поля не найдены в запросе или не "
        u"заполнены.\r\nОперация отменена."_s,
        dkError, {dbOK});
    return true;
}

// Joins one equality per field whose Param is IsTableKey, after ReadKeyValues refreshed the
// values: two keys give "K1 = v1 and K2 = v2", each name quoted by QuoteName and each value
// written by FieldToSQL. Empty when the read fails or no field is a key.
QString TCommonDigest::GetKeyCondition() {
    if (!ReadKeyValues())
        return {};
    QString text;
    for (const auto& key : m_slFields->CDFields()) {
        if (key->Param() != IsTableKey)
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += QuoteName(key->Name()) + u" = "_s + FieldToSQL(*key, u"N"_s);
    }
    return text;
}

// In UpdateRecord this is compared before and after the edit to decide whether the record is
// marked again.
QString TCommonDigest::GetCurrentKey() {
    if (!ReadKeyValues())
        return {};
    return TCommonSelector::BuildKeyCondition(m_slFields->CDFields(), u" = "_s);
}

QString TCommonDigest::UpdateValueText(const TField& field, ftSL type) {
    QString value = field.AsString();
    // A date-time at midnight reads as a date alone; the editors expect the time too.
    if (type == ftSLDateTime && !value.isEmpty() && !value.contains(u':'))
        value += u" 00:00:00"_s;
    return value;
}

// Loads the value of each update field from the current record: from the grid's query when it has
// the column, else by selecting the column from the table by the record's key. A column that fails
// is reported and keeps its old value, and the loop goes on. False with no record or no key.
bool TCommonDigest::LoadUpdateValues() {
    if (!m_query->Active() || m_query->IsEmpty())
        return false;
    // Without the record's key no column can be read from the table.
    const QString where = GetKeyCondition();
    if (where.isEmpty())
        return false;
    TArrayFields& fields = m_slFields->UpdateFields();
    for (int n = 0; n < fields.Count(); ++n) {
        TFieldInfo* field = fields.Item(n);
        try {
            QString value;
            if (const TField* shown = m_query->FindField(field->Name())) {
                value = UpdateValueText(*shown, field->FieldType());
            } else {
                m_workQuery->Close();
                m_workQuery->SetSQL(u"select "_s + QuoteName(field->Name()) + u" from "_s +
                                    QuoteQualifiedName(GetFullTableName()) + u" where "_s + where);
                m_workQuery->Open();
                value = UpdateValueText(m_workQuery->Field(0), field->FieldType());
                m_workQuery->Close();
            }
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

// Builds the criteria that find a just-inserted record: each field of CDFields takes the value
// typed in the dialog, and the identity column the SCOPE_IDENTITY value the insert left open in
// the work query. Fields still empty are dropped, so only known values are searched.
void TCommonDigest::PrepareLocateFields(TArrayFields& dest, const TArrayFields& dialogFields) {
    dest.Assign(m_slFields->CDFields());
    // Read before anything closes the work query; InsertRecord closes it only after this call.
    const bool identityReturned = m_workQuery->Active() && m_workQuery->FieldCount() > 0;
    for (const auto& field : dest) {
        const TFieldInfo* entered = dialogFields.FieldByName(field->Name());
        field->SetValue(entered ? entered->Value() : QString());
        field->SetNecessary(false);
        if (identityReturned && !m_identityField.isEmpty() &&
            field->Name().compare(m_identityField, Qt::CaseInsensitive) == 0)
            field->SetValue(m_workQuery->Field(0).AsString());
    }
    // Walks backwards so DeleteAt does not shift the fields still to visit.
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

// Case-insensitive lookup in m_tablesNames; empty when the table is not listed, so the delete
// prompt then ends without a name.
QString TCommonDigest::TableDisplayName(const QString& table) const {
    for (const TDBTableName& name : m_tablesNames)
        if (name.TableName.compare(table, Qt::CaseInsensitive) == 0)
            return name.DisplayName;
    return {};
}

// Without dialogs the result is unconfirmed. A confirmed result always carries a field set, a copy
// of Fields when the dialogs gave none.
TDialogResult TCommonDigest::RunChangeDialog(TDigestDialogKind kind, const TArrayFields& fields,
                                             const TOperationHooks& hooks,
                                             const TChangeCommit& commit) {
    if (!m_dialogs)
        return {};
    TDialogResult result = m_dialogs->RunChange(kind, *this, fields, hooks, commit);
    if (result.Confirmed && !result.Fields)
        result.Fields = std::make_unique<TArrayFields>(fields);
    return result;
}

// Stops while walking, when the master's link value is empty, when CallExecuteHook returns true,
// or without dialogs. On success the grid reloads and the cursor moves to the new record found
// from the typed values, else back to the saved bookmark.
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
    // When CallExecuteHook returns true the operation ends here; InsertRecord reports false,
    // UpdateRecord true.
    if (CallExecuteHook(m_hooks.InsertHooks, this))
        return false;
    if (!m_dialogs)
        return false;
    SaveBookmark();
    bool inserted = false;
    // A refused insert brings the form back as it was typed.
    const TChangeCommit commit = [&](const TDialogResult& dialog, QString& failedColumn) {
        m_workQuery->Close();
        // Run with Open rather than ExecSQL so the identity value stays in the work query for
        // PrepareLocateFields.
        m_lastSql = u"insert into "_s + QuoteQualifiedName(GetFullTableName()) + dialog.Text +
                    u"; select SCOPE_IDENTITY()"_s;
        QString errorText;
        QString details;
        if (ExecuteChange(m_lastSql, errorText, false, details)) {
            inserted = true;
            return crDone;
        }
        ui.DetailedMessage(u"Ошибка при добавлении записи в справочник: "_s + errorText, details,
                           dkError, {dbOK});
        failedColumn = BlamedColumn(details);
        // FailedColumn lets the dialog point at the column the server blamed when the form comes
        // back.
        return crRetry;
    };
    TDialogResult dialog =
        RunChangeDialog(ddInsert, m_slFields->InsertFields(), m_hooks.InsertHooks, commit);
    if (!dialog.Confirmed)
        return false;
    if (inserted) {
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
    }
    // Reached for every confirmed dialog, whether the insert succeeded or not.
    AfterDialog(m_hooks.InsertHooks, dialog);
    return inserted;
}

// Inside the update's transaction, rereads by the key the columns the set clause assigns. Refuses
// when the row is gone, when any column differs from the value read before the dialog opened, or
// when the key finds more than one row. Example: Name read as "A" but now "B" refuses with the
// changed-by-other text.
void TCommonDigest::CheckUnchanged(const TArrayFields& read, const QStringList& columns,
                                   const QString& where) {
    if (columns.isEmpty())
        return;
    QStringList names;
    for (const QString& column : columns)
        names.append(QuoteName(column));
    m_workQuery->Close();
    m_transactionStatement = u"select "_s + names.join(u", "_s) + u" from "_s +
                             QuoteQualifiedName(GetFullTableName()) + u" where "_s + where;
    m_workQuery->SetSQL(EscapeColons(m_transactionStatement));
    m_workQuery->Open();
    if (m_workQuery->IsEmpty())
        throw TRefusal{ChangedByOtherText};
    m_workQuery->First();
    // Values are compared in the form UpdateValueText gave them when loaded, so a midnight
    // date-time compares equal to itself.
    for (int i = 0; i < columns.size(); ++i) {
        const TFieldInfo* original = read.FieldByName(columns[i]);
        if (original &&
            UpdateValueText(m_workQuery->Field(i), original->FieldType()) != original->Value())
            throw TRefusal{ChangedByOtherText};
    }
    // Counting starts at the first row, already compared, so a key matching two rows gives 2.
    qint64 rows = 0;
    for (; !m_workQuery->Eof(); m_workQuery->Next())
        ++rows;
    m_workQuery->Close();
    if (rows > 1)
        throw TRefusal{SeveralRowsText(rows, u"Изменение"_s)};
}

// True when the execute hook took over or no row or key was there to edit; false without dialogs,
// on cancel, or when the change was refused for good.
bool TCommonDigest::UpdateRecord() {
    if (IsWalking())
        return false;
    if (CallExecuteHook(m_hooks.UpdateHooks, this))
        return true;
    if (!m_dialogs)
        return false;
    SaveBookmark();
    const bool wasSelected = IsSelected();
    // Taken before the values load; the mark is restored at the end only if the key is unchanged.
    const QString oldKey = GetCurrentKey();
    bool result = true;
    const bool loaded = LoadUpdateValues();
    const bool hasRow = m_query->Active() && !m_query->IsEmpty();
    // The key condition is built before the dialog, so a key column changed in the set clause does
    // not change which row is updated.
    const QString where = loaded ? GetKeyCondition() : QString();
    if (hasRow && !RefuseWithoutKey(where)) {
        // The values the user started from: another user's change to them is not overwritten.
        const TArrayFields read(m_slFields->UpdateFields());
        TUserInterface& ui = CurrentUserInterface();
        bool unmarked = false;
        bool reread = false;
        const TChangeCommit commit = [&](const TDialogResult& dialog, QString& failedColumn) {
            // Nothing changed, nothing sent.
            if (dialog.Text.isEmpty())
                return crDone;
            // Unmarked once, before the first attempt; a retry does not unmark again.
            if (wasSelected && !unmarked) {
                UnSelectRecord();
                unmarked = true;
            }
            m_lastSql = u"update "_s + QuoteQualifiedName(GetFullTableName()) + u" set "_s +
                        dialog.Text + u" where "_s + where;
            QString errorText;
            QString details;
            const TChangeOutcome outcome = ExecuteInTransaction(
                [&] {
                    CheckUnchanged(read, dialog.Columns, where);
                    const qint64 rows = RunChangeStatement(m_lastSql);
                    // Zero rows means no row matched the key any more, more than one that the key
                    // is not unique; either undoes the update.
                    if (rows == 0)
                        throw TRefusal{ChangedByOtherText};
                    if (rows > 1)
                        throw TRefusal{SeveralRowsText(rows, u"Изменение"_s)};
                },
                errorText, details);
            switch (outcome) {
            case TChangeOutcome::Done:
                Reload(m_hooks.UpdateHooks.ClearMarks);
                return crDone;
            case TChangeOutcome::Refused:
                ui.MessageBox(u"Ошибка при редактировании записи: "_s + errorText, dkError, {dbOK});
                // The dialog closes and the grid is reread after it, so the user sees the current
                // data.
                reread = true;
                return crAbandon;
            // Falls out of the switch to the retry path below.
            case TChangeOutcome::Failed:
                break;
            }
            ui.DetailedMessage(u"Ошибка при редактировании записи: "_s + errorText, details,
                               dkError, {dbOK});
            failedColumn = BlamedColumn(details);
            return crRetry;
        };
        TDialogResult dialog =
            RunChangeDialog(ddUpdate, m_slFields->UpdateFields(), m_hooks.UpdateHooks, commit);
        // A refusal reports false even though the dialog was confirmed.
        result = dialog.Confirmed && !reread;
        if (reread)
            Reload(false);
        RestoreBookmark();
        ClearBookmark();
        AfterDialog(m_hooks.UpdateHooks, dialog);
    }
    // The record stays marked unless its key changed.
    if (wasSelected && GetCurrentKey() == oldKey)
        SelectRecord();
    return result;
}

// Needs at least one mark. GetConditionChunks is asked for conditions of MarksPerStatement marks
// each; each becomes an update with the same set clause, and all run in one transaction, so a data
// error in any of them undoes them all.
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
    bool done = false;
    const TChangeCommit commit = [&](const TDialogResult& dialog, QString& failedColumn) {
        m_workQuery->Close();
        if (dialog.Text.isEmpty()) {
            // An empty set clause counts as done although nothing was sent.
            done = true;
            return crDone;
        }
        // Any number of marks: a statement per chunk of them, all in one transaction.
        const QString head =
            u"update "_s + QuoteQualifiedName(GetFullTableName()) + u" set "_s + dialog.Text;
        QStringList statements;
        for (const QString& condition : m_selector->GetConditionChunks(MarksPerStatement))
            statements.append(head + u" where "_s + condition);
        // m_lastSql keeps every statement, one per line; the details name only the one that
        // failed.
        m_lastSql = statements.join(u"\r\n"_s);
        QString errorText;
        QString details;
        const TChangeOutcome outcome = ExecuteInTransaction(
            [&] {
                for (const QString& statement : statements)
                    RunChangeStatement(statement);
            },
            errorText, details);
        if (outcome == TChangeOutcome::Done) {
            done = true;
            Reload(m_hooks.GroupUpdateHooks.ClearMarks);
            return crDone;
        }
        CurrentUserInterface().DetailedMessage(
            u"При групповом редактировании произошла ошибка: "_s + errorText, details, dkError,
            {dbOK});
        failedColumn = BlamedColumn(details);
        return crRetry;
    };
    TDialogResult dialog = RunChangeDialog(ddGroupUpdate, m_slFields->UpdateGroupFields(),
                                           m_hooks.GroupUpdateHooks, commit);
    // Here AfterDialog runs before the bookmark is restored, unlike in UpdateRecord.
    AfterDialog(m_hooks.GroupUpdateHooks, dialog);
    RestoreBookmark();
    ClearBookmark();
    return dialog.Confirmed && done;
}

// Deletes the current record after confirmation, or every marked record when any are marked, in
// one transaction. The TFinally guard restores the bookmark on every return; on success the
// bookmark is first moved to a neighbouring row.
void TCommonDigest::DeleteRecord() {
    if (IsWalking() || CallExecuteHook(m_hooks.DeleteHooks, this))
        return;
    TUserInterface& ui = CurrentUserInterface();
    SaveBookmark();
    TFinally restore([this] {
        RestoreBookmark();
        ClearBookmark();
    });
    const QString base = u"delete from "_s + QuoteQualifiedName(GetFullTableName()) + u" where "_s;
    const int marked = GetSelectedCount();
    QStringList statements;
    if (marked == 0) {
        if (ui.MessageBox(u"Удалить текущую запись в таблице "_s +
                              TableDisplayName(GetFullTableName()),
                          dkConfirmation, {dbOK, dbCancel}) != mrOk)
            return;
        const QString where = GetKeyCondition();
        if (RefuseWithoutKey(where))
            return;
        // A single delete has one statement, built from the key condition.
        statements.append(base + where);
    } else {
        if (ui.MessageBox(u"Помечено "_s + QString::number(marked) + u" записей. \r\n"_s +
                              u"Удалить отмеченные записи"_s,
                          dkConfirmation, {dbOK, dbCancel}) != mrOk)
            return;
        for (const QString& condition : m_selector->GetConditionChunks(MarksPerStatement))
            statements.append(base + u" "_s + condition);
    }
    m_lastSql = statements.join(u"\r\n"_s);
    // OnBefore runs after the user confirmed and before anything is sent; false ends the delete
    // with no message here.
    if (m_hooks.DeleteHooks.OnBefore && !m_hooks.DeleteHooks.OnBefore(this, nullptr))
        return;
    QString errorText;
    QString details;
    const TChangeOutcome outcome = ExecuteInTransaction(
        [&] {
            for (const QString& statement : statements) {
                const qint64 rows = RunChangeStatement(statement);
                // The current record is one row: a key that finds more is no key.
                if (marked == 0 && rows > 1)
                    throw TRefusal{SeveralRowsText(rows, u"Удаление"_s)};
            }
        },
        errorText, details);
    if (outcome == TChangeOutcome::Refused) {
        ui.MessageBox(u"Ошибка при удалении записи. "_s + errorText, dkError, {dbOK});
        return;
    }
    if (outcome == TChangeOutcome::Failed) {
        ui.DetailedMessage(u"Ошибка при удалении записи. "_s + errorText, details, dkError, {dbOK});
        return;
    }
    // Runs only after the transaction committed.
    if (m_hooks.DeleteHooks.OnAfter)
        m_hooks.DeleteHooks.OnAfter(this, nullptr);
    // Return to the row that followed the deleted one, else the one before it.
    if (m_query->Active()) {
        m_query->Next();
        if (m_query->Eof())
            m_query->Prior();
        // Bof after moving means there is no neighbour, so no bookmark is kept; otherwise the
        // guard restores the neighbour after Reload, when the method returns.
        if (m_query->Bof())
            ClearBookmark();
        else
            SaveBookmark();
    }
    Reload(true);
}

} // namespace Digest
