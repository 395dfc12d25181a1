#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

// Text operations on base queries. The library does not parse SQL: it searches keywords that
// stand as whole words outside parentheses, quoted texts, bracketed names and comments.
// Positions are 1-based; a missing item is -1. Keywords are compared ignoring the case of ASCII
// letters, and a blank in a keyword matches any white space. Operations that walk parentheses
// throw EDigestError with the query text on an unmatched ")".

/// S with tabs made blanks and every run of blanks reduced to one.
QString NormalizeSpaces(const QString& s);

/// Position of the first occurrence of Keyword at or after Start that lies outside parentheses
/// and literals and is not part of a longer name, or -1. \throws EDigestError
int FindKeyword(const QString& s, const QString& keyword, int start);

/// Position of the "w" of the word "where" that stands outside parentheses and literals, or -1.
/// A "where" that ends the text is not found. \throws EDigestError
int PosWhere(const QString& s);

/// The N of the query's "top N" (white space around "top"), or -1 when there is none or it is
/// not a plain integer.
int GetQueryTop(const QString& s);
/// S without its "top N": exactly the limit's digits (or its parenthesised expression) go, the
/// white space after them stays.
QString RemoveTop(const QString& s);
/// S with its row limit replaced by N; no limit for N <= 0.
QString SetQueryTop(const QString& s, int n);
/// The lower-cased S contains " distinct" anywhere.
bool HasDistinct(const QString& s);
/// The lower-cased S contains " all" anywhere.
bool HasAll(const QString& s);

/// The clauses of a base query. Each cut clause keeps its keyword.
struct TQueryParts {
    QString SelectPart; ///< select, from and where
    /// group by, empty when absent.
    QString GroupByPart;
    /// order by, empty when absent.
    QString OrderByPart;
    /// option (...), empty when absent.
    QString OptionPart;
};

/// Splits a base query into its select part and its group-by, order-by and option clauses.
/// \throws EDigestError for an order by before the group by, or an unmatched ")"
TQueryParts SplitBaseQuery(const QString& baseQuery);

/// FieldName qualified with the alias that the select list of S gives it ("p.Name" for "Name"
/// in "select p.Name from Production.Product p"); repeated names "Name_1", "Name_2" stand for the
/// second, third occurrence. FieldName itself when the select list names no such column.
QString QualifyFieldName(const QString& s, const QString& fieldName);

/// The base name and number of a name of the form base_N.
struct TNameSuffix {
    /// The name before "_N".
    QString Base;
    /// N, 0 when the name has no such suffix.
    int Number = 0;
};
/// (base, N) for "base_N" with digits only after the first "_"; (Name, 0) otherwise.
TNameSuffix SplitNameSuffix(const QString& name);

/// The two halves of a range text "с " + from + " по " + to of the search editors.
struct TRangeText {
    /// The start of the range.
    QString From;
    /// The end of the range.
    QString To;
    /// Whether the text was a range of one of the three lengths.
    bool Ok = false;
};
/// Splits a range text of a time (22 characters), date (26) or date-time (44) range.
TRangeText SplitRange(const QString& s);

/// Index of the first item of List equal to S (exact, case-sensitive), or -1.
int IndexOfText(const QStringList& list, const QString& s);

} // namespace Digest
