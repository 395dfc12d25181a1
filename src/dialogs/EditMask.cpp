/*
 * Parses a mask string into one position per edit-text character and applies it to texts. It
 * formats a value into the fixed-length edit text, reads the value back, checks that required
 * positions are filled, and performs the keystroke-level edits of a mask editor. Each editing step
 * first calls Normalize, so an edit text of the wrong length is laid over the mask before any
 * position is written. FormatText and PasteText share LayOver. TypeChar, Backspace and DeleteChar
 * move between fillable positions through NextSlot and PriorSlot. For an empty mask, FormatText
 * and TextOf return their text unchanged.
 */
#include "dialogs/EditMask.h"

#include <QList>
#include <algorithm>

namespace Digest {

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

TEditMask::TEditMask(const QString& mask)
    : m_source(mask) {
    Parse(mask);
}

// Splits "mask;save;blank" at the unescaped semicolons and reads the mask part into positions.
void TEditMask::Parse(const QString& mask) {
    QList<qsizetype> separators;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        // An escaped character is skipped, so "\;" does not split the mask. For example,
        // "99\;99;0" has its only separator at index 6.
        if (mask[i] == u'\\')
            ++i;
        else if (mask[i] == u';')
            separators << i;
    }
    const QString body = separators.isEmpty() ? mask : mask.left(separators[0]);
    if (separators.size() >= 1) {
        const qsizetype end = separators.size() >= 2 ? separators[1] : mask.size();
        const QString save = mask.mid(separators[0] + 1, end - separators[0] - 1);
        // Only a save part of exactly "0" drops literals. An empty save part, as in "99;;_", keeps
        // them.
        m_saveLiterals = save != u"0";
    }
    // The blank is the first character after the second separator. When the blank part is empty,
    // "_" stays the blank.
    if (separators.size() >= 2 && separators[1] + 1 < mask.size())
        m_blank = mask[separators[1] + 1];

    // The case mode carries over to every later position until ">", "<" or "<>" changes it. The
    // flag and the case characters add no position.
    TCaseMode caseMode = cmNone;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        TPosition position;
        position.Case = caseMode;
        switch (c.unicode()) {
        case u'!':
            m_leadingBlanks = true;
            continue;
        case u'>':
            caseMode = cmUpper;
            continue;
        case u'<':
            if (i + 1 < body.size() && body[i + 1] == u'>') {
                caseMode = cmNone;
                ++i;
            } else {
                caseMode = cmLower;
            }
            continue;
        case u'\\':
            // A trailing escape has nothing to escape and is dropped.
            if (++i >= body.size())
                continue;
            // The escaped character becomes a literal position even when it is a mask character;
            // for example, "\0" is a literal zero.
            position.Literal = body[i];
            break;
        case u'0':
        case u'9':
            position.Kind = skDigit;
            position.Required = c == u'0';
            break;
        case u'#':
            position.Kind = skDigitSign;
            break;
        case u'L':
        case u'l':
            position.Kind = skLetter;
            position.Required = c == u'L';
            break;
        case u'A':
        case u'a':
            position.Kind = skLetterDigit;
            position.Required = c == u'A';
            break;
        case u'C':
        case u'c':
            position.Kind = skAny;
            position.Required = c == u'C';
            break;
        case u'_':
            position.Literal = u' ';
            break;
        default:
            position.Literal = c;
            break;
        }
        m_positions.push_back(position);
    }
}

bool TEditMask::IsLiteral(int pos) const {
    return pos >= 0 && pos < Length() && m_positions[static_cast<size_t>(pos)].Kind == skLiteral;
}

QChar TEditMask::LiteralAt(int pos) const {
    return IsLiteral(pos) ? m_positions[static_cast<size_t>(pos)].Literal : QChar();
}

bool TEditMask::Accepts(int pos, QChar c) const {
    // Space and the blank character mean "unfilled", so no position takes them as content.
    if (pos < 0 || pos >= Length() || IsBlank(c))
        return false;
    switch (m_positions[static_cast<size_t>(pos)].Kind) {
    case skLiteral:
        return false;
    case skDigit:
        return IsAsciiDigit(c);
    case skDigitSign:
        return IsAsciiDigit(c) || c == u'+' || c == u'-';
    case skLetter:
        return c.isLetter();
    case skLetterDigit:
        return c.isLetter() || IsAsciiDigit(c);
    case skAny:
        return c.isPrint();
    }
    return false;
}

QChar TEditMask::Convert(int pos, QChar c) const {
    if (pos < 0 || pos >= Length())
        return c;
    switch (m_positions[static_cast<size_t>(pos)].Case) {
    case cmUpper:
        return c.toUpper();
    case cmLower:
        return c.toLower();
    case cmNone:
        break;
    }
    return c;
}

QString TEditMask::EmptyEditText() const {
    QString text;
    text.reserve(Length());
    for (const TPosition& position : m_positions)
        text.append(position.Kind == skLiteral ? position.Literal : m_blank);
    return text;
}

int TEditMask::LayOver(QString& editText, int pos, const QString& text) const {
    qsizetype k = 0;
    while (k < text.size() && pos < Length()) {
        const QChar c = text[k];
        if (IsLiteral(pos)) {
            // A literal position always advances. The text's character is used up only if it
            // matches the literal, so "0102" over "99.99" fills "01.02" across the dot.
            if (c == LiteralAt(pos))
                ++k;
            ++pos;
        } else if (IsBlank(c)) {
            editText[pos] = m_blank;
            ++pos;
            ++k;
        } else if (Accepts(pos, c)) {
            editText[pos] = Convert(pos, c);
            ++pos;
            ++k;
        } else {
            // A separator given early ("1.2.2024") jumps to its place; anything else is noise.
            for (int q = pos + 1; q < Length(); ++q) {
                if (IsLiteral(q) && LiteralAt(q) == c) {
                    pos = q + 1;
                    break;
                }
            }
            ++k;
        }
    }
    // PasteText uses this position as the new cursor.
    return pos;
}

QString TEditMask::FormatText(const QString& text) const {
    if (IsEmpty())
        return text;
    QString editText = EmptyEditText();
    LayOver(editText, 0, text);
    return editText;
}

QString TEditMask::TextOf(const QString& editText) const {
    if (IsEmpty())
        return editText;
    QString text;
    text.reserve(Length());
    for (int pos = 0; pos < Length(); ++pos) {
        if (IsLiteral(pos)) {
            if (m_saveLiterals)
                text.append(LiteralAt(pos));
            continue;
        }
        // Positions past the end of a short edit text read as blank.
        const QChar c = pos < editText.size() ? editText[pos] : m_blank;
        // Unfilled positions become spaces, so "1_.2_.2024" with literals saved reads "1 .2
        // .2024".
        text.append(IsBlank(c) ? QChar(u' ') : c);
    }
    return text;
}

bool TEditMask::IsComplete(const QString& editText) const {
    for (int pos = 0; pos < Length(); ++pos) {
        // Literal positions are never Required, so only positions from "0", "L", "A" or "C" can
        // fail here. A position past the end of the text counts as unfilled.
        if (m_positions[static_cast<size_t>(pos)].Required &&
            (pos >= editText.size() || IsBlank(editText[pos])))
            return false;
    }
    return true;
}

int TEditMask::NextSlot(int pos) const {
    // A negative Pos searches from position 0.
    for (pos = std::max(pos, 0); pos < Length(); ++pos) {
        if (!IsLiteral(pos))
            return pos;
    }
    return Length();
}

int TEditMask::PriorSlot(int pos) const {
    // A Pos past the end searches from the last position. PriorSlot(0) is always -1.
    for (pos = std::min(pos, Length()) - 1; pos >= 0; --pos) {
        if (!IsLiteral(pos))
            return pos;
    }
    return -1;
}

void TEditMask::Normalize(QString& editText) const {
    // Reformatting on a length mismatch keeps the later writes by position inside the text.
    if (editText.size() != Length())
        editText = FormatText(editText);
}

bool TEditMask::TypeChar(QString& editText, int& cursor, QChar c) const {
    Normalize(editText);
    cursor = std::clamp(cursor, 0, Length());
    const auto skipLiterals = [this](int pos) {
        while (pos < Length() && IsLiteral(pos))
            ++pos;
        return pos;
    };
    // Typing the literal that stands at the cursor only steps over it. For example, "." with the
    // cursor before the dot of "12.__" moves the cursor past it.
    if (IsLiteral(cursor) && LiteralAt(cursor) == c) {
        cursor = skipLiterals(cursor + 1);
        return true;
    }
    const int slot = NextSlot(cursor);
    // Otherwise the character fills the next fillable position, skipping any literals between the
    // cursor and that position. A blank character clears that position instead.
    if (slot < Length() && (IsBlank(c) || Accepts(slot, c))) {
        editText[slot] = IsBlank(c) ? m_blank : Convert(slot, c);
        cursor = skipLiterals(slot + 1);
        return true;
    }
    // Finally, a matching literal further on lets the cursor jump past it, leaving the positions
    // in between as they were.
    for (int q = cursor; q < Length(); ++q) {
        if (IsLiteral(q) && LiteralAt(q) == c) {
            cursor = skipLiterals(q + 1);
            return true;
        }
    }
    return false;
}

void TEditMask::PasteText(QString& editText, int& cursor, const QString& text) const {
    Normalize(editText);
    cursor = LayOver(editText, std::clamp(cursor, 0, Length()), text);
}

void TEditMask::ClearRange(QString& editText, int from, int to) const {
    Normalize(editText);
    // From and To are clamped to the mask, and literal positions are never cleared.
    for (int pos = std::max(from, 0); pos < std::min(to, Length()); ++pos) {
        if (!IsLiteral(pos))
            editText[pos] = m_blank;
    }
}

void TEditMask::Backspace(QString& editText, int& cursor) const {
    Normalize(editText);
    const int slot = PriorSlot(cursor);
    if (slot < 0)
        return;
    // With "12.3_" and the cursor at 3, position 1 is cleared and the cursor moves to 1, past the
    // dot.
    editText[slot] = m_blank;
    cursor = slot;
}

void TEditMask::DeleteChar(QString& editText, int cursor) const {
    Normalize(editText);
    const int slot = NextSlot(cursor);
    if (slot < Length())
        editText[slot] = m_blank;
}

} // namespace Digest
