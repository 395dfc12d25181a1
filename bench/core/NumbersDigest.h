/*
 * Creates dbo.Numbers in a new file inside a temporary directory, binds the query to that
 * connection, and gives the query and its select to a digest that is reloaded at once.
 */
#pragma once

#include "core/CommonDigest.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "support/NumbersTable.h"

#include <QTemporaryDir>
#include <memory>

namespace Digest {

/// A digest over dbo.Numbers in a temporary embedded database, loaded and ready to mark.
struct TNumbersDigest {
    // Declared first, so it is destroyed last, after the digest, query and connection that use its
    // file.
    QTemporaryDir Dir;
    TConnection Connection;
    TQuery Query;
    std::unique_ptr<TCommonDigest> Digest;

    explicit TNumbersDigest(TDigestDialogs* dialogs = nullptr) {
        using namespace Qt::StringLiterals;
        Connection.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s +
                                       Dir.filePath(u"numbers.db"_s));
        CreateNumbersTable(Connection);
        Query.SetConnection(&Connection);
        Digest = std::make_unique<TCommonDigest>(&Query, u"select N, Label from dbo.Numbers"_s,
                                                 u"dbo.Numbers"_s);
        if (dialogs)
            Digest->SetDialogs(dialogs);
        Digest->Reload(true);
    }
};

} // namespace Digest
