#pragma once

#include "data/BufferArena.h"
#include "data/ColumnInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <vector>

namespace Digest {

/// The client-side rows of one result: typed columns, each kept in segments of fixed-size values
/// with its texts or bytes in chunks beside them, so a row costs about its raw data (no QVariant
/// per cell) and filling never moves what is already stored. Texts that fit in Latin-1 take one
/// byte per character, the others are kept as UTF-8 and decoded only when a cell is read.
///
/// Drivers fill it row by row: AppendRow() adds a row whose cells are all NULL, then at most one
/// Set…() call per cell of that row, in any column order. Readers address cells by row and column.
class TRecordBuffer {
public:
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

    /// Releases spare capacity once filling is done, so the buffer holds about its data.
    void Squeeze();
    /// Bytes held, for memory measurements.
    size_t MemoryUsage() const;

    /// Drops every row; the columns stay.
    void Clear();

private:
    struct TColumnStore;
    /// Room for Bytes more bytes of the current cell's text in Column's chunks; CommitText()
    /// then records how many were written and whether they are UTF-8 rather than Latin-1.
    char* ReserveText(TColumnStore& store, size_t bytes);
    void CommitText(TColumnStore& store, char* end, bool utf8);
    void SetUtf16Text(int column, const char16_t* data, qsizetype length);

    std::vector<TColumnInfo> m_columns;
    std::vector<TColumnStore> m_stores;
    TBufferArena m_arena;
    qsizetype m_rowCount = 0;
};

} // namespace Digest
