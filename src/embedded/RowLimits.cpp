// TOP (n) [PERCENT] [WITH TIES] and ORDER BY … OFFSET n ROWS FETCH NEXT m ROWS ONLY, as SQLite's
// LIMIT and OFFSET.
#include "embedded/ParserImpl.h"
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// Parses OFFSET expr ROW|ROWS, then an optional FETCH NEXT|FIRST expr ROW|ROWS ONLY, accepting
// either the singular or the plural keyword. Fetch stays empty when there is no FETCH.
void TParser::ParseOffsetFetch(TSelect& select) {
    ExpectKeyword("offset");
    select.Offset = ParseAdditive();
    if (!AcceptKeyword("rows"))
        ExpectKeyword("row");
    if (AcceptKeyword("fetch")) {
        if (!AcceptKeyword("next"))
            ExpectKeyword("first");
        select.Fetch = ParseAdditive();
        if (!AcceptKeyword("rows"))
            ExpectKeyword("row");
        ExpectKeyword("only");
    }
}

QString TTranslator::TImpl::RowLimitSql(const TSelect& select, const TScope& scope,
                                        const QString& sql, const QString& body,
                                        const QStringList& order, bool orderByAlias) {
    // Returns the LIMIT clause to append, or an empty string when there is neither TOP nor OFFSET.
    // OFFSET is handled first and rules out TOP. Without FETCH the limit is -1, which SQLite reads
    // as no upper bound.
    if (select.Offset) {
        if (select.Top)
            throw EDataError(QStringLiteral("A TOP can not be used in the same query or sub-query "
                                            "as a OFFSET."),
                             10741, 15);
        const QString fetch =
            select.Fetch
                ? QStringLiteral("__fetch_rows(%1)").arg(AsFloat(Expr(*select.Fetch, scope)))
                : QStringLiteral("-1");
        return QStringLiteral(" LIMIT %1 OFFSET __offset_rows(%2)")
            .arg(fetch, AsFloat(Expr(*select.Offset, scope)));
    }
    if (!select.Top)
        return QString();
    const TSqlExpr top = Expr(*select.Top, scope);
    // The limit is the number of rows whose rank is within the top value, ranked over the same
    // ORDER BY and the same FROM … HAVING text, so every row tied with the last one is kept. For
    // example, ranks 1, 2, 2 and 4 with TOP 2 count three rows.
    if (select.TopWithTies) {
        if (order.isEmpty())
            throw EDataError(QStringLiteral("The TOP N WITH TIES clause is not allowed without a "
                                            "corresponding ORDER BY clause."),
                             1062, 15);
        if (orderByAlias || select.Distinct || !select.Unions.empty() || select.TopPercent)
            throw ServerErrors::NotSupported(
                QStringLiteral("TOP … WITH TIES ordered by a select-list alias or position, or "
                               "with DISTINCT, UNION or PERCENT"),
                select.Line);
        // The rows ranked within the first N, ties included.
        return QStringLiteral(" LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY %1) AS "
                              "\"__rank\"%2) WHERE \"__rank\" <= __top_rows(%3))")
            .arg(order.join(QStringLiteral(", ")), body, AsFloat(top));
    }
    if (select.TopPercent) {
        // The whole select built so far is wrapped as a sub-query, so the row count it passes
        // covers the full result.
        return QStringLiteral(" LIMIT (SELECT __percent_rows(count(*), %1) FROM (%2))")
            .arg(AsFloat(top), sql);
    }
    // A literal number is written straight into the LIMIT, and any other expression goes through
    // __top_rows.
    if (select.Top->Kind == TExprKind::Number)
        return QStringLiteral(" LIMIT ") + top.Sql;
    return QStringLiteral(" LIMIT __top_rows(%1)").arg(AsFloat(top));
}

} // namespace Digest::Embedded
