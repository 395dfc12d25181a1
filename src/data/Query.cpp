#include "data/Query.h"

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/DataSource.h"
#include "data/Driver.h"
#include "data/Field.h"
#include "data/ResultReader.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <exception>
#include <optional>

namespace Digest {

namespace {

// Rows read before Open returns: more than a screen, few enough to take no time.
constexpr qsizetype FirstBlockRows = 500;
// How long a wait for the rest sleeps before it reports again when no block came.
constexpr int WaitSliceMs = 50;

EDataError Scrubbed(const EDataError& e, const TConnection& connection) {
    return EDataError(connection.Scrub(e.Message()), e.Number(), e.Severity(), e.State(), e.Line());
}

bool IsNumericStorage(TStorageKind kind) {
    return kind == TStorageKind::Int32 || kind == TStorageKind::Int64 ||
           kind == TStorageKind::Double || kind == TStorageKind::Boolean;
}

// A search value as the record buffer writes values of its kind.
QString ValueText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time().msecsSinceStartOfDay() == 0)
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// Whether the cell holds Value: NULL only for a null value, numbers by number, the rest by text.
bool CellMatches(const TRecordBuffer& buffer, qsizetype row, int column, const QVariant& value,
                 TLocateOptions options) {
    if (value.isNull())
        return buffer.IsNull(row, column);
    const Qt::CaseSensitivity sensitivity =
        options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = ValueText(value);
    if (!options.testFlag(loPartialKey) &&
        IsNumericStorage(StorageKindOf(buffer.Column(column).DataType)) &&
        !buffer.IsNull(row, column) && value.typeId() != QMetaType::Bool) {
        bool ok = false;
        const double number =
            QString(wanted).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
        if (ok)
            return buffer.AsFloat(row, column) == number;
    }
    const QString text = buffer.AsString(row, column);
    if (options.testFlag(loPartialKey))
        return wanted.isEmpty() || text.startsWith(wanted, sensitivity);
    return text.compare(wanted, sensitivity) == 0;
}

QString EscapeKeyPart(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('|'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

TQuery::TQuery(QObject* parent)
    : QObject(parent) {}

TQuery::~TQuery() {
    if (m_reader)
        EndRead(false);
    if (m_masterSource)
        m_masterSource->RemoveDetail(this);
    for (const auto& source : m_dataSources)
        if (source && source->m_dataSet == this)
            source->m_dataSet = nullptr;
}

TConnection* TQuery::Connection() const {
    return m_connection;
}

TDataSource* TQuery::MasterSource() const {
    return m_masterSource;
}

void TQuery::SetConnection(TConnection* connection) {
    if (m_connection == connection)
        return;
    Close();
    m_connection = connection;
}

void TQuery::SetSQL(const QString& sql) {
    Close();
    m_params.Parse(sql);
    m_sql = sql;
}

void TQuery::CheckActive() const {
    if (!m_active)
        throw EDataError(QStringLiteral("The query is not open."));
}

// Values in the order of the "?" markers: given values first, then the master's current row.
std::vector<QVariant> TQuery::ParamValues() const {
    const TQuery* master = m_masterSource ? m_masterSource->DataSet() : nullptr;
    std::vector<QVariant> byParam;
    byParam.reserve(size_t(m_params.Count()));
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam& param = m_params.Item(i);
        if (param.Bound()) {
            byParam.push_back(param.Value());
        } else if (master && !master->Active()) {
            // No master row yet: the detail shows no rows rather than failing.
            byParam.emplace_back();
        } else if (const TField* field = master ? master->FindField(param.Name()) : nullptr) {
            byParam.push_back(field->Value());
        } else {
            throw EDataError(
                QStringLiteral("No value given for parameter '%1'.").arg(param.Name()));
        }
    }
    std::vector<QVariant> values;
    values.reserve(m_params.Occurrences().size());
    for (const int index : m_params.Occurrences())
        values.push_back(byParam[size_t(index)]);
    return values;
}

std::unique_ptr<TDriverCursor> TQuery::ExecuteBatch() {
    if (!m_connection)
        throw EDataError(QStringLiteral("The query has no connection."));
    if (m_sql.trimmed().isEmpty())
        throw EDataError(QStringLiteral("The query text is empty."));
    const std::vector<QVariant> values = ParamValues();
    try {
        return m_connection->Session().Execute(m_params.DriverSQL(), values);
    } catch (const EDataError& e) {
        throw Scrubbed(e, *m_connection);
    }
}

// Runs the whole batch, dropping its rows; the rows affected, -1 when none was reported.
qint64 TQuery::RunBatch() {
    std::unique_ptr<TDriverCursor> cursor = ExecuteBatch();
    TConnection& connection = *m_connection;
    qint64 total = -1;
    try {
        do {
            if (cursor->HasColumns()) {
                TRecordBuffer rows(cursor->Columns());
                cursor->FetchAll(rows);
            } else if (const qint64 rows = cursor->RowsAffected(); rows >= 0) {
                total = (total < 0 ? 0 : total) + rows;
            }
        } while (cursor->NextResult());
    } catch (const EDataError& e) {
        throw Scrubbed(e, connection);
    }
    return total;
}

void TQuery::StartRead() {
    std::unique_ptr<TDriverCursor> cursor = ExecuteBatch();
    TConnection& connection = *m_connection;
    TRecordBuffer rows;
    bool more = false;
    try {
        while (!cursor->HasColumns())
            if (!cursor->NextResult())
                throw EDataError(QStringLiteral("The query returned no result set."));
        rows = TRecordBuffer(cursor->Columns());
        more = cursor->Fetch(rows, FirstBlockRows);
    } catch (const EDataError& e) {
        throw Scrubbed(e, connection);
    }
    if (!more) {
        SetCurrent(std::move(rows));
        m_buffer.Squeeze();
        FinishBatch(*cursor, true, m_pending);
        for (const auto& later : m_pending)
            if (later->Error)
                later->Error = Scrubbed(*later->Error, connection);
        return;
    }
    auto reader = std::make_unique<TResultReader>(std::move(cursor), std::move(rows), *this,
                                                  [this] { BlocksReady(); });
    SetCurrent(reader->TakeCopy());
    m_reader = std::move(reader);
    connection.SetReader(this);
}

bool TQuery::TakeBlocks(int waitMs) {
    const qsizetype before = m_buffer.RowCount();
    const bool ended = m_reader->Take(m_buffer, waitMs);
    if (m_buffer.RowCount() != before) {
        m_keyIndex.clear();
        m_keyIndexBuilt = false;
    }
    if (ended)
        EndRead(true);
    return ended;
}

void TQuery::BlocksReady() {
    if (!m_reader)
        return;
    const qsizetype before = m_buffer.RowCount();
    const bool ended = TakeBlocks(0);
    AnnounceRows(before);
    if (ended)
        emit ReadFinished();
}

void TQuery::EndRead(bool ended) {
    std::unique_ptr<TResultReader> reader = std::move(m_reader);
    if (m_connection && m_connection->Reader() == this)
        m_connection->SetReader(nullptr);
    if (!reader)
        return;
    // Blocks not taken yet are dropped with a cancel: the rows there are the ones seen so far.
    reader->Cancel();
    // Kept for browsing: the spare end of the buffer's last block goes back.
    m_buffer.Squeeze();
    if (!ended) {
        m_partial = true;
    } else if (const auto& error = reader->Error()) {
        m_readError = m_connection ? Scrubbed(*error, *m_connection).Message() : error->Message();
        m_partial = true;
    } else if (!reader->Complete()) {
        m_partial = true;
    } else {
        m_pending = reader->TakeLater();
        for (const auto& later : m_pending)
            if (later->Error && m_connection)
                later->Error = Scrubbed(*later->Error, *m_connection);
    }
}

void TQuery::AnnounceRows(qsizetype before) {
    if (m_buffer.RowCount() != before && !ControlsDisabled())
        emit RowsArrived();
}

void TQuery::ReadAll() {
    if (!m_reader)
        return;
    const quint64 version = m_resultVersion;
    const qsizetype before = m_buffer.RowCount();
    bool ended = false;
    // Reported before the first wait too, so the wait's clock starts with it.
    emit ReadWaiting(RowsRead());
    if (m_resultVersion != version)
        return;
    while (m_reader) {
        if (TakeBlocks(WaitSliceMs)) {
            ended = true;
            break;
        }
        emit ReadWaiting(RowsRead());
        if (m_resultVersion != version)
            return; // a handler replaced the result
    }
    AnnounceRows(before);
    if (ended)
        emit ReadFinished();
}

void TQuery::ReadUpTo(qsizetype rows) {
    const qsizetype before = m_buffer.RowCount();
    bool ended = false;
    while (m_reader && m_buffer.RowCount() < rows)
        ended = TakeBlocks(WaitSliceMs);
    AnnounceRows(before);
    if (ended)
        emit ReadFinished();
}

void TQuery::CancelRead() {
    if (!m_reader)
        return;
    EndRead(false);
    emit ReadFinished();
}

bool TQuery::TakeNextRowResult() {
    if (m_pending.empty())
        return false;
    std::unique_ptr<TLaterResult> next = std::move(m_pending.front());
    m_pending.pop_front();
    if (next->Error) {
        m_pending.clear();
        throw *next->Error;
    }
    SetCurrent(std::move(next->Rows));
    return true;
}

void TQuery::SetCurrent(TRecordBuffer rows) {
    m_fields.clear();
    m_buffer = std::move(rows);
    ++m_resultVersion;
    m_fields.reserve(size_t(m_buffer.ColumnCount()));
    for (int i = 0; i < m_buffer.ColumnCount(); ++i)
        m_fields.push_back(std::make_unique<TField>(*this, i));
    m_active = true;
    m_partial = false;
    m_readError.clear();
    m_row = m_buffer.RowCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_buffer.RowCount() == 0;
    m_keyIndex.clear();
    m_keyIndexBuilt = false;
}

void TQuery::ClearCurrent() {
    m_fields.clear();
    m_partial = false;
    m_readError.clear();
    m_buffer = TRecordBuffer();
    ++m_resultVersion;
    m_active = false;
    m_row = -1;
    m_bof = m_eof = true;
    m_keyIndex.clear();
    m_keyIndexBuilt = false;
}

void TQuery::Open() {
    if (m_active)
        return;
    m_pending.clear();
    StartRead();
    FinishOpen();
}

// Announces new rows: views, detail queries, then the open and scroll handlers.
void TQuery::FinishOpen() {
    std::exception_ptr failure;
    try {
        NotifyDataChanged();
    } catch (...) {
        failure = std::current_exception();
    }
    emit AfterOpen();
    emit AfterScroll();
    if (failure)
        std::rethrow_exception(failure);
}

qint64 TQuery::ExecSQL() {
    Close();
    return RunBatch();
}

bool TQuery::NextRecordset() {
    if (!m_active)
        return false;
    ReadAll();
    bool found = false;
    try {
        found = TakeNextRowResult();
    } catch (...) {
        Close();
        throw;
    }
    if (!found) {
        Close();
        return false;
    }
    std::exception_ptr failure;
    try {
        NotifyDataChanged();
    } catch (...) {
        failure = std::current_exception();
    }
    emit AfterScroll();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void TQuery::Close() {
    if (m_reader) {
        EndRead(false);
        emit ReadFinished();
    }
    m_pending.clear();
    if (!m_active)
        return;
    ClearCurrent();
    emit AfterClose();
    NotifyDataChanged();
}

// Runs the batch again for new master values, replacing the rows in one step.
void TQuery::Requery() {
    if (m_reader)
        EndRead(false);
    m_pending.clear();
    try {
        StartRead();
    } catch (...) {
        Close();
        throw;
    }
    FinishOpen();
}

void TQuery::SetKeyFields(const QStringList& names) {
    m_keyFields = names;
    m_keyIndex.clear();
    m_keyIndexBuilt = false;
}

TField& TQuery::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDataError(QStringLiteral("Field index %1 out of range.").arg(index));
    return *m_fields[size_t(index)];
}

TField* TQuery::FindField(const QString& name) const {
    const int index = m_buffer.IndexOf(name);
    return index < 0 ? nullptr : m_fields[size_t(index)].get();
}

TField& TQuery::FieldByName(const QString& name) const {
    if (TField* field = FindField(name))
        return *field;
    throw EDataError(QStringLiteral("Field '%1' not found.").arg(name));
}

// Makes Row current with the given end flags, then tells views, details and scroll handlers.
void TQuery::MoveTo(qsizetype row, bool bof, bool eof) {
    const bool changed = row != m_row;
    m_row = row;
    m_bof = bof;
    m_eof = eof;
    std::exception_ptr failure;
    if (changed) {
        try {
            NotifyRecordChanged();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    emit AfterScroll();
    if (failure)
        std::rethrow_exception(failure);
}

void TQuery::First() {
    CheckActive();
    if (m_buffer.RowCount() == 0) {
        m_bof = m_eof = true;
        return;
    }
    MoveTo(0, true, false);
}

void TQuery::Last() {
    CheckActive();
    ReadAll();
    if (!m_active)
        return;
    if (m_buffer.RowCount() == 0) {
        m_bof = m_eof = true;
        return;
    }
    MoveTo(m_buffer.RowCount() - 1, false, true);
}

void TQuery::Next() {
    CheckActive();
    ReadUpTo(m_row + 2);
    if (m_row + 1 < m_buffer.RowCount())
        MoveTo(m_row + 1, false, false);
    else
        m_eof = true;
}

void TQuery::Prior() {
    CheckActive();
    if (m_row > 0)
        MoveTo(m_row - 1, false, false);
    else
        m_bof = true;
}

int TQuery::MoveBy(int distance) {
    CheckActive();
    if (distance > 0)
        ReadUpTo(m_row + 1 + distance);
    const qsizetype count = m_buffer.RowCount();
    if (distance == 0 || count == 0) {
        if (count == 0)
            m_bof = m_eof = true;
        return 0;
    }
    const qsizetype wanted = m_row + distance;
    const qsizetype target = std::clamp<qsizetype>(wanted, 0, count - 1);
    const int moved = static_cast<int>(target - m_row);
    const bool eof = distance > 0 && wanted > target;
    const bool bof = distance < 0 && wanted < target;
    if (moved == 0) {
        m_eof = m_eof || eof;
        m_bof = m_bof || bof;
        return 0;
    }
    MoveTo(target, bof, eof);
    return moved;
}

int TQuery::RecNo() const {
    return m_active && m_row >= 0 ? static_cast<int>(m_row + 1) : 0;
}

void TQuery::SetRecNo(int recNo) {
    CheckActive();
    ReadUpTo(recNo);
    if (recNo < 1 || recNo > m_buffer.RowCount() || recNo == RecNo())
        return;
    MoveTo(recNo - 1, false, false);
}

int TQuery::RecordCount() {
    ReadAll();
    return m_active ? static_cast<int>(m_buffer.RowCount()) : 0;
}

bool TQuery::Eof() const {
    return !m_active || m_eof;
}

bool TQuery::Bof() const {
    return !m_active || m_bof;
}

bool TQuery::IsEmpty() const {
    return !m_active || m_buffer.RowCount() == 0;
}

std::vector<int> TQuery::KeyColumns() const {
    std::vector<int> columns;
    for (const QString& name : m_keyFields) {
        const int index = m_buffer.IndexOf(name);
        if (index < 0)
            throw EDataError(QStringLiteral("Field '%1' not found.").arg(name));
        columns.push_back(index);
    }
    return columns;
}

// The key values of Row as one text: parts joined by "|", "\" escaping, "\0" for NULL.
QString TQuery::KeyOf(qsizetype row, const std::vector<int>& columns) const {
    QString key = QStringLiteral("K");
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            key += QLatin1Char('|');
        if (m_buffer.IsNull(row, columns[i]))
            key += QStringLiteral("\\0");
        else
            key += EscapeKeyPart(m_buffer.AsString(row, columns[i]));
    }
    return key;
}

QString TQuery::Bookmark() const {
    if (!m_active || m_row < 0)
        return {};
    if (m_keyFields.isEmpty())
        return QStringLiteral("P") + QString::number(m_row + 1);
    return KeyOf(m_row, KeyColumns());
}

qsizetype TQuery::RowOfBookmark(const QString& bookmark) {
    if (!m_active || bookmark.isEmpty())
        return -1;
    ReadAll();
    if (bookmark.startsWith(QLatin1Char('P'))) {
        bool ok = false;
        const qsizetype recNo = bookmark.mid(1).toLongLong(&ok);
        return ok && recNo >= 1 && recNo <= m_buffer.RowCount() ? recNo - 1 : -1;
    }
    if (!bookmark.startsWith(QLatin1Char('K')) || m_keyFields.isEmpty())
        return -1;
    if (!m_keyIndexBuilt) {
        std::vector<int> columns;
        try {
            columns = KeyColumns();
        } catch (const EDataError&) {
            return -1;
        }
        m_keyIndex.clear();
        m_keyIndex.reserve(m_buffer.RowCount());
        // Backwards, so the first of equal keys wins.
        for (qsizetype row = m_buffer.RowCount() - 1; row >= 0; --row)
            m_keyIndex.insert(KeyOf(row, columns), row);
        m_keyIndexBuilt = true;
    }
    return m_keyIndex.value(bookmark, -1);
}

bool TQuery::BookmarkValid(const QString& bookmark) {
    return RowOfBookmark(bookmark) >= 0;
}

void TQuery::GotoBookmark(const QString& bookmark) {
    CheckActive();
    const qsizetype row = RowOfBookmark(bookmark);
    if (row < 0)
        throw EDataError(QStringLiteral("Record not found."));
    MoveTo(row, false, false);
}

bool TQuery::Locate(const QString& names, const QVariant& values, TLocateOptions options) {
    CheckActive();
    ReadAll();
    std::vector<int> columns;
    for (const QString& part : names.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        columns.push_back(FieldByName(name).Index());
    }
    if (columns.empty())
        throw EDataError(QStringLiteral("Locate: no field names given."));
    QVariantList wanted;
    if (values.typeId() == QMetaType::QVariantList || values.typeId() == QMetaType::QStringList)
        wanted = values.toList();
    else
        wanted << values;
    if (wanted.size() != qsizetype(columns.size()))
        throw EDataError(QStringLiteral("Locate: %1 field(s) but %2 value(s) given.")
                             .arg(columns.size())
                             .arg(wanted.size()));

    for (qsizetype row = 0; row < m_buffer.RowCount(); ++row) {
        bool all = true;
        for (size_t i = 0; i < columns.size() && all; ++i)
            all = CellMatches(m_buffer, row, columns[i], wanted[qsizetype(i)], options);
        if (all) {
            MoveTo(row, false, false);
            return true;
        }
    }
    return false;
}

void TQuery::SetFilter(const QString& expression) {
    TFilterExpression parsed(expression);
    m_filter = std::move(parsed);
    m_filterText = expression;
}

bool TQuery::FindMatch(qsizetype from) {
    CheckActive();
    ReadAll();
    const std::vector<int> columns = m_filter.Resolve(m_buffer);
    const Qt::CaseSensitivity sensitivity =
        m_filterOptions.testFlag(foCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype row = from; row < m_buffer.RowCount(); ++row)
        if (m_filter.Matches(m_buffer, row, columns, sensitivity)) {
            MoveTo(row, false, false);
            return true;
        }
    return false;
}

bool TQuery::FindFirst() {
    return FindMatch(0);
}

bool TQuery::FindNext() {
    return FindMatch(m_row + 1);
}

void TQuery::DisableControls() {
    ++m_disableCount;
}

void TQuery::EnableControls() {
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    const bool refreshDetails = m_recordChangedWhileDisabled;
    m_recordChangedWhileDisabled = false;
    emit DataChanged();
    if (!refreshDetails)
        return;
    try {
        RefreshDetails();
    } catch (const std::exception& e) {
        const auto* dataError = dynamic_cast<const EDataError*>(&e);
        emit DetailRefreshFailed(dataError ? dataError->Message() : QString::fromUtf8(e.what()));
    }
}

void TQuery::NotifyDataChanged() {
    if (ControlsDisabled()) {
        m_recordChangedWhileDisabled = true;
        return;
    }
    emit DataChanged();
    RefreshDetails();
}

void TQuery::NotifyRecordChanged() {
    if (ControlsDisabled()) {
        m_recordChangedWhileDisabled = true;
        return;
    }
    emit CurrentChanged();
    RefreshDetails();
}

// Every detail gets its refresh even when one fails; the first failure is passed on.
void TQuery::RefreshDetails() {
    std::exception_ptr failure;
    const std::vector<QPointer<TDataSource>> sources = m_dataSources;
    for (const auto& source : sources) {
        if (!source || source->DataSet() != this)
            continue;
        try {
            source->RecordChanged();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TQuery::MasterRecordChanged() {
    if (!m_active || m_requerying)
        return;
    m_requerying = true;
    try {
        Requery();
    } catch (...) {
        m_requerying = false;
        throw;
    }
    m_requerying = false;
}

void TQuery::SetMasterSource(TDataSource* source) {
    if (m_masterSource == source)
        return;
    // Bounded walk: a chain longer than that is a loop made through a data source's data set.
    int steps = 0;
    for (const TDataSource* link = source; link && link->DataSet();
         link = link->DataSet()->MasterSource())
        if (link->DataSet() == this || ++steps > 1000)
            throw EDataError(QStringLiteral("A query cannot be its own master."));
    if (m_masterSource)
        m_masterSource->RemoveDetail(this);
    m_masterSource = source;
    if (source)
        source->AddDetail(this);
}

void TQuery::AttachDataSource(TDataSource* source) {
    std::erase_if(m_dataSources, [](const QPointer<TDataSource>& s) { return s.isNull(); });
    if (std::find(m_dataSources.begin(), m_dataSources.end(), source) == m_dataSources.end())
        m_dataSources.emplace_back(source);
}

void TQuery::DetachDataSource(TDataSource* source) {
    std::erase_if(m_dataSources,
                  [source](const QPointer<TDataSource>& s) { return s.isNull() || s == source; });
}

} // namespace Digest
