#pragma once

#include <QString>
#include <QVariant>

namespace Digest {

class TCommonDigest;
class TQuery;

/// The name of the key generator's procedure on the server.
inline constexpr char16_t KeyGeneratorProcedure[] = u"Gen_CDVOC";

/// The batch that asks ProcName for the next number of the counter FieldName.
QString KeyGeneratorBatch(const QString& fieldName, const QString& procName);

/// Runs the key generator batch on Query (attached to its connection, closed).
/// \returns the number the procedure gave \throws EDataError with the server's message
qint64 RunKeyGenerator(TQuery& query, const QString& fieldName, const QString& procName);

/// The next number of the counter FieldName from the server's procedure ProcName, on a
/// connection of its own made from ConnectionString.
/// \throws EDataError when the connection or the server fails
qint64 ExecKeyGenerator(const QString& fieldName, const QString& connectionString,
                        const QString& procName);

/// Input procedure of integer keys: Value := the next number of the counter named after the
/// digest's active field; false when the generator answers -1. DisplayValue is left alone.
/// \throws EDataError when the connection or the server fails
bool GenerateKeyValue(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

} // namespace Digest
