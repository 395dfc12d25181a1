#pragma once

#include "data/BufferArena.h"
#include "data/ColumnInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

namespace Digest {

/// The client-side rows of one result: typed columns, each kept in segments of fixed-size values
/// with its texts or bytes in chunks beside them, so a row costs about its raw data (no QVariant
/// per cell) and filling never moves what is already stored. Texts that fit in Latin-1 take one
/// byte per character, and so do those that fit in the Cyrillic code page (Windows-1251); the
/// others are kept as UTF-8 and decoded only when a cell is read.
///
/// Drivers fill it row by row: AppendRow() adds a row whose cells are all NULL, then at most one
/// Set…() call per cell of that row, in any column order. Readers address cells by row and column.
///
/// Another thread may read a copy while the buffer is filled: ReaderCopy() shares the stored
/// values, which never move, and the filling thread hands it the rows it finished with NewRows(),
/// which the copy's thread takes with TakeRows().
class TRecordBuffer {
public:
    /// A piece of a column's texts: the offset of its first byte among them, and the bytes.
    struct TTextChunk {
        quint32 Base; ///< offset of the chunk's first byte among the column's texts
        char* Data;   ///< the chunk's bytes, owned by the buffer
    };
    /// Rows From..To-1, as a reader's copy holding From rows lacks them.
    struct TNewRows {
        qsizetype From = 0; ///< the first row carried
        qsizetype To = 0;   ///< one past the last row carried
        /// One column's share of the rows.
        struct TColumn {
            std::vector<quint64> Nulls;     ///< the NULL-bit words from row From on
            std::vector<quint64> Utf8;      ///< the UTF-8 flag words from row From on
            std::vector<quint64> Cyrillic;  ///< the one-byte Cyrillic flag words from row From on
            std::vector<char*> Segments;    ///< all value segments: a few hundred at most
            std::vector<TTextChunk> Chunks; ///< the text chunks
        };
        std::vector<TColumn> Columns; ///< one per column of the result
    };

    /// An empty buffer with the columns of a result.
    explicit TRecordBuffer(std::vector<TColumnInfo> columns = {});
    TRecordBuffer(const TRecordBuffer&) = delete;
    TRecordBuffer& operator=(const TRecordBuffer&) = delete;
    /// Takes the other's rows; the other is left empty.
    ///@{
    TRecordBuffer(TRecordBuffer&&) noexcept;
    TRecordBuffer& operator=(TRecordBuffer&&) noexcept;
    ///@}
    ~TRecordBuffer();

    /// Number of columns.
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    /// The description of a column (within 0..ColumnCount-1).
    const TColumnInfo& Column(int column) const { return m_columns[column]; }
    /// The column descriptions, in order.
    const std::vector<TColumnInfo>& Columns() const { return m_columns; }
    /// Index of the column named Name (case-insensitive), -1 if none.
    int IndexOf(QStringView name) const;
    /// Number of rows.
    qsizetype RowCount() const { return m_rowCount; }

    // Filling (drivers).
    /// Makes room for Rows rows before filling.
    void Reserve(qsizetype rows);
    /// Adds a row whose cells are all NULL; the Set calls then fill it.
    void AppendRow();
    /// Sets a cell of the last row.
    ///@{
    void SetBool(int column, bool value);
    void SetInt(int column, qint64 value);
    void SetDouble(int column, double value);
    void SetDateTime(int column, const QDateTime& value);
    ///@}
    /// Date and time by parts, cheaper than building a QDateTime.
    void SetDateTimeParts(int column, int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int msec = 0);
    /// Sets a text or binary cell of the last row from UTF-16, UTF-8, Latin-1 or raw bytes.
    ///@{
    void SetText(int column, QStringView value);
    void SetText(int column, const char16_t* data, qsizetype length);
    void SetTextUtf8(int column, const char* data, qsizetype length);
    void SetTextLatin1(int column, const char* data, qsizetype length);
    void SetBytes(int column, const char* data, qsizetype length);
    ///@}
    /// Sets a cell from a variant of any kind, converting to the column's storage (NULL for an
    /// invalid or null variant).
    void SetVariant(int column, const QVariant& value);

    // Reading.
    /// Whether a cell is NULL.
    bool IsNull(qsizetype row, int column) const;
    /// The value typed by the column's kind: bool, qint64 (int for 32-bit kinds), double, QDateTime
    /// (QDate or QTime for date-only and time-only columns), QString, QByteArray; a null QVariant
    /// for NULL. Decimal kinds are held as exact text and returned as double.
    QVariant Value(qsizetype row, int column) const;
    /// The value as text: integers in decimal; floats and decimals with "."; date-times as
    /// "dd.mm.yyyy hh:nn:ss", or "dd.mm.yyyy" when the time of day is zero; times "hh:nn:ss";
    /// Booleans "True"/"False"; bytes as hex; NULL as the empty text.
    QString AsString(qsizetype row, int column) const;
    /// The value as a number; 0 for NULL.
    ///@{
    qint64 AsInteger(qsizetype row, int column) const;
    double AsFloat(qsizetype row, int column) const;
    ///@}

    /// A copy holding no rows yet that shares this buffer's memory, for another thread.
    TRecordBuffer ReaderCopy();
    /// The rows after the first From, for a copy holding From rows (on the filling thread).
    TNewRows NewRows(qsizetype from) const;
    /// Appends rows made by NewRows(RowCount()) of the buffer this is a copy of.
    void TakeRows(TNewRows rows);

    /// Releases spare capacity once filling is done, so the buffer holds about its data. On a
    /// reader's copy, only once the filling ended.
    void Squeeze();
    /// Bytes held, for memory measurements.
    size_t MemoryUsage() const;

    /// Drops every row; the columns stay.
    void Clear();

private:
    struct TColumnStore;
    enum class TTextForm { Latin1, Cyrillic, Utf8 };
    /// Room for Bytes more bytes of the current cell's text in Column's chunks; CommitText()
    /// then records how many were written and in which form.
    char* ReserveText(TColumnStore& store, size_t bytes);
    void CommitText(TColumnStore& store, char* end, TTextForm form);
    void SetUtf16Text(int column, const char16_t* data, qsizetype length);
    TBufferArena& Arena();

    std::vector<TColumnInfo> m_columns;
    std::vector<TColumnStore> m_stores;
    std::shared_ptr<TBufferArena> m_arena; // shared with reader's copies
    qsizetype m_rowCount = 0;
};

} // namespace Digest
