#pragma once

#include <QString>
#include <vector>

namespace Digest {

/// An edit mask in the notation of the field descriptors: "mask;save;blank".
///
/// In the mask part "0" is a required digit and "9" an optional one, "#" an optional digit or
/// sign, "L"/"l" a required/optional letter, "A"/"a" a required/optional letter or digit,
/// "C"/"c" a required/optional character of any kind; ">" upper-cases and "<" lower-cases what
/// follows ("<>" ends either), "\" makes the next character a literal, "_" is a literal blank,
/// "!" is the leading-blank flag; every other character is a literal. The save part "0" drops
/// the literals from the text (anything else, or none, keeps them); the blank part's first
/// character marks unfilled positions on screen ("_" by default).
///
/// Texts: the edit text is what the editor shows, one character per position, unfilled positions
/// as the blank character; the text is the value read back, literals kept (when saved) and
/// unfilled positions as blanks.
class TEditMask {
public:
    /// No mask: every text is taken as it is.
    TEditMask() = default;
    /// Parses Mask ("!99.99.9999;1;_": positions; whether literals are saved; the blank character).
    explicit TEditMask(const QString& mask);

    /// The mask as it was given.
    const QString& Source() const { return m_source; }
    /// Whether there is no mask.
    bool IsEmpty() const { return m_positions.empty(); }
    /// Number of positions of the edit text.
    int Length() const { return static_cast<int>(m_positions.size()); }
    /// Whether the text kept includes the mask's literal characters.
    bool SavesLiterals() const { return m_saveLiterals; }
    /// The character shown in unfilled positions.
    QChar BlankChar() const { return m_blank; }
    /// The mask carries the leading-blank flag "!". Positions are fixed, so it changes no text.
    bool LeadingBlanks() const { return m_leadingBlanks; }

    /// Position Pos holds a literal (a character the user does not type).
    bool IsLiteral(int pos) const;
    /// The literal at Pos; a null character for a position the user fills.
    QChar LiteralAt(int pos) const;
    /// C may fill position Pos.
    bool Accepts(int pos, QChar c) const;
    /// C as stored at Pos (case conversion applied).
    QChar Convert(int pos, QChar c) const;

    /// The edit text of nothing typed: literals and blank characters.
    QString EmptyEditText() const;
    /// The edit text of Text laid over the mask: literals in Text are matched, characters that
    /// fit the next position fill it, a blank or blank character leaves it unfilled, and a
    /// character that fits nowhere is skipped. Characters beyond the mask are dropped.
    QString FormatText(const QString& text) const;
    /// The text of an edit text: literals kept when saved, unfilled positions as blanks.
    QString TextOf(const QString& editText) const;
    /// Every required position of the edit text is filled.
    bool IsComplete(const QString& editText) const;

    /// The first position at or after Pos that the user fills; Length() if none.
    int NextSlot(int pos) const;
    /// The last position before Pos that the user fills; -1 if none.
    int PriorSlot(int pos) const;

    // Editing steps on an edit text; Cursor is the position before which the caret stands.

    /// Types C at the cursor: it fills the next position it fits and the cursor moves on past
    /// any literals; a literal typed where it stands (or later) moves the cursor past it.
    /// \returns false (and no change) when C fits nowhere
    bool TypeChar(QString& editText, int& cursor, QChar c) const;
    /// Lays Text over the edit text from the cursor on, as FormatText does; the cursor ends
    /// after the last position filled.
    void PasteText(QString& editText, int& cursor, const QString& text) const;
    /// Empties the positions From (inclusive) to To (exclusive).
    void ClearRange(QString& editText, int from, int to) const;
    /// Empties the position before the cursor that the user fills and moves the cursor there.
    void Backspace(QString& editText, int& cursor) const;
    /// Empties the first position at or after the cursor that the user fills.
    void DeleteChar(QString& editText, int cursor) const;

private:
    enum TSlotKind : quint8 { skLiteral, skDigit, skDigitSign, skLetter, skLetterDigit, skAny };
    enum TCaseMode : quint8 { cmNone, cmUpper, cmLower };

    struct TPosition {
        TSlotKind Kind = skLiteral;
        bool Required = false;
        TCaseMode Case = cmNone;
        QChar Literal;
    };

    void Parse(const QString& mask);
    /// Lays Text over EditText from position Pos; returns the position after the last one
    /// filled or matched.
    int LayOver(QString& editText, int pos, const QString& text) const;
    /// An edit text of another length (set from outside) is laid over the mask first.
    void Normalize(QString& editText) const;
    bool IsBlank(QChar c) const { return c == u' ' || c == m_blank; }

    QString m_source;
    std::vector<TPosition> m_positions;
    bool m_saveLiterals = true;
    bool m_leadingBlanks = false;
    QChar m_blank = u'_';
};

} // namespace Digest
