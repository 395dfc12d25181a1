#include "embedded/Collation.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <array>

namespace Digest::Embedded {

namespace {

int TrimmedLength(const unsigned char* data, int length) {
    while (length > 0 && data[length - 1] == ' ')
        --length;
    return length;
}

// The code point at Data[At] (not ASCII), At moved past it; -1 for a malformed sequence.
int DecodeUtf8(const unsigned char* data, int length, int& at) {
    const unsigned lead = data[at];
    int extra = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
    } else {
        return -1;
    }
    if (at + extra >= length)
        return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned next = data[at + k];
        if ((next & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return -1;
    at += extra + 1;
    return int(code);
}

// Folds of the first 2048 code points (ASCII and the two-byte forms: Latin, Greek, Cyrillic),
// looked up rather than computed, since they are nearly every character a sort meets.
const std::array<char16_t, 0x800>& ShortFolds() {
    static const std::array<char16_t, 0x800> folds = [] {
        std::array<char16_t, 0x800> table{};
        for (char32_t c = 0; c < 0x800; ++c)
            table[c] = char16_t(QChar::toCaseFolded(c));
        return table;
    }();
    return folds;
}

char32_t Fold(char32_t code) {
    return code < 0x800 ? ShortFolds()[code] : QChar::toCaseFolded(code);
}

// Compares as QString does: by UTF-16 units, so a character past the first plane sorts by its
// high surrogate.
int CompareUnits(char32_t x, char32_t y) {
    const char32_t ux = QChar::requiresSurrogates(x) ? QChar::highSurrogate(x) : x;
    const char32_t uy = QChar::requiresSurrogates(y) ? QChar::highSurrogate(y) : y;
    if (ux != uy)
        return ux < uy ? -1 : 1;
    const char32_t lx = QChar::requiresSurrogates(x) ? QChar::lowSurrogate(x) : 0;
    const char32_t ly = QChar::requiresSurrogates(y) ? QChar::lowSurrogate(y) : 0;
    return lx == ly ? 0 : (lx < ly ? -1 : 1);
}

// Text that is not well-formed UTF-8 compares as Qt decodes it.
int CompareDecoded(const unsigned char* x, int lengthA, const unsigned char* y, int lengthB) {
    const QString a = QString::fromUtf8(reinterpret_cast<const char*>(x), lengthA);
    const QString b = QString::fromUtf8(reinterpret_cast<const char*>(y), lengthB);
    const int result = a.compare(b, Qt::CaseInsensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The letter without its accents, case folded: the first weight of word sort.
const std::array<char16_t, 0x800>& ShortBases() {
    static const std::array<char16_t, 0x800> bases = [] {
        std::array<char16_t, 0x800> table{};
        for (char32_t c = 0; c < 0x800; ++c) {
            QChar base(c);
            while (base.decompositionTag() == QChar::Canonical)
                base = base.decomposition().at(0);
            table[c] = char16_t(base.toCaseFolded().unicode());
        }
        return table;
    }();
    return bases;
}

// Apostrophes and hyphens, which word sort passes over at its first two levels.
bool IsWordSortIgnored(char32_t c) {
    return c == u'\'' || c == u'-' || c == 0xAD || c == 0x2010 || c == 0x2011 || c == 0x2019;
}

int CountWordSortIgnored(const unsigned char* data, int length) {
    int count = 0;
    for (int at = 0; at < length;) {
        if (data[at] < 0x80) {
            count += IsWordSortIgnored(data[at]) ? 1 : 0;
            ++at;
            continue;
        }
        const int start = at;
        const int code = DecodeUtf8(data, length, at);
        if (code < 0)
            at = start + 1;
        else
            count += IsWordSortIgnored(char32_t(code)) ? 1 : 0;
    }
    return count;
}

// One level of word sort: Accents false compares base letters, true the letters themselves.
// Sets Plain when every character met was ASCII and none was skipped.
int CompareWordLevel(const unsigned char* x, int lengthA, const unsigned char* y, int lengthB,
                     bool accents, bool& plain) {
    int i = 0;
    int j = 0;
    plain = true;
    auto next = [&plain](const unsigned char* data, int length, int& at) -> int {
        while (at < length) {
            char32_t c = data[at];
            if (c < 0x80) {
                ++at;
            } else {
                plain = false;
                const int start = at;
                const int code = DecodeUtf8(data, length, at);
                if (code < 0) {
                    at = start + 1;
                    c = 0xFFFD;
                } else {
                    c = char32_t(code);
                }
            }
            if (IsWordSortIgnored(c)) {
                plain = false;
                continue;
            }
            return int(c);
        }
        return -1;
    };
    for (;;) {
        const int cx = next(x, lengthA, i);
        const int cy = next(y, lengthB, j);
        if (cx < 0 || cy < 0)
            return cx < 0 ? (cy < 0 ? 0 : -1) : 1;
        if (cx < 0x80 && cy < 0x80) {
            const int lx = cx >= 'A' && cx <= 'Z' ? cx + 32 : cx;
            const int ly = cy >= 'A' && cy <= 'Z' ? cy + 32 : cy;
            if (lx != ly)
                return lx < ly ? -1 : 1;
            continue;
        }
        const auto weight = [accents](char32_t c) {
            const char32_t folded = Fold(c);
            return accents || folded >= 0x800 ? folded : char32_t(ShortBases()[folded]);
        };
        if (const int order = CompareUnits(weight(char32_t(cx)), weight(char32_t(cy))); order != 0)
            return order;
    }
}

} // namespace

int CompareWordSort(const unsigned char* x, int lengthA, const unsigned char* y, int lengthB) {
    lengthA = TrimmedLength(x, lengthA);
    lengthB = TrimmedLength(y, lengthB);
    bool plain = true;
    if (const int order = CompareWordLevel(x, lengthA, y, lengthB, false, plain); order != 0)
        return order;
    if (plain)
        return 0;
    if (const int order = CompareWordLevel(x, lengthA, y, lengthB, true, plain); order != 0)
        return order;
    // Then the text with fewer apostrophes and hyphens: coop before co-op.
    const int ignoredA = CountWordSortIgnored(x, lengthA);
    const int ignoredB = CountWordSortIgnored(y, lengthB);
    if (ignoredA != ignoredB)
        return ignoredA < ignoredB ? -1 : 1;
    return CompareCaseInsensitive(x, lengthA, y, lengthB);
}

int CompareCaseInsensitive(const unsigned char* x, int lengthA, const unsigned char* y,
                           int lengthB) {
    lengthA = TrimmedLength(x, lengthA);
    lengthB = TrimmedLength(y, lengthB);
    int i = 0;
    int j = 0;
    while (i < lengthA && j < lengthB) {
        char32_t cx = x[i];
        char32_t cy = y[j];
        if (cx < 0x80 && cy < 0x80) {
            if (cx >= 'A' && cx <= 'Z')
                cx += 32;
            if (cy >= 'A' && cy <= 'Z')
                cy += 32;
            if (cx != cy)
                return cx < cy ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        // Every character before here is the same in both, so both are at a character start.
        const int startA = i;
        const int startB = j;
        if (cx < 0x80) {
            ++i;
        } else if (const int code = DecodeUtf8(x, lengthA, i); code >= 0) {
            cx = char32_t(code);
        } else {
            return CompareDecoded(x + startA, lengthA - startA, y + startB, lengthB - startB);
        }
        if (cy < 0x80) {
            ++j;
        } else if (const int code = DecodeUtf8(y, lengthB, j); code >= 0) {
            cy = char32_t(code);
        } else {
            return CompareDecoded(x + startA, lengthA - startA, y + startB, lengthB - startB);
        }
        if (const int order = CompareUnits(Fold(cx), Fold(cy)); order != 0)
            return order;
    }
    if (i < lengthA)
        return 1;
    return j < lengthB ? -1 : 0;
}

} // namespace Digest::Embedded
