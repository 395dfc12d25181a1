#pragma once

#include <QVariant>
#include <memory>
#include <sql.h>
#include <vector>

namespace Digest {

struct TOdbcConnectInfo;

/// The values bound to a statement's "?" markers. Owns their buffers, which must live until the
/// statement has run, so the cursor keeps it.
class TOdbcParameters {
public:
    /// Binds Values to Statement in order, each by its variant's type; a null variant is NULL
    /// (typed by its variant's type when it has one). \throws EDataError
    TOdbcParameters(SQLHSTMT statement, const std::vector<QVariant>& values,
                    const TOdbcConnectInfo& info);
    TOdbcParameters(const TOdbcParameters&) = delete;
    TOdbcParameters& operator=(const TOdbcParameters&) = delete;
    ~TOdbcParameters();

    /// One bound value (defined in the source).
    struct TSlot;

private:
    std::vector<std::unique_ptr<TSlot>> m_slots;
};

} // namespace Digest
