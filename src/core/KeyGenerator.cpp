/*
 * Gets the next number of a named counter from a server procedure. GenerateKeyValue, an input
 * procedure, calls ExecKeyGenerator. That function attaches a fresh query to a connection of its
 * own and hands it to RunKeyGenerator, which runs the batch from KeyGeneratorBatch and reads the
 * first column of the first row. The query is closed after reading, and the local connection and
 * query end when ExecKeyGenerator returns.
 */
#include "core/KeyGenerator.h"

#include "core/CommonDigest.h"
#include "core/FieldInfo.h"
#include "core/SqlLiterals.h"
#include "data/Connection.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/Query.h"

namespace Digest {

using namespace Qt::StringLiterals;

QString KeyGeneratorBatch(const QString& fieldName, const QString& procName) {
    // The name goes inside a literal: doubled apostrophes keep it there.
    return u"declare @Value int exec @Value = "_s + procName + u"'"_s + QuoteStr(fieldName) +
           u"' select @Value"_s;
}

qint64 RunKeyGenerator(TQuery& query, const QString& fieldName, const QString& procName) {
    query.Close();
    query.SetSQL(KeyGeneratorBatch(fieldName, procName));
    query.Open();
    // An empty result becomes an error rather than a number.
    if (query.IsEmpty()) {
        query.Close();
        throw EDataError(u"The key generator returned no number."_s);
    }
    const qint64 number = query.Field(0).AsInteger();
    query.Close();
    return number;
}

qint64 ExecKeyGenerator(const QString& fieldName, const QString& connectionString,
                        const QString& procName) {
    // A separate connection, so the batch never disturbs the digest's open queries.
    TConnection connection;
    connection.SetConnectionString(connectionString);
    TQuery query;
    query.SetConnection(&connection);
    return RunKeyGenerator(query, fieldName, procName);
}

bool GenerateKeyValue(QVariant&, QVariant& value, TCommonDigest* digest) {
    if (!digest || !digest->ActiveField())
        return false;
    const qint64 number =
        ExecKeyGenerator(digest->ActiveField()->Name(), digest->GetConnectionString(),
                         QString::fromUtf16(KeyGeneratorProcedure));
    value = number;
    // A -1 from the server is reported as failure, though Value already holds it.
    return number != -1;
}

} // namespace Digest
