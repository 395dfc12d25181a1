#pragma once

#include <sqlite3.h>

namespace Digest::Embedded {

struct TSessionContext;

/// The collation of text columns: case-insensitive for every alphabet and blind to trailing
/// blanks, in the word sort of SQL Server's _CI_AS collations.
inline constexpr const char* CaseInsensitiveCollation = "DIGEST_WS";
/// The same equality in code-point order: the columns of files written before word sort keep
/// it, so their indexes stay in the order they were built in.
inline constexpr const char* CodePointCollation = "DIGEST_CI";

/// How __cast treats a value that does not fit a character type's length, or fails.
enum class TCastMode {
    Convert = 0,
    Assign = 1,
    Try = 2, ///< TRY_CAST, TRY_CONVERT: NULL where the conversion fails
};

/// Registers on Db the collation, Unicode-aware like/upper/lower, and the functions that the
/// translated statements call (__cast, __datetext, __getdate, __object_id, …). Context is
/// owned by the session and outlives Db's use. \throws EDataError
void RegisterFunctions(sqlite3* db, TSessionContext* context);

} // namespace Digest::Embedded
