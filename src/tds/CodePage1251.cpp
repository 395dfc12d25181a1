#include "tds/CodePage1251.h"

#include "data/CodePage1251.h"

#include <QHash>

namespace Digest::Tds {

namespace {

const QHash<char16_t, char>& Reverse() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> result;
        for (int i = 0; i < 128; ++i)
            result.insert(CodePage1251UpperHalf[i], char(0x80 + i));
        return result;
    }();
    return table;
}

} // namespace

QByteArray ToCodePage1251(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    const auto& reverse = Reverse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = char(c);
        } else {
            const auto found = reverse.constFind(c);
            out[i] = found == reverse.constEnd() ? '?' : found.value();
        }
    }
    return out;
}

QString FromCodePage1251(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes[i]);
        out[i] = QChar(b < 0x80 ? char16_t(b) : CodePage1251UpperHalf[b - 0x80]);
    }
    return out;
}

} // namespace Digest::Tds
