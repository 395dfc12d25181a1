#pragma once

namespace Digest::Embedded {

/// Orders two UTF-8 texts as the case-insensitive collation of text columns does: trailing
/// blanks ignored, characters compared by their case folding in every alphabet, in the order
/// QString::compare(…, Qt::CaseInsensitive) gives. Allocates nothing for well-formed text, since
/// sorting calls it for every pair it looks at. Returns -1, 0 or 1.
int CompareCaseInsensitive(const unsigned char* a, int lengthA, const unsigned char* b,
                           int lengthB);

/// Orders two UTF-8 texts as SQL Server's Windows collations (_CI_AS) sort words: first by the
/// letters alone, case and accents aside and apostrophes and hyphens skipped (Röd before
/// Rogede, B's among the Bs), then by the accents, then by the apostrophes and hyphens (coop
/// before co-op), then as CompareCaseInsensitive does, so texts are equal exactly when
/// CompareCaseInsensitive finds them equal. Returns -1, 0 or 1.
int CompareWordSort(const unsigned char* a, int lengthA, const unsigned char* b, int lengthB);

} // namespace Digest::Embedded
