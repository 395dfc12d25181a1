#pragma once

#include "data/DataError.h"
#include "embedded/DateFormat.h"

#include <QString>
#include <optional>

namespace Digest::Embedded {

class TCatalog;

/// What the registered SQL functions of a connection read from its session.
struct TSessionContext {
    TDateOrder DateOrder = TDateOrder::MDY; // us_english, the server's default language
    int DateFirst = 7;                      // SET DATEFIRST: Sunday starts the week in us_english
    TCatalog* Catalog = nullptr;            // owned by the session
    QString Database;
    /// The error the innermost running CATCH block handles: ERROR_NUMBER() and its kin.
    std::optional<EDataError> CaughtError;
};

} // namespace Digest::Embedded
