/*
 * Converts text to and from a single-byte code page and reads and writes strings on a QIODevice as
 * a 32-bit little-endian byte count followed by that many code-page bytes. Integers travel as such
 * strings and are parsed after reading. Every failed read, write or parse throws EDigestError.
 * TStreamRewind records a random-access device's position and seeks back to it when it goes,
 * unless it was committed.
 */
#include "core/AnsiStream.h"

#include "core/DigestError.h"

#include <QHash>
#include <QIODevice>
#include <QtEndian>
#include <array>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Characters of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is unassigned and kept as U+0098, so it survives a read and a write.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// Bytes below 0x80 stay as they are, 0x80..0xBF come from the table, and the rest are counted from
// U+0410; for example, 0xC5 gives 0x0410 + 5 = U+0415.
char16_t ByteToChar(uchar byte) {
    if (byte < 0x80)
        return byte;
    if (byte < 0xC0)
        return kUpperHalf[byte - 0x80];
    return static_cast<char16_t>(0x0410 + (byte - 0xC0));
}

// The reverse map is built once, on first use, from the characters of the bytes 0x80..0xFF. The
// standard makes the initialisation of a function-local static happen exactly once, even across
// threads.
const QHash<char16_t, uchar>& CharToByte() {
    static const QHash<char16_t, uchar> table = [] {
        QHash<char16_t, uchar> result;
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            result.insert(ByteToChar(static_cast<uchar>(byte)), static_cast<uchar>(byte));
        return result;
    }();
    return table;
}

[[noreturn]] void ReadFailed() {
    throw EDigestError(u"Stream read error"_s);
}

} // namespace

// ASCII characters are copied unchanged. Any other character that has no byte in the map becomes
// '?'. The result can be shorter than the text, because a surrogate pair is consumed as one
// character.
QByteArray ToWindows1251(QStringView text) {
    const auto& table = CharToByte();
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            result.append(static_cast<char>(c));
            continue;
        }
        // A surrogate pair is one character outside the code page: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const auto it = table.constFind(c);
        result.append(it == table.cend() ? '?' : static_cast<char>(*it));
    }
    return result;
}

QString FromWindows1251(QByteArrayView bytes) {
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(ByteToChar(static_cast<uchar>(bytes[i])));
    return result;
}

// The length prefix counts the encoded bytes, not the UTF-16 units of the text. A short write of
// the prefix or of the body throws.
void WriteStreamString(QIODevice& stream, QStringView text) {
    const QByteArray bytes = ToWindows1251(text);
    const qint32 length = qToLittleEndian(static_cast<qint32>(bytes.size()));
    if (stream.write(reinterpret_cast<const char*>(&length), sizeof length) != sizeof length ||
        stream.write(bytes) != bytes.size())
        throw EDigestError(u"Stream write error"_s);
}

// Reads the 4-byte little-endian length, then the body in chunks of at most 65536 bytes. A length
// of 150000 is read as 65536, 65536 and 18928 bytes. On a sequential device, a damaged length
// fails at the first short chunk, before a large buffer is allocated.
QString ReadStreamString(QIODevice& stream) {
    qint32 length = 0;
    if (stream.read(reinterpret_cast<char*>(&length), sizeof length) != sizeof length)
        ReadFailed();
    length = qFromLittleEndian(length);
    if (length < 0)
        ReadFailed();
    // A damaged length must not make us allocate gigabytes before the read fails.
    if (!stream.isSequential() && length > stream.bytesAvailable())
        ReadFailed();
    QByteArray bytes;
    constexpr qint32 chunk = 1 << 16;
    while (bytes.size() < length) {
        const qint64 want = qMin<qint64>(chunk, length - bytes.size());
        const QByteArray part = stream.read(want);
        if (part.size() != want)
            ReadFailed();
        bytes.append(part);
    }
    return FromWindows1251(bytes);
}

// Empty or non-numeric text throws, and so does a value outside the qint32 range.
qint32 ReadStreamInt(QIODevice& stream) {
    const QString text = ReadStreamString(stream);
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (!ok)
        throw EDigestError(u"'%1' is not a valid integer value"_s.arg(text));
    return value;
}

quint32 ReadStreamUInt(QIODevice& stream) {
    const QString text = ReadStreamString(stream);
    bool ok = false;
    const quint32 value = text.toUInt(&ok);
    if (!ok)
        throw EDigestError(u"'%1' is not a valid integer value"_s.arg(text));
    return value;
}

// Only a random-access device has its position recorded; a sequential device is never sought back.
TStreamRewind::TStreamRewind(QIODevice& stream)
    : m_stream(stream) {
    if (!stream.isSequential())
        m_position = stream.pos();
}

// The seek happens only if the rewind was not committed and a position was recorded.
TStreamRewind::~TStreamRewind() {
    if (!m_committed && m_position >= 0)
        m_stream.seek(m_position);
}

} // namespace Digest
