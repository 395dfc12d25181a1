/*
 * Builds the engine's errors with SQL Server's message numbers, severities and English texts, and
 * packs them into plain text and back. Each builder fills a fixed template, often through Quoted,
 * and returns an EDataError of the message, number and severity. The syntax builders and
 * NestedTooDeeply and NotSupported also pass 1 and the caller's line. Encode and Decode carry only
 * the number, severity and message, so anything else an error holds is not restored by Decode.
 */
#include "embedded/ServerErrors.h"

#include <QStringList>

namespace Digest::Embedded::ServerErrors {

namespace {

// Marks where an encoded error begins; Decode looks for its first occurrence and ignores any text
// before it.
const QChar EncodedMark = QChar(0x1F);

// Wraps the text in single quotes without doubling quotes inside it, so O'Brien becomes 'O'Brien'.
QString Quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

EDataError Syntax(const QString& near, int line) {
    return EDataError(QStringLiteral("Incorrect syntax near %1.").arg(Quoted(near)), 102, 15, 1,
                      line);
}

EDataError SyntaxKeyword(const QString& keyword, int line) {
    return EDataError(QStringLiteral("Incorrect syntax near the keyword %1.").arg(Quoted(keyword)),
                      156, 15, 1, line);
}

// Shares number 102 with Syntax and differs only in its text, so a caller can tell the two apart
// only by the message.
EDataError SyntaxAtEnd(int line) {
    return EDataError(QStringLiteral("Incorrect syntax near the end of the batch."), 102, 15, 1,
                      line);
}

EDataError UnclosedQuote(const QString& rest, int line) {
    return EDataError(
        QStringLiteral("Unclosed quotation mark after the character string %1.").arg(Quoted(rest)),
        105, 15, 1, line);
}

EDataError InvalidObject(const QString& name) {
    return EDataError(QStringLiteral("Invalid object name %1.").arg(Quoted(name)), 208, 16);
}

EDataError InvalidColumn(const QString& name) {
    return EDataError(QStringLiteral("Invalid column name %1.").arg(Quoted(name)), 207, 16);
}

// The name goes inside double quotes as given, not through Quoted.
EDataError UnboundIdentifier(const QString& name) {
    return EDataError(
        QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(name), 4104, 16);
}

EDataError AmbiguousColumn(const QString& name) {
    return EDataError(QStringLiteral("Ambiguous column name %1.").arg(Quoted(name)), 209, 16);
}

EDataError UnknownFunction(const QString& name) {
    return EDataError(
        QStringLiteral("%1 is not a recognized built-in function name.").arg(Quoted(name)), 195,
        15);
}

// Double quotes here, while VariableRedeclared writes single quotes in its own template; neither
// goes through Quoted.
EDataError UndeclaredVariable(const QString& name) {
    return EDataError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), 137,
                      15);
}

EDataError VariableRedeclared(const QString& name) {
    return EDataError(
        QStringLiteral("The variable name '%1' has already been declared. Variable names must be "
                       "unique within a query batch or stored procedure.")
            .arg(name),
        134, 15);
}

EDataError ObjectExists(const QString& name) {
    return EDataError(
        QStringLiteral("There is already an object named %1 in the database.").arg(Quoted(name)),
        2714, 16);
}

// Severity 11, lower than the 16 of the other object errors.
EDataError CannotDropTable(const QString& name) {
    return EDataError(QStringLiteral("Cannot drop the table %1, because it does not exist or you "
                                     "do not have permission.")
                          .arg(Quoted(name)),
                      3701, 11);
}

EDataError DropReferenced(const QString& name, const QString& constraint) {
    return EDataError(
        QStringLiteral("Could not drop object %1 because it is referenced by a FOREIGN KEY "
                       "constraint %2.")
            .arg(Quoted(name), Quoted(constraint)),
        3726, 16);
}

EDataError UnknownProcedure(const QString& name) {
    return EDataError(QStringLiteral("Could not find stored procedure %1.").arg(Quoted(name)), 2812,
                      16);
}

// Both names go in bare, unquoted, as they do in TooManyArguments.
EDataError NotAParameter(const QString& parameter, const QString& procedure) {
    return EDataError(
        QStringLiteral("%1 is not a parameter for procedure %2.").arg(parameter, procedure), 8145,
        16);
}

EDataError MissingParameter(const QString& procedure, const QString& parameter) {
    return EDataError(QStringLiteral("Procedure or function %1 expects parameter %2, which was "
                                     "not supplied.")
                          .arg(Quoted(procedure), Quoted(parameter)),
                      201, 16);
}

EDataError TooManyArguments(const QString& procedure) {
    return EDataError(
        QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(procedure),
        8144, 16);
}

// Kind is inserted bare: DuplicateKey("PRIMARY KEY", "PK_T", "T") gives "Violation of PRIMARY KEY
// constraint 'PK_T'. Cannot insert duplicate key in object 'T'." with number 2627, severity 14.
EDataError DuplicateKey(const QString& kind, const QString& constraint, const QString& object) {
    return EDataError(QStringLiteral("Violation of %1 constraint %2. Cannot insert duplicate key "
                                     "in object %3.")
                          .arg(kind, Quoted(constraint), Quoted(object)),
                      2627, 14);
}

EDataError DuplicateIndexKey(const QString& object, const QString& index) {
    return EDataError(
        QStringLiteral("Cannot insert duplicate key row in object %1 with unique index %2.")
            .arg(Quoted(object), Quoted(index)),
        2601, 14);
}

EDataError ConstraintConflict(const QString& statement, const QString& kind,
                              const QString& constraint, const QString& database,
                              const QString& table, const QString& column) {
    // The multi-argument arg fills %1 to %5 in a single pass, so a "%2" inside a constraint or
    // table name is left as written rather than replaced.
    QString text = QStringLiteral("The %1 statement conflicted with the %2 constraint \"%3\". "
                                  "The conflict occurred in database \"%4\", table \"%5\"")
                       .arg(statement, kind, constraint, database, table);
    // With an empty column the sentence ends after the table: "… table "T"." rather than "… table
    // "T", column 'C'."
    if (!column.isEmpty())
        text += QStringLiteral(", column %1").arg(Quoted(column));
    text += QLatin1Char('.');
    return EDataError(text, 547, 16);
}

// Statement is inserted bare, so "INSERT" yields "… INSERT fails."
EDataError NullNotAllowed(const QString& column, const QString& table, const QString& statement) {
    return EDataError(QStringLiteral("Cannot insert the value NULL into column %1, table %2; "
                                     "column does not allow nulls. %3 fails.")
                          .arg(Quoted(column), Quoted(table), statement),
                      515, 16);
}

EDataError Truncation() {
    return EDataError(QStringLiteral("String or binary data would be truncated."), 8152, 16);
}

EDataError DateConversion() {
    return EDataError(QStringLiteral("Conversion failed when converting date and/or time from "
                                     "character string."),
                      241, 16);
}

EDataError DateOutOfRange(const QString& from, const QString& to) {
    return EDataError(QStringLiteral("The conversion of a %1 data type to a %2 data type resulted "
                                     "in an out-of-range value.")
                          .arg(from, to),
                      242, 16);
}

EDataError ValueConversion(const QString& fromType, const QString& value, const QString& toType) {
    return EDataError(
        QStringLiteral("Conversion failed when converting the %1 value %2 to data type %3.")
            .arg(fromType, Quoted(value), toType),
        245, 16);
}

EDataError NumericConversion(const QString& fromType, const QString& toType) {
    return EDataError(QStringLiteral("Error converting data type %1 to %2.").arg(fromType, toType),
                      8114, 16);
}

EDataError IdentityInsert(const QString& table) {
    return EDataError(QStringLiteral("Cannot insert explicit value for identity column in table "
                                     "%1 when IDENTITY_INSERT is set to OFF.")
                          .arg(Quoted(table)),
                      544, 16);
}

// Number 109: the INSERT names more columns than the VALUES clause supplies; MoreColumns below is
// the reverse case with 110.
EDataError FewerColumns() {
    return EDataError(
        QStringLiteral("There are more columns in the INSERT statement than values specified in "
                       "the VALUES clause. The number of values in the VALUES clause must match "
                       "the number of columns specified in the INSERT statement."),
        109, 15);
}

EDataError MoreColumns() {
    return EDataError(
        QStringLiteral("There are fewer columns in the INSERT statement than values specified in "
                       "the VALUES clause. The number of values in the VALUES clause must match "
                       "the number of columns specified in the INSERT statement."),
        110, 15);
}

EDataError ColumnCountMismatch() {
    return EDataError(QStringLiteral("Column name or number of supplied values does not match "
                                     "table definition."),
                      213, 16);
}

EDataError LockTimeout() {
    return EDataError(QStringLiteral("Lock request time out period exceeded."), 1222, 16);
}

EDataError ReadOnlyDatabase(const QString& database) {
    return EDataError(
        QStringLiteral("Failed to update database \"%1\" because the database is read-only.")
            .arg(database),
        3906, 16);
}

EDataError ConversionOverflow(const QString& from, const QString& to) {
    return EDataError(
        QStringLiteral("Arithmetic overflow error converting %1 to data type %2.").arg(from, to),
        8115, 16);
}

// The type name is compared exactly and case-sensitively: ("tinyint", "300") gives "Arithmetic
// overflow error for data type tinyint, value = 300." as 220, while "TINYINT" or "int" takes the
// 8115 text below and leaves the value out.
EDataError ArithmeticOverflow(const QString& typeName, const QString& value) {
    if (typeName == QLatin1StringView("tinyint") || typeName == QLatin1StringView("smallint"))
        return EDataError(QStringLiteral("Arithmetic overflow error for data type %1, value = %2.")
                              .arg(typeName, value),
                          220, 16);
    // Shares number 8115 with ConversionOverflow, which names the source type instead of
    // "expression".
    return EDataError(
        QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
            .arg(typeName),
        8115, 16);
}

EDataError SubqueryMultipleRows() {
    return EDataError(QStringLiteral("Subquery returned more than 1 value. This is not permitted "
                                     "when the subquery follows =, !=, <, <= , >, >= or when the "
                                     "subquery is used as an expression."),
                      512, 16);
}

EDataError DivideByZero() {
    return EDataError(QStringLiteral("Divide by zero error encountered."), 8134, 16);
}

// One of the few builders that carries a line, besides the syntax builders and NotSupported.
EDataError NestedTooDeeply(int line) {
    return EDataError(
        QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite "
                       "the query or break it up into smaller queries."),
        191, 15, 1, line);
}

EDataError BatchTooLarge() {
    return EDataError(
        QStringLiteral("The query processor ran out of internal resources and could not produce a "
                       "query plan. This is a rare event and only expected for extremely complex "
                       "queries or queries that reference a very large number of tables or "
                       "partitions. Please simplify the query. If you believe you have received "
                       "this message in error, contact Customer Support Services for more "
                       "information."),
        8623, 16);
}

// Numbers 40001 and 40002 belong to the engine's own texts, which have no server template to
// follow.
EDataError NotSupported(const QString& what, int line) {
    return EDataError(QStringLiteral("The embedded server does not support %1.").arg(what), 40001,
                      16, 1, line);
}

EDataError Storage(const QString& message) {
    return EDataError(QStringLiteral("Database file error: %1").arg(message), 40002, 16);
}

// Layout is the mark, number, "|", severity, "|", message: DivideByZero() encodes as the mark
// followed by "8134|16|Divide by zero error encountered."
QString Encode(const EDataError& error) {
    return QString(EncodedMark) + QString::number(error.Number()) + QLatin1Char('|') +
           QString::number(error.Severity()) + QLatin1Char('|') + error.Message();
}

std::optional<EDataError> Decode(const QString& text) {
    const qsizetype start = text.indexOf(EncodedMark);
    if (start < 0)
        return std::nullopt;
    // Splitting cuts at every "|", including any in the message, so only the first two pieces are
    // number and severity.
    const QStringList parts = text.mid(start + 1).split(QLatin1Char('|'));
    // Without both header fields and a message piece the text is not an encoded error; "8134|16"
    // alone splits into two parts and yields nothing.
    if (parts.size() < 3)
        return std::nullopt;
    // Joining the pieces from the third on restores pipes in the message: "1|2|a|b" gives the
    // message "a|b". A non-numeric header field reads as 0 through toInt rather than failing.
    return EDataError(parts.mid(2).join(QLatin1Char('|')), parts[0].toInt(), parts[1].toInt());
}

} // namespace Digest::Embedded::ServerErrors
