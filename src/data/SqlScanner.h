#pragma once

#include <QStringView>

namespace Digest {

/// What a stretch of statement text is to the lexical rule that the parameter parser and the
/// colon protection share: inside quoted texts, bracketed names and comments no colon starts a
/// parameter, so both must see exactly the same stretches.
enum class TSqlSpanKind {
    Code,          ///< one character of the statement itself
    QuotedText,    ///< '…', "…" or `…`; the quote doubled stays inside
    BracketedName, ///< […]; "]]" stays inside
    Comment,       ///< -- to the end of the line, or /* … */ (nested, as the server reads them)
};

struct TSqlSpan {
    TSqlSpanKind Kind = TSqlSpanKind::Code;
    qsizetype Start = 0;
    qsizetype End = 0; ///< one past the last character
};

/// The span of Sql that starts at Pos (0 <= Pos < Sql.size()): a quoted text, bracketed name or
/// comment up to its end (the end of the text when it is not closed), else the single code
/// character at Pos.
TSqlSpan SqlSpanAt(QStringView sql, qsizetype pos);

} // namespace Digest
