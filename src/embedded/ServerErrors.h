#pragma once

#include "data/DataError.h"

#include <QString>
#include <optional>

namespace Digest::Embedded {

/// SQL Server's message numbers, levels and English texts, so callers that read them work as
/// they do against the real server.
namespace ServerErrors {

EDataError Syntax(const QString& near, int line = 1);           // 102
EDataError SyntaxKeyword(const QString& keyword, int line = 1); // 156
EDataError SyntaxAtEnd(int line = 1);                           // 102 near the end of the batch
EDataError UnclosedQuote(const QString& rest, int line = 1);    // 105
EDataError InvalidObject(const QString& name);                  // 208
EDataError InvalidColumn(const QString& name);                  // 207
EDataError UnboundIdentifier(const QString& name);              // 4104
EDataError AmbiguousColumn(const QString& name);                // 209
EDataError UnknownFunction(const QString& name);                // 195
EDataError UndeclaredVariable(const QString& name);             // 137
EDataError VariableRedeclared(const QString& name);             // 134
EDataError ObjectExists(const QString& name);                   // 2714
EDataError CannotDropTable(const QString& name);                // 3701
EDataError DropReferenced(const QString& name, const QString& constraint);       // 3726
EDataError UnknownProcedure(const QString& name);                                // 2812
EDataError NotAParameter(const QString& parameter, const QString& procedure);    // 8145
EDataError MissingParameter(const QString& procedure, const QString& parameter); // 201
EDataError TooManyArguments(const QString& procedure);                           // 8144
EDataError DuplicateKey(const QString& kind, const QString& constraint,
                        const QString& object);                            // 2627
EDataError DuplicateIndexKey(const QString& object, const QString& index); // 2601
/// 547. Statement: INSERT, UPDATE or DELETE; Kind: "FOREIGN KEY", "REFERENCE",
/// "SAME TABLE REFERENCE" or "CHECK".
EDataError ConstraintConflict(const QString& statement, const QString& kind,
                              const QString& constraint, const QString& database,
                              const QString& table, const QString& column);
EDataError NullNotAllowed(const QString& column, const QString& table,
                          const QString& statement); // 515
EDataError Truncation();                             // 8152
EDataError DateConversion();                         // 241
/// 242: a date that no value of To ("datetime", "smalldatetime") holds, read from a From.
EDataError DateOutOfRange(const QString& from = QStringLiteral("varchar"),
                          const QString& to = QStringLiteral("datetime"));
EDataError ValueConversion(const QString& fromType, const QString& value,
                           const QString& toType);                            // 245
EDataError NumericConversion(const QString& fromType, const QString& toType); // 8114
EDataError IdentityInsert(const QString& table);                              // 544
EDataError FewerColumns();                                                    // 109
EDataError MoreColumns();                                                     // 110
EDataError ColumnCountMismatch();                                             // 213
EDataError LockTimeout();                                                     // 1222
EDataError ReadOnlyDatabase(const QString& database);                         // 3906
EDataError DivideByZero();                                                    // 8134
/// A result or conversion that does not fit TypeName: 8115 for int, bigint and the exact types,
/// 220 with the value for tinyint and smallint.
EDataError ArithmeticOverflow(const QString& typeName, const QString& value = QString());
/// 8115: a value of type From that does not fit To ("numeric", "money", "varchar", "int").
EDataError ConversionOverflow(const QString& from, const QString& to);
/// More than one row from a sub-query used as a value.
EDataError SubqueryMultipleRows(); // 512
/// Expressions, sub-queries or blocks nested (or chained) past what the engine takes.
EDataError NestedTooDeeply(int line = 1); // 191
/// A batch of more tokens than the engine takes.
EDataError BatchTooLarge();                                 // 8623
EDataError NotSupported(const QString& what, int line = 1); // 40001: a construct the engine lacks
EDataError Storage(const QString& message);                 // 40002: the database file failed

/// Packs an error into a text that can travel through SQLite's function errors and come back
/// whole through Decode.
QString Encode(const EDataError& error);
/// The error packed by Encode into Text, if it carries one.
std::optional<EDataError> Decode(const QString& text);

} // namespace ServerErrors
} // namespace Digest::Embedded
