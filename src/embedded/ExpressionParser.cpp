/*
 * Parses SQL Server expression text into TExpr trees by recursive descent. Each precedence level
 * calls the next tighter one, in the order ParseOr, ParseAnd, ParseNot, ParsePredicate,
 * ParseAdditive, ParseMultiplicative, ParseUnary and ParsePrimary. The loops at each level fold
 * operators into left-deep binary nodes. Every node takes its line from the token waiting when it
 * is made. Parameters are numbered through the shared m_parameters counter in the order they
 * appear. Sub-queries go through ParseQuery, and forms the translator cannot handle throw
 * NotSupported here, before any SQL is built.
 */
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

// The line comes from the token not yet consumed, so a node made after its operands carries the
// line of the token that follows them.
TExprPtr TParser::MakeExpr(TExprKind kind) const {
    auto expr = std::make_unique<TExpr>();
    expr->Kind = kind;
    expr->Line = Peek().Line;
    return expr;
}

// Args always holds exactly two operands, left first; Text is the operator, and it is empty for
// AND and OR.
TExprPtr TParser::MakeBinary(TExprKind kind, const QString& op, TExprPtr left,
                             TExprPtr right) const {
    auto expr = MakeExpr(kind);
    expr->Text = op;
    expr->Args.push_back(std::move(left));
    expr->Args.push_back(std::move(right));
    return expr;
}

// The loosest level: "a or b or c" becomes Or(Or(a, b), c), the left-deep chain that the
// translator walks down Args[0] to flatten.
TExprPtr TParser::ParseOr() {
    TNesting nesting(*this);
    TExprPtr left = ParseAnd();
    while (AcceptKeyword("or")) {
        nesting.Deeper();
        left = MakeBinary(TExprKind::Or, QString(), std::move(left), ParseAnd());
    }
    return left;
}

// AND binds tighter than OR, so "a or b and c" gives Or(a, And(b, c)).
TExprPtr TParser::ParseAnd() {
    TNesting nesting(*this);
    TExprPtr left = ParseNot();
    while (AcceptKeyword("and")) {
        nesting.Deeper();
        left = MakeBinary(TExprKind::And, QString(), std::move(left), ParseNot());
    }
    return left;
}

// NOT recurses into itself, so "not not x" nests two Not nodes, and it binds looser than
// comparisons: "not a = b" is Not(Compare(a, b)).
TExprPtr TParser::ParseNot() {
    if (AcceptKeyword("not")) {
        TNesting nesting(*this);
        auto expr = MakeExpr(TExprKind::Not);
        expr->Args.push_back(ParseNot());
        return expr;
    }
    return ParsePredicate();
}

// The left operand is parsed at the additive level, and at most one comparison is taken, so "a = b
// = c" returns after "a = b" and leaves "= c" to the caller.
TExprPtr TParser::ParsePredicate() {
    // EXISTS carries its sub-query in Select and has no Args.
    if (IsKeyword("exists")) {
        Next();
        auto expr = MakeExpr(TExprKind::Exists);
        ExpectOperator("(");
        expr->Select = ParseQuery();
        ExpectOperator(")");
        return expr;
    }
    TExprPtr left = ParseAdditive();
    // The spellings "!=", "!<" and "!>" are accepted here and rewritten below, so a Compare node
    // only ever holds "=", "<>", "<", "<=", ">" or ">=".
    static const char* const comparisons[] = {"=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"};
    for (const char* op : comparisons) {
        if (IsOperator(op)) {
            QString text = Next().Text;
            // Example: "a !< b" becomes Compare ">=", because "not less than" is "greater or
            // equal".
            if (text == QLatin1StringView("!="))
                text = QStringLiteral("<>");
            else if (text == QLatin1StringView("!<"))
                text = QStringLiteral(">=");
            else if (text == QLatin1StringView("!>"))
                text = QStringLiteral("<=");
            // Quantified comparisons such as "x > ALL (...)" are rejected, and the message names
            // the waiting ALL, ANY or SOME token.
            if (IsKeyword("all") || IsKeyword("any") || IsKeyword("some"))
                throw ServerErrors::NotSupported(
                    QStringLiteral("comparison with %1").arg(Peek().Text.toUpper()), Peek().Line);
            return MakeBinary(TExprKind::Compare, text, std::move(left), ParseAdditive());
        }
    }
    bool negated = false;
    // NOT is taken here only when it is followed directly by BETWEEN, IN or LIKE; any other NOT
    // after an operand is left unconsumed.
    if (IsKeyword("not") &&
        (IsKeyword("between", 1) || IsKeyword("in", 1) || IsKeyword("like", 1))) {
        Next();
        negated = true;
    }
    if (AcceptKeyword("is")) {
        auto expr = MakeExpr(TExprKind::IsNull);
        expr->Negated = AcceptKeyword("not");
        ExpectKeyword("null");
        expr->Args.push_back(std::move(left));
        return expr;
    }
    // Args are [value, low, high]. The bounds are parsed at the additive level, so the AND between
    // them is never read as a logical AND.
    if (AcceptKeyword("between")) {
        auto expr = MakeExpr(TExprKind::Between);
        expr->Negated = negated;
        expr->Args.push_back(std::move(left));
        expr->Args.push_back(ParseAdditive());
        ExpectKeyword("and");
        expr->Args.push_back(ParseAdditive());
        return expr;
    }
    // A list gives InList with Args [value, item, ...], where each item is a full expression; a
    // SELECT gives InSelect with only the value in Args.
    if (AcceptKeyword("in")) {
        ExpectOperator("(");
        if (IsKeyword("select")) {
            auto expr = MakeExpr(TExprKind::InSelect);
            expr->Negated = negated;
            expr->Args.push_back(std::move(left));
            expr->Select = ParseQuery();
            ExpectOperator(")");
            return expr;
        }
        auto expr = MakeExpr(TExprKind::InList);
        expr->Negated = negated;
        expr->Args.push_back(std::move(left));
        do {
            expr->Args.push_back(ParseExpression());
        } while (AcceptOperator(","));
        ExpectOperator(")");
        return expr;
    }
    // Args always holds three entries, [value, pattern, escape], and the escape is nullptr when
    // there is no ESCAPE; the translator tests Args[2] for null.
    if (AcceptKeyword("like")) {
        auto expr = MakeExpr(TExprKind::Like);
        expr->Negated = negated;
        expr->Args.push_back(std::move(left));
        expr->Args.push_back(ParseAdditive());
        if (AcceptKeyword("escape"))
            expr->Args.push_back(ParseAdditive());
        else
            expr->Args.push_back(nullptr);
        return expr;
    }
    if (negated)
        Fail();
    return left;
}

// The operators + - & | ^ share one level and associate to the left: "a - b + c" is (a - b) + c,
// and "a & b + c" is (a & b) + c.
TExprPtr TParser::ParseAdditive() {
    TNesting nesting(*this);
    TExprPtr left = ParseMultiplicative();
    for (;;) {
        if (IsOperator("+") || IsOperator("-") || IsOperator("&") || IsOperator("|") ||
            IsOperator("^")) {
            nesting.Deeper();
            const QString op = Next().Text;
            left = MakeBinary(TExprKind::Arithmetic, op, std::move(left), ParseMultiplicative());
        } else {
            return left;
        }
    }
}

// Multiplication, division and modulo bind tighter than the additive level.
TExprPtr TParser::ParseMultiplicative() {
    TNesting nesting(*this);
    TExprPtr left = ParseUnary();
    while (IsOperator("*") || IsOperator("/") || IsOperator("%")) {
        nesting.Deeper();
        const QString op = Next().Text;
        left = MakeBinary(TExprKind::Arithmetic, op, std::move(left), ParseUnary());
    }
    return left;
}

// Signs recurse, so "- -x" nests two Unary nodes. COLLATE binds to the primary, and repeated
// clauses wrap outward: "x collate A collate B" becomes Collate B of Collate A of x.
TExprPtr TParser::ParseUnary() {
    TNesting nesting(*this);
    if (IsOperator("-") || IsOperator("+") || IsOperator("~")) {
        auto expr = MakeExpr(TExprKind::Unary);
        expr->Text = Next().Text;
        expr->Args.push_back(ParseUnary());
        return expr;
    }
    TExprPtr operand = ParsePrimary();
    while (AcceptKeyword("collate")) {
        nesting.Deeper();
        auto expr = MakeExpr(TExprKind::Collate);
        expr->Text = ExpectName();
        expr->Args.push_back(std::move(operand));
        operand = std::move(expr);
    }
    return operand;
}

TExprPtr TParser::ParsePrimary() {
    const TToken& token = Peek();
    switch (token.Kind) {
    case TTokenKind::Number: {
        // A money literal becomes a Number wrapped in a Cast to money, so the translator gives it
        // the money type rather than a numeric type.
        const bool money = token.Money;
        auto expr = MakeExpr(TExprKind::Number);
        expr->Text = Next().Text;
        if (!money)
            return expr;
        auto cast = MakeExpr(TExprKind::Cast);
        cast->Type = TSqlType::FromName(QStringLiteral("money"));
        cast->Args.push_back(std::move(expr));
        return cast;
    }
    case TTokenKind::String: {
        auto expr = MakeExpr(TExprKind::String);
        expr->Unicode = token.Unicode;
        expr->Text = Next().Text;
        return expr;
    }
    case TTokenKind::Binary: {
        auto expr = MakeExpr(TExprKind::Binary);
        expr->Text = Next().Text;
        return expr;
    }
    // A variable followed by "(" is handed to ParseFunctionArguments, which changes the node's
    // Kind to Function.
    case TTokenKind::Variable: {
        auto expr = MakeExpr(TExprKind::Variable);
        expr->Text = Next().Text;
        if (IsOperator("("))
            return ParseFunctionArguments(std::move(expr)); // @@ functions are never called
        return expr;
    }
    case TTokenKind::Parameter: {
        auto expr = MakeExpr(TExprKind::Parameter);
        // Each "?" takes the next index in the order of reading: the first parameter is 0, the
        // next is 1.
        expr->Index = m_parameters++;
        Next();
        return expr;
    }
    case TTokenKind::Operator:
        // Plain parentheses make no node of their own: the inner expression is returned as it is,
        // and only "(SELECT" gives a Subquery node.
        if (token.IsOperator("(")) {
            Next();
            if (IsKeyword("select")) {
                auto expr = MakeExpr(TExprKind::Subquery);
                expr->Select = ParseQuery();
                ExpectOperator(")");
                return expr;
            }
            TExprPtr inner = ParseExpression();
            ExpectOperator(")");
            return inner;
        }
        Fail();
    case TTokenKind::Identifier:
        break;
    case TTokenKind::End:
        Fail();
    }
    if (token.IsKeyword("null")) {
        Next();
        return MakeExpr(TExprKind::Null);
    }
    // Only the unquoted three-word form NEXT VALUE FOR is refused; a quoted identifier named next
    // is read as a name.
    if (!token.Quoted && token.IsKeyword("next") && IsKeyword("value", 1) && IsKeyword("for", 2))
        throw ServerErrors::NotSupported(QStringLiteral("sequences (NEXT VALUE FOR)"), token.Line);
    if (token.IsKeyword("case"))
        return ParseCase();
    if (token.IsKeyword("cast") && IsOperator("(", 1))
        return ParseCast();
    if (token.IsKeyword("convert") && IsOperator("(", 1))
        return ParseConvert();
    // TRY_CAST and TRY_CONVERT reuse the CAST and CONVERT parsers. The Text "try" is what the Cast
    // translation reads to choose TCastMode::Try.
    if ((token.IsKeyword("try_cast") || token.IsKeyword("try_convert")) && IsOperator("(", 1)) {
        // A conversion that gives NULL where CAST and CONVERT fail.
        TExprPtr cast = token.IsKeyword("try_cast") ? ParseCast() : ParseConvert();
        cast->Text = QStringLiteral("try");
        return cast;
    }
    // Functions whose names are reserved words.
    if (!token.Quoted && IsOperator("(", 1) &&
        (token.IsKeyword("left") || token.IsKeyword("right"))) {
        auto expr = MakeExpr(TExprKind::Function);
        expr->Text = Next().Text;
        return ParseFunctionArguments(std::move(expr));
    }
    if (!IsName())
        Fail();
    // A dotted name is collected while each "." is followed by an identifier. "dbo.f(x)" gives a
    // Function with Text "f" and Names [dbo, f]; "t.c" gives a Column with Names [t, c].
    QStringList parts{Next().Text};
    while (IsOperator(".") && Peek(1).Kind == TTokenKind::Identifier) {
        Next();
        parts.append(Next().Text);
    }
    if (IsOperator("(")) {
        auto expr = MakeExpr(TExprKind::Function);
        expr->Text = parts.last();
        expr->Names = parts;
        return ParseFunctionArguments(std::move(expr));
    }
    auto expr = MakeExpr(TExprKind::Column);
    expr->Names = parts;
    return expr;
}

TExprPtr TParser::ParseFunctionArguments(TExprPtr function) {
    function->Kind = TExprKind::Function;
    ExpectOperator("(");
    // COUNT(*) sets Star and takes no Args. DISTINCT sets a flag, while a leading ALL is accepted
    // and dropped.
    if (AcceptOperator("*")) {
        function->Star = true;
        ExpectOperator(")");
    } else if (!AcceptOperator(")")) {
        if (AcceptKeyword("distinct"))
            function->Distinct = true;
        else
            AcceptKeyword("all");
        do {
            function->Args.push_back(ParseExpression());
            // TRIM(characters FROM text): the text first, as LTRIM(text, characters) has it.
            if (function->Args.size() == 1 && IsKeyword("from") &&
                function->Text.compare(QLatin1StringView("trim"), Qt::CaseInsensitive) == 0) {
                Next();
                function->Args.insert(function->Args.begin(), ParseExpression());
                break;
            }
        } while (AcceptOperator(","));
        ExpectOperator(")");
    }
    // WITHIN GROUP is kept as a TWindow holding only an ORDER BY list. Each item is DESC or
    // ascending, and an explicit ASC is simply consumed.
    if (IsKeyword("within") && IsKeyword("group", 1)) {
        Next();
        Next();
        ExpectOperator("(");
        ExpectKeyword("order");
        ExpectKeyword("by");
        function->WithinGroup = std::make_unique<TWindow>();
        do {
            TOrderItem item;
            item.Expr = ParseExpression();
            item.Descending = AcceptKeyword("desc");
            if (!item.Descending)
                AcceptKeyword("asc");
            function->WithinGroup->OrderBy.push_back(std::move(item));
        } while (AcceptOperator(","));
        ExpectOperator(")");
    }
    if (AcceptKeyword("over"))
        function->Over = ParseWindow();
    return function;
}

// Args are laid out as [operand or nullptr, when1, then1, ..., else or nullptr]. The translator
// relies on the first and last entries always being present.
TExprPtr TParser::ParseCase() {
    ExpectKeyword("case");
    auto expr = MakeExpr(TExprKind::Case);
    if (!IsKeyword("when"))
        expr->Args.push_back(ParseExpression());
    else
        expr->Args.push_back(nullptr);
    // At least one WHEN is required, both for the simple and for the searched form.
    if (!IsKeyword("when"))
        Fail();
    while (AcceptKeyword("when")) {
        expr->Args.push_back(ParseExpression());
        ExpectKeyword("then");
        expr->Args.push_back(ParseExpression());
    }
    if (AcceptKeyword("else"))
        expr->Args.push_back(ParseExpression());
    else
        expr->Args.push_back(nullptr);
    ExpectKeyword("end");
    return expr;
}

// Next consumes CAST or TRY_CAST. The result has Args [value], and the target type is kept in
// Type.
TExprPtr TParser::ParseCast() {
    Next();
    ExpectOperator("(");
    auto expr = MakeExpr(TExprKind::Cast);
    expr->Args.push_back(ParseExpression());
    ExpectKeyword("as");
    expr->Type = ParseType(30);
    ExpectOperator(")");
    return expr;
}

// CONVERT writes the type first. Args become [value] or [value, style], and the Cast translation
// reads any Args[1] as the style.
TExprPtr TParser::ParseConvert() {
    Next();
    ExpectOperator("(");
    auto expr = MakeExpr(TExprKind::Cast);
    expr->Type = ParseType(30);
    ExpectOperator(",");
    expr->Args.push_back(ParseExpression());
    if (AcceptOperator(","))
        expr->Args.push_back(ParseExpression());
    ExpectOperator(")");
    return expr;
}

} // namespace Digest::Embedded
