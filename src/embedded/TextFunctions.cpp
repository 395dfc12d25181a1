/*
 * Implements Transact-SQL-style text functions and two collations as SQLite callbacks, and
 * RegisterTextFunctions installs them on a connection. Each SQL function reads its arguments as
 * sqlite3_value and returns NULL when a required argument is NULL. It writes either its result or
 * an EDataError through the sqlite3_context. LIKE and PATINDEX share TLikePattern, which compiles
 * a pattern into elements and matches text with single-point backtracking; LIKE caches the
 * compiled pattern as SQLite auxiliary data so later rows reuse it. Most functions convert values
 * to QString and work in UTF-16 code units, while upper and lower keep an ASCII fast path on the
 * UTF-8 bytes.
 */
#include "embedded/Collation.h"
#include "embedded/FunctionSupport.h"
#include "embedded/Functions.h"

#include <cstring>
#include <vector>

namespace Digest::Embedded {

namespace {

// True when no byte has the high bit set, meaning the UTF-8 text is pure ASCII and can be
// case-mapped byte by byte; an empty input counts as ASCII.
bool IsAscii(const unsigned char* data, int length) {
    for (int i = 0; i < length; ++i)
        if (data[i] >= 0x80)
            return false;
    return true;
}

// Adapts CompareWordSort to SQLite's collation callback signature; the unused first parameter is
// the collation's user data, registered as nullptr.
int CollateWordSort(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareWordSort(static_cast<const unsigned char*>(a), lengthA,
                           static_cast<const unsigned char*>(b), lengthB);
}

// Same adapter for CompareCaseInsensitive.
int CollateCaseInsensitive(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareCaseInsensitive(static_cast<const unsigned char*>(a), lengthA,
                                  static_cast<const unsigned char*>(b), lengthB);
}

// ---- like
// ----------------------------------------------------------------------------------------

/// A like pattern compiled once per statement: SQL Server's %, _, […] and [^…].
struct TLikePattern {
    // Literal matches one folded character, One is _, Any is %, and Set is a bracket expression.
    enum TKind { Literal, One, Any, Set };
    struct TElement {
        TKind Kind = Literal;
        char16_t Char = 0;
        bool Negated = false;
        // Inclusive [from, to] code unit ranges; a lone character is stored as a range from itself
        // to itself.
        std::vector<std::pair<char16_t, char16_t>> Ranges;
    };
    std::vector<TElement> Elements;

    // Folding both the pattern and the text makes literal comparison case-insensitive.
    static char16_t Fold(char16_t c) { return QChar(c).toCaseFolded().unicode(); }

    // Example: "a[^0-9]%" compiles to Literal 'a', a negated Set with range ('0','9'), and Any. An
    // escape followed by another character makes that character a literal even if it is %, _ or [;
    // an escape at the very end falls through to the ordinary cases.
    TLikePattern(const QString& pattern, QChar escape) {
        const qsizetype n = pattern.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = pattern[i];
            TElement element;
            if (!escape.isNull() && c == escape && i + 1 < n) {
                element.Char = Fold(pattern[++i].unicode());
            } else if (c == QLatin1Char('%')) {
                element.Kind = Any;
            } else if (c == QLatin1Char('_')) {
                element.Kind = One;
            } else if (c == QLatin1Char('[')) {
                // The first ] after the bracket closes it, so ] cannot be a set member; "[]" gives
                // an empty set that matches nothing, and "[^]" gives one that matches any
                // character.
                const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0) {
                    element.Char = Fold(c.unicode()); // an unclosed bracket is itself
                } else {
                    element.Kind = Set;
                    qsizetype j = i + 1;
                    if (j < close && pattern[j] == QLatin1Char('^')) {
                        element.Negated = true;
                        ++j;
                    }
                    for (; j < close; ++j) {
                        // Inside a set the escape makes the next character a range endpoint; "x-y"
                        // forms a range only when y lies before the closing bracket, so a trailing
                        // - is a plain member.
                        char16_t from = pattern[j].unicode();
                        if (!escape.isNull() && pattern[j] == escape && j + 1 < close)
                            from = pattern[++j].unicode();
                        char16_t to = from;
                        if (j + 2 < close && pattern[j + 1] == QLatin1Char('-')) {
                            to = pattern[j + 2].unicode();
                            j += 2;
                        }
                        element.Ranges.emplace_back(from, to);
                    }
                    // Resume after the closing bracket; the loop's ++i steps past it.
                    i = close;
                }
            } else {
                element.Char = Fold(c.unicode());
            }
            Elements.push_back(std::move(element));
        }
    }

    bool MatchOne(const TElement& element, char16_t c) const {
        switch (element.Kind) {
        case Literal:
            return element.Char == Fold(c);
        case One:
            return true;
        case Set: {
            bool inSet = false;
            // Set members are not folded at compile time, so the character is tested as given and
            // in both cases: with "[a-c]", 'B' matches through its lowercase form.
            const char16_t lower = QChar(c).toLower().unicode();
            const char16_t upper = QChar(c).toUpper().unicode();
            for (const auto& [from, to] : element.Ranges) {
                if ((c >= from && c <= to) || (lower >= from && lower <= to) ||
                    (upper >= from && upper <= to)) {
                    inSet = true;
                    break;
                }
            }
            // A negated set inverts the membership result.
            return inSet != element.Negated;
        }
        case Any:
            return true;
        }
        return false;
    }

    /// Classic wildcard matching with one backtrack point per %.
    bool Match(QStringView text) const {
        // starP and starT remember the last % and the text position it is assumed to cover up to;
        // SIZE_MAX means no % has been seen yet.
        size_t p = 0;
        qsizetype t = 0;
        size_t starP = SIZE_MAX;
        qsizetype starT = 0;
        while (t < text.size()) {
            if (p < Elements.size() && Elements[p].Kind == Any) {
                // A % first tries to match nothing.
                starP = p++;
                starT = t;
            } else if (p < Elements.size() && MatchOne(Elements[p], text[t].unicode())) {
                ++p;
                ++t;
            } else if (starP != SIZE_MAX) {
                // On a mismatch, the last % absorbs one more character and the element after it is
                // retried. Trace of "a%c" on "abc": 'a' matches, % records t=1, 'c' fails on 'b',
                // the retry from t=2 matches 'c', and every element is used.
                p = starP + 1;
                t = ++starT;
            } else {
                return false;
            }
        }
        // Once the text is exhausted, trailing % elements match the empty rest; any other leftover
        // element means no match.
        while (p < Elements.size() && Elements[p].Kind == Any)
            ++p;
        return p == Elements.size();
    }
};

// Destructor SQLite calls when it discards the cached pattern.
void DeletePattern(void* pattern) {
    delete static_cast<TLikePattern*>(pattern);
}

// like(pattern, value [, escape]), as SQLite calls it for "value LIKE pattern [ESCAPE e]".
/// like(pattern, value[, escape]). Trailing blanks of the value count only for Unicode data
/// (UnicodeLike), as SQL Server's LIKE treats them.
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool unicode) {
    // Any NULL argument, including a NULL escape, makes the result NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite keeps auxiliary data for argument 0 across rows while that argument stays the same,
    // so the pattern is compiled once per pattern value.
    auto* pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        QChar escape;
        if (argc == 3) {
            const QString text = ValueText(argv[2]);
            // The escape must be exactly one UTF-16 unit; empty or longer text is error 506.
            if (text.size() != 1) {
                ResultError(ctx, EDataError(QStringLiteral("The invalid escape character \"%1\" "
                                                           "was specified in a LIKE predicate.")
                                                .arg(text),
                                            506, 16));
                return;
            }
            escape = text[0];
        }
        pattern = new TLikePattern(ValueText(argv[0]), escape);
        sqlite3_set_auxdata(ctx, 0, pattern, DeletePattern);
        // sqlite3_set_auxdata may invoke the destructor at once instead of keeping the pointer, so
        // the pointer is fetched again rather than reused.
        pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) { // SQLite dropped it at once; match with a temporary copy
            const TLikePattern once(ValueText(argv[0]), escape);
            sqlite3_result_int(ctx, once.Match(ValueText(argv[1])) ? 1 : 0);
            return;
        }
    }
    // The value is read as UTF-16 to suit the QStringView the pattern works on; the byte count
    // halved gives code units.
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    int length = sqlite3_value_bytes16(argv[1]) / 2;
    bool match = pattern->Match(QStringView(data, length));
    // Trailing blanks of non-Unicode values (a padded char column) do not count.
    if (!match && !unicode && length > 0 && data[length - 1] == u' ') {
        while (length > 0 && data[length - 1] == u' ')
            --length;
        match = pattern->Match(QStringView(data, length));
    }
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// Registered as like, so it also serves SQLite's LIKE operator; UnicodeLikeFunction is registered
// as __nlike.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Like(ctx, argc, argv, false);
}
void UnicodeLikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Like(ctx, argc, argv, true);
}

// __patindex(pattern, text): where the first match of a LIKE pattern starts (1-based), 0 for
// none. A pattern not opening with % matches at the start only, as LIKE would.
void PatIndexFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString pattern = ValueText(argv[0]);
    const QString text = ValueText(argv[1]);
    // Example: "%b%" on "abc" drops the leading %, then tries "b%" from each start, finds it at
    // index 1, and returns 2.
    const bool anywhere = pattern.startsWith(QLatin1Char('%'));
    if (anywhere)
        pattern = pattern.mid(1);
    // A pattern made only of % characters matches at position 1, even on empty text.
    if (anywhere && pattern.count(QLatin1Char('%')) == pattern.size()) { // "%" matches at once
        sqlite3_result_int(ctx, 1);
        return;
    }
    // The first start from which the rest of the text matches the rest of the pattern.
    const TLikePattern rest(pattern, QChar());
    // The bound is inclusive, so an empty remainder at the end of the text is tried too; without a
    // leading %, only start 0 is tried.
    for (qsizetype start = 0; start <= (anywhere ? text.size() : 0); ++start) {
        if (rest.Match(QStringView(text).mid(start))) {
            sqlite3_result_int64(ctx, start + 1);
            return;
        }
    }
    sqlite3_result_int(ctx, 0);
}

// ---- text functions ----------------------------------------------------------------------------

void CaseFunction(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The UTF-8 bytes are read so that ASCII text can skip the QString conversion.
    const auto* data = sqlite3_value_text(argv[0]);
    const int length = sqlite3_value_bytes(argv[0]);
    if (IsAscii(data, length)) {
        std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        for (char& c : text)
            c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        // SQLITE_TRANSIENT makes SQLite copy the buffer, which is needed because text is destroyed
        // on return.
        sqlite3_result_text(ctx, text.data(), length, SQLITE_TRANSIENT);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), length);
    // Non-ASCII text goes through Qt's Unicode case mapping, whose result may differ in length
    // from the input.
    ResultText(ctx, upper ? text.toUpper() : text.toLower());
}

void UpperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    CaseFunction(ctx, argv, true);
}
void LowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    CaseFunction(ctx, argv, false);
}

// len(x): characters without trailing blanks.
void LenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The count is in UTF-16 code units: "ab  " gives 2 and an all-blank value gives 0. Only
    // spaces are trimmed, not tabs.
    QString text = ValueText(argv[0]);
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == QLatin1Char(' '))
        --length;
    sqlite3_result_int64(ctx, length);
}

// charindex(needle, haystack [, start]), case-insensitive as the collation compares.
void CharIndexFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A start below 1 counts as 1; the 1-based start becomes a 0-based index, so 3 searches from
    // index 2.
    qsizetype start = argc > 2 ? std::max<qint64>(1, sqlite3_value_int64(argv[2])) - 1 : 0;
    // A byte length of zero means an empty needle; it is handled before indexOf, which would
    // otherwise report it at the start position.
    if (sqlite3_value_bytes(argv[0]) == 0) { // an empty search text is found nowhere
        sqlite3_result_int64(ctx, 0);
        return;
    }
    const qsizetype found =
        ValueText(argv[1]).indexOf(ValueText(argv[0]), start, Qt::CaseInsensitive);
    // indexOf gives -1 when the needle is absent, so a miss yields 0 and a hit at index 4 yields
    // 5.
    sqlite3_result_int64(ctx, found + 1);
}

/// __replace(text, find, with, caseSensitive): REPLACE comparing as the text's collation does.
void ReplaceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Only the first three arguments are checked for NULL; the fourth is read as an integer flag.
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    QString text = ValueText(argv[0]);
    const QString find = ValueText(argv[1]);
    // An empty find text leaves the text unchanged.
    if (!find.isEmpty())
        text.replace(find, ValueText(argv[2]),
                     sqlite3_value_int(argv[3]) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    ResultText(ctx, text);
}

void LeftRightFunction(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 count = sqlite3_value_int64(argv[1]);
    // A negative count is error 536 naming the function; a count past the end returns the whole
    // text.
    if (count < 0) {
        ResultError(ctx,
                    EDataError(QStringLiteral("Invalid length parameter passed to the %1 "
                                              "function.")
                                   .arg(left ? QStringLiteral("left") : QStringLiteral("right")),
                               536, 16));
        return;
    }
    const QString text = ValueText(argv[0]);
    ResultText(ctx, left ? text.left(count) : text.right(count));
}

void LeftFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    LeftRightFunction(ctx, argv, true);
}
void RightFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    LeftRightFunction(ctx, argv, false);
}

// __substring(value, start, length): SQL Server's window of Length characters (bytes for binary
// values) from Start, where positions before the first count but give nothing.
void SubstringFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 length = sqlite3_value_int64(argv[2]);
    if (length < 0) {
        ResultError(ctx, EDataError(QStringLiteral("Invalid length parameter passed to the "
                                                   "substring function."),
                                    537, 16));
        return;
    }
    // Positions [first, end) counted from 1; the sum saturates instead of wrapping.
    const qint64 end = start > INT64_MAX - length ? INT64_MAX : start + length;
    const qint64 first = std::max<qint64>(start, 1);
    const qint64 count = std::max<qint64>(0, end - first);
    // Blobs are cut by bytes, and every other type by UTF-16 code units of its text.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        const qint64 size = sqlite3_value_bytes(argv[0]);
        // Both offsets are clamped to the blob size, so a window beyond the end yields an empty
        // blob; a null data pointer for an empty blob is replaced with "".
        const qint64 from = std::min(first - 1, size);
        const qint64 taken = std::min(count, size - from);
        sqlite3_result_blob64(ctx, data ? data + from : "", static_cast<sqlite3_uint64>(taken),
                              SQLITE_TRANSIENT);
        return;
    }
    const QString text = ValueText(argv[0]);
    // A start past the end gives an empty string.
    if (first > text.size()) {
        ResultText(ctx, QString());
        return;
    }
    ResultText(ctx, text.mid(first - 1, std::min<qint64>(count, text.size())));
}

// __replicate(text, count[, limit]): cut at Limit characters (8,000 by default), none for -1.
void ReplicateFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 count = sqlite3_value_int64(argv[1]);
    if (count < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // A (max) value holds up to 2 GB; this engine keeps a value in memory, so it stops sooner.
    constexpr qint64 MaxLength = qint64(1) << 28;
    const QString text = ValueText(argv[0]);
    const qint64 limit = argc > 2 ? sqlite3_value_int64(argv[2]) : 8000;
    // Capping count at MaxLength + 1 keeps the product bounded, while any non-empty text repeated
    // that often still exceeds MaxLength when no limit cuts it.
    qint64 length = text.size() * std::min(count, MaxLength + 1);
    // A negative limit such as -1 means no cut; a limit of 0 yields an empty string.
    if (limit >= 0)
        length = std::min(length, limit);
    if (length > MaxLength) {
        ResultError(ctx, ServerErrors::NotSupported(QStringLiteral("a text of more than %1 "
                                                                   "characters")
                                                        .arg(MaxLength)));
        return;
    }
    if (text.isEmpty() || length == 0) {
        ResultText(ctx, QString());
        return;
    }
    // Example: "ab" with count 5 gives length 10, and repeating it 6 times then cutting to 10
    // gives "ababababab". The extra repeat covers a length, cut by the limit, that is not a
    // multiple of the text size.
    ResultText(ctx, text.repeated(length / text.size() + 1).left(length));
}

void SpaceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const qint64 count = sqlite3_value_int64(argv[0]);
    // count is read before the type check; a NULL reads as 0 and is then rejected by the check.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || count < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // The result is capped at 8,000 spaces.
    ResultText(ctx, QString(std::min<qint64>(count, 8000), QLatin1Char(' ')));
}

void ReverseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString text = ValueText(argv[0]);
    // Reverses the UTF-16 code units of the text.
    std::reverse(text.begin(), text.end());
    ResultText(ctx, text);
}

} // namespace

void RegisterTextFunctions(sqlite3* db, TSessionContext* context) {
    // The collations are created before any function; if SQLite refuses either, its error message
    // is thrown as a storage error and no functions are registered.
    if (sqlite3_create_collation_v2(db, CaseInsensitiveCollation, SQLITE_UTF8, nullptr,
                                    CollateWordSort, nullptr) != SQLITE_OK ||
        sqlite3_create_collation_v2(db, CodePointCollation, SQLITE_UTF8, nullptr,
                                    CollateCaseInsensitive, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
    // Registering like with 2 and 3 arguments replaces SQLite's own LIKE, both without and with
    // ESCAPE.
    Register(db, "like", 2, PureFunction, context, LikeFunction);
    Register(db, "like", 3, PureFunction, context, LikeFunction);
    Register(db, "upper", 1, PureFunction, context, UpperFunction);
    Register(db, "lower", 1, PureFunction, context, LowerFunction);
    Register(db, "__len", 1, PureFunction, context, LenFunction);
    Register(db, "__nlike", 2, PureFunction, context, UnicodeLikeFunction);
    Register(db, "__nlike", 3, PureFunction, context, UnicodeLikeFunction);
    Register(db, "__replace", 4, PureFunction, context, ReplaceFunction);
    Register(db, "__charindex", 2, PureFunction, context, CharIndexFunction);
    Register(db, "__charindex", 3, PureFunction, context, CharIndexFunction);
    Register(db, "__left", 2, PureFunction, context, LeftFunction);
    Register(db, "__right", 2, PureFunction, context, RightFunction);
    Register(db, "__substring", 3, PureFunction, context, SubstringFunction);
    Register(db, "__replicate", 2, PureFunction, context, ReplicateFunction);
    Register(db, "__patindex", 2, PureFunction, context, PatIndexFunction);
    Register(db, "__replicate", 3, PureFunction, context, ReplicateFunction);
    Register(db, "__space", 1, PureFunction, context, SpaceFunction);
    Register(db, "__reverse", 1, PureFunction, context, ReverseFunction);
}

} // namespace Digest::Embedded
