#pragma once

#include "data/ColumnInfo.h"
#include "data/FilterExpression.h"
#include "data/Params.h"
#include "data/RecordBuffer.h"

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <memory>
#include <vector>

namespace Digest {

class TConnection;
class TDataSource;
class TDriverCursor;
class TField;
class TResultReader;
struct TLaterResult;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
enum TFilterOption { foCaseInsensitive = 1 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)

/// A dataset over the rows of a SQL batch. Open runs the batch on the connection and keeps its
/// results on the client, so counts, bookmarks and repeated walks cost no round trip.
///
/// Open returns once the first block of rows is there; the rest of a large result is read on a
/// worker thread, and its finished blocks join the result while the event loop runs (Reading(),
/// RowsArrived), so the rows there are always whole. Whatever needs the whole result waits for the
/// rest first: the record count, the last row, bookmarks, Locate, the filter, the next result, and
/// any new statement on the connection. Replacing or closing the result cancels the read instead.
/// A read that was cancelled or failed leaves the rows read so far, and Partial() says so.
class TQuery : public QObject {
    Q_OBJECT

public:
    /// A closed query without connection or text.
    explicit TQuery(QObject* parent = nullptr);
    ~TQuery() override;

    /// The connection statements run on (not owned).
    void SetConnection(TConnection* connection);
    /// The connection SetConnection gave, nullptr when none or when it was destroyed.
    TConnection* Connection() const;

    /// Sets the batch text and reads its parameters; closes the query.
    void SetSQL(const QString& sql);
    /// The batch text SetSQL gave.
    QString SQL() const { return m_sql; }
    /// The parameters of the batch text (":Name"), in the order of their first occurrence.
    ///@{
    TParams& Params() { return m_params; }
    const TParams& Params() const { return m_params; }
    ///@}
    /// \throws EDataError "Parameter 'X' not found."
    TParam& ParamByName(const QString& name) { return m_params.ParamByName(name); }

    /// Runs the batch and makes its first result with columns current (results that only count
    /// rows are passed over); nothing happens when the query is open already. \throws EDataError
    /// when no result has columns, a parameter has no value, or the server reports an error
    void Open();
    /// Runs the whole batch; the rows affected, -1 when no statement reported a count.
    /// \throws EDataError
    qint64 ExecSQL();
    /// Moves to the batch's next result with columns; false (and the query closed) when none.
    /// \throws EDataError for an error of a later statement of the batch
    bool NextRecordset();
    /// Closes the query: rows and fields go, a read still running stops; parameters stay.
    void Close();
    /// Whether the query is open.
    bool Active() const { return m_active; }

    /// Rows of the current result are still coming.
    bool Reading() const { return m_reader != nullptr; }
    /// The read of the current result stopped before its end (cancelled, or an error of the
    /// server): the rows there are only the first ones.
    bool Partial() const { return m_partial; }
    /// Why the read stopped early: empty when cancelled, else the server's message.
    QString ReadError() const { return m_readError; }
    /// Rows of the current result read so far.
    int RowsRead() const { return m_active ? static_cast<int>(m_buffer.RowCount()) : 0; }
    /// Waits for the rest of the current result. ReadWaiting is emitted as blocks arrive, so a
    /// long wait can be shown and cancelled.
    void ReadAll();
    /// Stops the read: the rows read so far stay, Partial() is true. The rest of the batch still
    /// runs, as the server finishes a batch whether or not the client reads on.
    void CancelRead();

    /// Columns naming a row by identity, for bookmarks.
    void SetKeyFields(const QStringList& names);
    /// The columns SetKeyFields named.
    QStringList KeyFields() const { return m_keyFields; }

    // Fields of the current result.
    /// Number of columns of the current result, 0 when closed.
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    /// \throws EDataError for an index outside 0..FieldCount()-1
    TField& Field(int index) const;
    /// Case-insensitive; nullptr if none.
    TField* FindField(const QString& name) const;
    /// \throws EDataError "Field 'X' not found."
    TField& FieldByName(const QString& name) const;
    /// The current result's column descriptions.
    const std::vector<TColumnInfo>& FieldDefs() const { return m_buffer.Columns(); }

    // Navigation. Moves need an open query (\throws EDataError otherwise).
    /// Moves to the first row.
    void First();
    /// Moves to the last row (the rest of the result is read first).
    void Last();
    /// Moves one row on; past the last row Eof() becomes true.
    void Next();
    /// Moves one row back; before the first row Bof() becomes true.
    void Prior();
    /// Moves by Distance rows at most; the distance actually moved.
    int MoveBy(int distance);
    /// 1-based, 0 when there is no current row.
    int RecNo() const;
    /// Moves to row RecNo (1-based); out of range changes nothing.
    void SetRecNo(int recNo);
    /// All rows of the result: the rest is read first.
    int RecordCount();
    /// Whether a move went past the last row, or there is none.
    bool Eof() const;
    /// Whether a move went before the first row, or there is none.
    bool Bof() const;
    /// Whether the query is closed or its current result has no row.
    bool IsEmpty() const;
    /// The current row's index in Buffer(), -1 when none.
    qsizetype CurrentRow() const { return m_row; }

    // Bookmarks: the key values when key fields are set, else the position; empty without a row.
    /// The current row's bookmark.
    QString Bookmark() const;
    /// False for an empty text or a row no longer in the result.
    bool BookmarkValid(const QString& bookmark);
    /// \throws EDataError "Record not found." for an invalid bookmark
    void GotoBookmark(const QString& bookmark);

    /// Moves to the first row whose fields Names (";"-separated) hold Values (one value, or a
    /// QVariantList with one per name); false and no move when there is none.
    /// \throws EDataError for an unknown field or a count of values that does not fit
    bool Locate(const QString& names, const QVariant& values, TLocateOptions options = {});

    // Local filter expression: finds rows without hiding the others.
    /// \throws EDataError for a malformed expression (the filter is then unchanged)
    void SetFilter(const QString& expression);
    /// The filter expression SetFilter gave.
    QString Filter() const { return m_filterText; }
    /// How the filter compares texts (foCaseInsensitive).
    ///@{
    void SetFilterOptions(TFilterOptions options) { m_filterOptions = options; }
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    ///@}
    /// Moves to the first / next row matching the filter; false and no move when none.
    /// \throws EDataError for a field of the expression that the query does not have
    bool FindFirst();
    /// Moves to the next row matching the filter; false and no move when none.
    bool FindNext();

    /// Counted: views and detail queries are not refreshed until the last EnableControls.
    void DisableControls();
    /// Never throws, since callers run it on their way out of a failure: a detail whose deferred
    /// refresh fails is closed and the error reported by DetailRefreshFailed.
    void EnableControls();
    /// Whether a DisableControls is outstanding.
    bool ControlsDisabled() const { return m_disableCount > 0; }

    /// The master whose current row feeds parameters named like its fields (not owned).
    /// \throws EDataError when the link would make the query its own master
    void SetMasterSource(TDataSource* source);
    /// The master SetMasterSource gave, nullptr when none.
    TDataSource* MasterSource() const;

    /// The rows of the current result, for views that read cells without moving the cursor.
    const TRecordBuffer& Buffer() const { return m_buffer; }
    /// Changes whenever the current result is replaced, so readers may keep column positions
    /// while it stays the same.
    quint64 ResultVersion() const { return m_resultVersion; }

signals:
    /// After every change of the current row, also while controls are disabled.
    void AfterScroll();
    /// After Open made a result current.
    void AfterOpen();
    /// After the query closed.
    void AfterClose();
    /// The rows were replaced (open, close, reopen); not while controls are disabled.
    void DataChanged();
    /// The current row moved; not while controls are disabled.
    void CurrentChanged();
    /// A detail query could not follow this query's row at the last EnableControls.
    void DetailRefreshFailed(const QString& message);
    /// Rows were appended to the current result; not while controls are disabled.
    void RowsArrived();
    /// The read of the current result ended: all rows are there, or Partial() says why not.
    void ReadFinished();
    /// ReadAll is waiting for the rest of the result; Rows have arrived so far. A handler may
    /// serve window events and call CancelRead.
    void ReadWaiting(int rows);

private:
    friend class TDataSource;

    void CheckActive() const;
    std::vector<QVariant> ParamValues() const;
    qint64 RunBatch();
    bool TakeNextRowResult();
    void FinishOpen();
    void Requery();
    std::unique_ptr<TDriverCursor> ExecuteBatch();
    /// Opens the first result with columns and reads its first block; the rest in the background.
    void StartRead();
    /// Takes the blocks the worker finished; true when the read then ended.
    bool TakeBlocks(int waitMs);
    /// The blocks the worker announced, with RowsArrived and ReadFinished.
    void BlocksReady();
    /// Lets go of the reader and of the connection: after Ended (every block taken), keeps the
    /// later results of a complete read for NextRecordset; else cancels the read.
    void EndRead(bool ended);
    /// RowsArrived, when rows came since Before and views listen.
    void AnnounceRows(qsizetype before);
    /// Waits until the current result has Rows rows or is done.
    void ReadUpTo(qsizetype rows);
    void SetCurrent(TRecordBuffer rows);
    void ClearCurrent();
    void MoveTo(qsizetype row, bool bof, bool eof);
    void NotifyRecordChanged();
    void NotifyDataChanged();
    void RefreshDetails();
    void MasterRecordChanged();
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);
    std::vector<int> KeyColumns() const;
    QString KeyOf(qsizetype row, const std::vector<int>& columns) const;
    qsizetype RowOfBookmark(const QString& bookmark);
    bool FindMatch(qsizetype from);

    QPointer<TConnection> m_connection;
    QString m_sql;
    TParams m_params;
    QStringList m_keyFields;

    bool m_active = false;
    TRecordBuffer m_buffer;
    quint64 m_resultVersion = 0;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::deque<std::unique_ptr<TLaterResult>> m_pending;
    std::unique_ptr<TResultReader> m_reader; // while the current result is being read
    bool m_partial = false;
    QString m_readError;
    bool m_rowsArrivedWhileDisabled = false;
    qsizetype m_row = -1;
    bool m_bof = true;
    bool m_eof = true;

    // Lazily built map from key bookmarks to rows; empty when stale.
    mutable QHash<QString, qsizetype> m_keyIndex;
    mutable bool m_keyIndexBuilt = false;

    QString m_filterText;
    TFilterExpression m_filter;
    TFilterOptions m_filterOptions;

    int m_disableCount = 0;
    bool m_recordChangedWhileDisabled = false;

    QPointer<TDataSource> m_masterSource;
    bool m_requerying = false;
    std::vector<QPointer<TDataSource>> m_dataSources;
};

} // namespace Digest

Q_DECLARE_OPERATORS_FOR_FLAGS(Digest::TLocateOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Digest::TFilterOptions)
