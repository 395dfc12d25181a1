#pragma once

#include "tds/TdsError.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace Digest::Tds {

/// Checked reads over a received message: every read names its field and fails with ETdsError
/// rather than pass the end. Little-endian unless the name says otherwise.
class TWireReader {
public:
    explicit TWireReader(const QByteArray& data, qsizetype offset = 0, qsizetype end = -1)
        : m_data(data)
        , m_pos(offset)
        , m_end(end < 0 ? data.size() : end) {
        if (m_pos < 0 || m_end > data.size() || m_pos > m_end)
            throw ETdsError(QStringLiteral("range outside the message"));
    }

    qsizetype Position() const { return m_pos; }
    qsizetype Remaining() const { return m_end - m_pos; }
    bool AtEnd() const { return m_pos >= m_end; }

    /// Fails unless Count more bytes are there for Field.
    void Need(qsizetype count, const char* field) const {
        if (count < 0 || count > Remaining())
            throw ETdsError(QStringLiteral("%1: %2 bytes past the end of the message")
                                .arg(QLatin1StringView(field))
                                .arg(count - Remaining()));
    }
    quint8 U8(const char* field) {
        Need(1, field);
        return static_cast<quint8>(m_data[m_pos++]);
    }
    quint16 U16(const char* field) { return quint16(Little(2, field)); }
    quint32 U32(const char* field) { return quint32(Little(4, field)); }
    quint64 U64(const char* field) { return Little(8, field); }
    quint16 U16BigEndian(const char* field) {
        Need(2, field);
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_pos);
        m_pos += 2;
        return quint16((p[0] << 8) | p[1]);
    }
    QByteArray Bytes(qsizetype count, const char* field) {
        Need(count, field);
        QByteArray result = m_data.mid(m_pos, count);
        m_pos += count;
        return result;
    }
    /// Count UTF-16 code units.
    QString Utf16(qsizetype units, const char* field) {
        if (units < 0 || units > Remaining() / 2)
            throw ETdsError(QStringLiteral("%1: text past the end of the message")
                                .arg(QLatin1StringView(field)));
        QString text(units, Qt::Uninitialized);
        std::memcpy(text.data(), m_data.constData() + m_pos, size_t(units) * 2);
        m_pos += units * 2;
        return text;
    }
    void Skip(qsizetype count, const char* field) {
        Need(count, field);
        m_pos += count;
    }

private:
    quint64 Little(int count, const char* field) {
        Need(count, field);
        quint64 value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | static_cast<uchar>(m_data[m_pos + i]);
        m_pos += count;
        return value;
    }

    const QByteArray& m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

/// Appends little-endian values to a message being built.
class TWireWriter {
public:
    explicit TWireWriter(QByteArray& out)
        : m_out(out) {}

    void U8(quint8 value) { m_out.append(char(value)); }
    void U16(quint16 value) { Little(value, 2); }
    void U32(quint32 value) { Little(value, 4); }
    void U64(quint64 value) { Little(value, 8); }
    void U16BigEndian(quint16 value) {
        m_out.append(char(value >> 8));
        m_out.append(char(value & 0xFF));
    }
    void Bytes(const QByteArray& bytes) { m_out.append(bytes); }
    void Bytes(const char* data, qsizetype size) { m_out.append(data, size); }
    void Utf16(QStringView text) {
        m_out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    /// Text preceded by its length in characters, one byte (B_VARCHAR); longer text is cut.
    void BVarChar(QStringView text) {
        const QStringView cut = text.left(255);
        U8(quint8(cut.size()));
        Utf16(cut);
    }
    /// Text preceded by its length in characters, two bytes (US_VARCHAR).
    void UsVarChar(QStringView text) {
        const QStringView cut = text.left(65535);
        U16(quint16(cut.size()));
        Utf16(cut);
    }
    qsizetype Size() const { return m_out.size(); }
    /// Overwrites two bytes at Offset, for lengths known only after the content.
    void PatchU16(qsizetype offset, quint16 value) {
        m_out[offset] = char(value & 0xFF);
        m_out[offset + 1] = char(value >> 8);
    }

private:
    void Little(quint64 value, int count) {
        for (int i = 0; i < count; ++i) {
            m_out.append(char(value & 0xFF));
            value >>= 8;
        }
    }

    QByteArray& m_out;
};

} // namespace Digest::Tds
