/*
 * Reads the query part of a batch into TSelect trees. ParseQuery joins query terms with UNION,
 * EXCEPT and INTERSECT, then reads ORDER BY, OFFSET/FETCH and OPTION once, so these belong to the
 * whole combination rather than to its last term. ParseQueryTerm reads one SELECT clause by
 * clause, or recurses into ParseQuery for a term in parentheses. FROM sources go through
 * ParseTableSource, which chains joins onto a primary read by ParseTablePrimary; that primary can
 * itself recurse for a derived table or a join in parentheses. Each ParseQuery opens a TNesting
 * level, so deeply nested sub-queries fail with 191 instead of overflowing the stack.
 */
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

TSelectPtr TParser::ParseQuery() {
    // This level is held until the method returns, so every sub-query and parenthesised term read
    // below counts one level deeper.
    TNesting nesting(*this);
    TSelectPtr select = ParseQueryTerm();
    while (IsKeyword("union") || IsKeyword("except") || IsKeyword("intersect")) {
        // Each further term is attached to the first term's Unions, left to right: "a union b
        // except c" gives a with (UNION, b) and then (EXCEPT, c).
        QString op = Next().Text.toUpper();
        if (op == QLatin1StringView("UNION") && AcceptKeyword("all"))
            op = QStringLiteral("UNION ALL");
        select->Unions.emplace_back(op, ParseQueryTerm());
    }
    if (AcceptKeyword("order")) {
        ExpectKeyword("by");
        do {
            TOrderItem item;
            item.Expr = ParseExpression();
            if (AcceptKeyword("desc"))
                item.Descending = true;
            else
                AcceptKeyword("asc");
            select->OrderBy.push_back(std::move(item));
        } while (AcceptOperator(","));
        // OFFSET is only looked for after ORDER BY; without ORDER BY it is left unread here.
        if (IsKeyword("offset"))
            ParseOffsetFetch(*select);
    }
    ParseQueryOptions(*select);
    return select;
}

TSelectPtr TParser::ParseQueryTerm() {
    // A term in parentheses is a whole query with its own set operators and ORDER BY, and it is
    // returned as this term.
    if (AcceptOperator("(")) {
        TSelectPtr inner = ParseQuery();
        ExpectOperator(")");
        return inner;
    }
    auto select = std::make_unique<TSelect>();
    select->Line = Peek().Line;
    ExpectKeyword("select");
    if (AcceptKeyword("distinct"))
        select->Distinct = true;
    else
        AcceptKeyword("all");
    if (AcceptKeyword("top")) {
        if (AcceptOperator("(")) {
            select->Top = ParseExpression();
            ExpectOperator(")");
        } else {
            // Without parentheses TOP takes only a primary: "select top 3 -x from t" gives TOP 3
            // and the item -x, where a full expression would read 3 - x.
            select->Top = ParsePrimary();
        }
        select->TopPercent = AcceptKeyword("percent");
        // Two-token lookahead: WITH alone is not consumed, because it may start something other
        // than TIES.
        if (IsKeyword("with") && IsKeyword("ties", 1)) {
            Next();
            Next();
            select->TopWithTies = true;
        }
    }
    do {
        select->Items.push_back(ParseSelectItem());
    } while (AcceptOperator(","));
    if (AcceptKeyword("into"))
        select->Into = ParseMultiPartName();
    if (AcceptKeyword("from")) {
        do {
            select->From.push_back(ParseTableSource());
        } while (AcceptOperator(","));
    }
    if (AcceptKeyword("where"))
        select->Where = ParseExpression();
    if (AcceptKeyword("group")) {
        ExpectKeyword("by");
        do {
            select->GroupBy.push_back(ParseExpression());
        } while (AcceptOperator(","));
        if (IsKeyword("with") && (IsKeyword("rollup", 1) || IsKeyword("cube", 1))) {
            // The first Next consumes WITH; the second returns ROLLUP or CUBE and sets the
            // matching flag.
            Next();
            (Next().IsKeyword("rollup") ? select->Rollup : select->Cube) = true;
        }
    }
    if (AcceptKeyword("having"))
        select->Having = ParseExpression();
    return select;
}

TSelectItem TParser::ParseSelectItem() {
    TSelectItem item;
    if (AcceptOperator("*")) {
        item.Star = true;
        return item;
    }
    // t.* and owner.t.*
    if (IsName()) {
        // Looks ahead without consuming. Name-and-dot pairs are gathered until a "*" follows a
        // dot: "dbo.t.*" gives the qualifier [dbo, t] with ahead at 4, and then all five tokens
        // are consumed. If no star follows, nothing is consumed and the item is read as an
        // expression.
        int ahead = 0;
        QStringList qualifier;
        while (Peek(ahead).Kind == TTokenKind::Identifier && Peek(ahead + 1).IsOperator(".")) {
            qualifier.append(Peek(ahead).Text);
            ahead += 2;
            if (Peek(ahead).IsOperator("*")) {
                for (int i = 0; i <= ahead; ++i)
                    Next();
                item.Star = true;
                item.StarQualifier = qualifier;
                return item;
            }
        }
    }
    // A variable followed by "=" is SELECT's variable assignment, not a comparison.
    if (Peek().Kind == TTokenKind::Variable && IsOperator("=", 1)) {
        item.AssignVariable = Next().Text;
        Next();
        item.Expr = ParseExpression();
        return item;
    }
    // alias = expression
    if ((Peek().Kind == TTokenKind::Identifier || Peek().Kind == TTokenKind::String) &&
        (Peek().Quoted || Peek().Kind == TTokenKind::String ||
         !IsReservedWord(Peek().Text.toLower())) &&
        IsOperator("=", 1)) {
        // The alias may also be a string, as in 'Total' = sum(x); a reserved word only qualifies
        // when it is quoted.
        item.Alias = Next().Text;
        Next();
        item.Expr = ParseExpression();
        return item;
    }
    // After AS, any identifier, including a reserved word, or any string is taken as the alias;
    // without AS, only a name or a string is taken.
    item.Expr = ParseExpression();
    if (AcceptKeyword("as")) {
        if (Peek().Kind == TTokenKind::String || Peek().Kind == TTokenKind::Identifier)
            item.Alias = Next().Text;
        else
            Fail();
    } else if (IsName() || Peek().Kind == TTokenKind::String) {
        item.Alias = Next().Text;
    }
    return item;
}

TTableSource TParser::ParseTableSource() {
    TTableSource source = ParseTablePrimary();
    for (;;) {
        QString type;
        if (AcceptKeyword("join")) {
            type = QStringLiteral("INNER");
        } else if (IsKeyword("inner") && IsKeyword("join", 1)) {
            Next();
            Next();
            type = QStringLiteral("INNER");
        } else if (IsKeyword("left") || IsKeyword("right") || IsKeyword("full")) {
            // LEFT, RIGHT or FULL, upper-cased, with an optional OUTER that is not kept in the
            // type.
            type = Next().Text.toUpper();
            AcceptKeyword("outer");
            ExpectKeyword("join");
        } else if (IsKeyword("cross") && IsKeyword("join", 1)) {
            Next();
            Next();
            type = QStringLiteral("CROSS");
        } else if ((IsKeyword("cross") || IsKeyword("outer")) && IsKeyword("apply", 1)) {
            type = Next().Text.toUpper() + QStringLiteral(" APPLY");
            Next();
        } else if (IsKeyword("cross") || IsKeyword("outer")) {
            // CROSS or OUTER that is followed by neither JOIN nor APPLY ends here with an error.
            throw ServerErrors::NotSupported(QStringLiteral("APPLY"), Peek().Line);
        } else {
            // Any other token ends the chain of joins.
            return source;
        }
        TJoin join;
        join.Type = type;
        join.Source = std::make_unique<TTableSource>(ParseTablePrimary());
        // Only CROSS JOIN and the two APPLY forms go without ON. Joins are kept flat on the
        // leftmost primary, so "a join b on … join c on …" gives a with two joins.
        if (!type.startsWith(QLatin1StringView("CROSS")) &&
            !type.endsWith(QLatin1StringView("APPLY"))) {
            ExpectKeyword("on");
            join.On = ParseExpression();
        }
        source.Joins.push_back(std::move(join));
    }
}

TTableSource TParser::ParseTablePrimary() {
    TTableSource source;
    source.Line = Peek().Line;
    if (AcceptOperator("(")) {
        int opening = 0; // "((select …))" is a derived table, "((A join B) join C)" a join
        // Counts the parentheses that follow the one already read, so "((select 1 x)) d" finds
        // SELECT one token ahead and is read as a derived table.
        while (IsOperator("(", opening))
            ++opening;
        if (!IsKeyword("select", opening)) {
            // A join in parentheses: A join (B join C on …) on …
            TTableSource inner = ParseTableSource();
            ExpectOperator(")");
            return inner;
        }
        source.Derived = ParseQuery();
        ExpectOperator(")");
    } else {
        source.Name = ParseMultiPartName();
        // A name followed by "(" is a table-valued function call, and its argument list may be
        // empty.
        if (AcceptOperator("(")) {
            // Which functions exist is the translator's to say.
            source.Function = true;
            if (!IsOperator(")"))
                do
                    source.Arguments.push_back(ParseExpression());
                while (AcceptOperator(","));
            ExpectOperator(")");
        }
    }
    if (AcceptKeyword("as"))
        source.Alias = ExpectName();
    else if (IsName() && !IsKeyword("with"))
        source.Alias = Next().Text;
    SkipTableHints();
    // A derived table needs an alias; the error is reported at the token after the hints.
    if (source.Derived && source.Alias.isEmpty())
        Fail();
    return source;
}

} // namespace Digest::Embedded
