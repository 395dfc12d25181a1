// The engine's collation and SQL functions as a loadable SQLite extension: ".load digest_sqlite"
// in the sqlite3 shell (or "load extension" in a SQLite browser) makes an embedded database's
// text columns, ordered by the engine's case-insensitive collation, usable there.
#include "data/DataError.h"
#include "embedded/Functions.h"
#include "embedded/SessionContext.h"

#include <cstring>

namespace {

// What the functions read of a session: the default date order, and no catalog.
Digest::Embedded::TSessionContext& SharedContext() {
    static Digest::Embedded::TSessionContext context;
    return context;
}

int Initialize(sqlite3* db, char** error) {
    try {
        Digest::Embedded::RegisterFunctions(db, &SharedContext());
        return SQLITE_OK;
    } catch (const Digest::EDataError& failure) {
        const QByteArray text = failure.Message().toUtf8();
        if (error) {
            *error = static_cast<char*>(sqlite3_malloc(static_cast<int>(text.size()) + 1));
            if (*error)
                std::memcpy(*error, text.constData(), static_cast<size_t>(text.size()) + 1);
        }
        return SQLITE_ERROR;
    }
}

} // namespace

// The entry point SQLite derives from the file name digest_sqlite, and the generic one.
extern "C" __attribute__((visibility("default"))) int
sqlite3_digestsqlite_init(sqlite3* db, char** error, const void*) {
    return Initialize(db, error);
}

extern "C" __attribute__((visibility("default"))) int
sqlite3_extension_init(sqlite3* db, char** error, const void*) {
    return Initialize(db, error);
}
