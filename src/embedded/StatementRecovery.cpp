// A statement the engine cannot run is kept in its batch as an error of its own, so the batch's
// other statements still run, as SQL Server runs them; a syntax error still fails the batch.
#include "embedded/ParserImpl.h"

#include <QSet>

namespace Digest::Embedded {

namespace {

constexpr int UnsupportedNumber = 40001;

/// Words that begin a statement, where a statement skipped in part may end.
const QSet<QString>& StatementWords() {
    static const QSet<QString> words = {
        QStringLiteral("select"),      QStringLiteral("insert"),     QStringLiteral("update"),
        QStringLiteral("delete"),      QStringLiteral("merge"),      QStringLiteral("create"),
        QStringLiteral("alter"),       QStringLiteral("drop"),       QStringLiteral("truncate"),
        QStringLiteral("set"),         QStringLiteral("declare"),    QStringLiteral("if"),
        QStringLiteral("while"),       QStringLiteral("begin"),      QStringLiteral("commit"),
        QStringLiteral("rollback"),    QStringLiteral("save"),       QStringLiteral("return"),
        QStringLiteral("exec"),        QStringLiteral("execute"),    QStringLiteral("print"),
        QStringLiteral("break"),       QStringLiteral("continue"),   QStringLiteral("throw"),
        QStringLiteral("raiserror"),   QStringLiteral("grant"),      QStringLiteral("revoke"),
        QStringLiteral("deny"),        QStringLiteral("use"),        QStringLiteral("checkpoint"),
        QStringLiteral("dbcc"),        QStringLiteral("open"),       QStringLiteral("fetch"),
        QStringLiteral("close"),       QStringLiteral("deallocate"), QStringLiteral("waitfor"),
        QStringLiteral("bulk"),        QStringLiteral("backup"),     QStringLiteral("restore"),
        QStringLiteral("reconfigure"),
    };
    return words;
}

/// Statements the engine has no part for whose grammar it does not read: skipped to the next
/// statement.
const QSet<QString>& UnsupportedWords() {
    static const QSet<QString> words = {
        QStringLiteral("bulk"),    QStringLiteral("backup"), QStringLiteral("restore"),
        QStringLiteral("waitfor"), QStringLiteral("save"),
    };
    return words;
}

/// Words after which a statement word is still part of the statement: MERGE's "then update",
/// GRANT's "select, insert", a cursor's "for select", a foreign key's "on delete".
const QSet<QString>& ContinuingWords() {
    static const QSet<QString> words = {
        QStringLiteral("then"),   QStringLiteral("union"),     QStringLiteral("all"),
        QStringLiteral("except"), QStringLiteral("intersect"), QStringLiteral("grant"),
        QStringLiteral("revoke"), QStringLiteral("deny"),      QStringLiteral("for"),
        QStringLiteral("bulk"),   QStringLiteral("on"),        QStringLiteral("of"),
        QStringLiteral("as"),     QStringLiteral("update"),
    };
    return words;
}

QString Word(const TToken& token) {
    return token.Kind == TTokenKind::Identifier && !token.Quoted ? token.Text.toLower() : QString();
}

/// Takes Word from the words that belong to a statement beginning with First: one of INSERT's
/// sources or of the statements after WITH, each of ALTER's actions once.
bool Own(QStringList& owned, const QString& word, const QString& first) {
    if (!owned.contains(word))
        return false;
    if (first == QLatin1StringView("alter"))
        owned.removeOne(word);
    else
        owned.clear();
    return true;
}

} // namespace

TStatementPtr TParser::ParseUnsupportedStatement() {
    const TToken& first = Peek();
    const QString word = Word(first);
    const int line = first.Line;
    const auto unsupported = [&](const QString& what) {
        return std::make_unique<TUnsupportedStatement>(ServerErrors::NotSupported(what, line));
    };
    const auto name = [&] {
        if (Peek().Kind == TTokenKind::Variable)
            Next();
        else
            ExpectName();
    };
    const QString statement = QStringLiteral("the statement '%1'").arg(word.toUpper());
    // Read to their end, so a syntax error in them or after them still fails the batch.
    if (word == QLatin1StringView("grant") || word == QLatin1StringView("deny") ||
        word == QLatin1StringView("revoke")) {
        Next();
        if (IsKeyword("grant") && IsKeyword("option", 1) && IsKeyword("for", 2)) {
            Next();
            Next();
            Next();
        }
        do {
            const size_t before = m_pos;
            while (Peek().Kind == TTokenKind::Identifier && !IsKeyword("on") && !IsKeyword("to") &&
                   !IsKeyword("from"))
                Next();
            if (m_pos == before)
                Fail();
            if (IsOperator("("))
                SkipParenthesised();
        } while (AcceptOperator(","));
        if (AcceptKeyword("on")) {
            ParseMultiPartName();
            if (IsOperator("("))
                SkipParenthesised();
        }
        if (!AcceptKeyword("to") && !AcceptKeyword("from"))
            Fail();
        do {
            if (Peek().Kind != TTokenKind::Identifier)
                Fail();
            Next();
        } while (AcceptOperator(","));
        if (IsKeyword("with") && IsKeyword("grant", 1)) {
            Next();
            Next();
            ExpectKeyword("option");
        }
        AcceptKeyword("cascade");
        if (AcceptKeyword("as"))
            ExpectName();
        return unsupported(statement);
    }
    if (word == QLatin1StringView("dbcc")) {
        Next();
        ExpectName();
        if (IsOperator("("))
            SkipParenthesised();
        if (AcceptKeyword("with")) {
            do {
                ExpectName();
            } while (AcceptOperator(","));
        }
        return unsupported(statement);
    }
    if (word == QLatin1StringView("open") || word == QLatin1StringView("close") ||
        word == QLatin1StringView("deallocate")) {
        Next();
        AcceptKeyword("global");
        name();
        return unsupported(QStringLiteral("cursors"));
    }
    if (word == QLatin1StringView("fetch")) {
        Next();
        if (AcceptKeyword("absolute") || AcceptKeyword("relative")) {
            ParseUnary();
            ExpectKeyword("from");
        } else if (AcceptKeyword("next") || AcceptKeyword("prior") || AcceptKeyword("first") ||
                   AcceptKeyword("last")) {
            ExpectKeyword("from");
        } else {
            AcceptKeyword("from");
        }
        AcceptKeyword("global");
        name();
        if (AcceptKeyword("into")) {
            do {
                if (Peek().Kind != TTokenKind::Variable)
                    Fail();
                Next();
            } while (AcceptOperator(","));
        }
        return unsupported(QStringLiteral("cursors"));
    }
    // DECLARE name CURSOR …: a cursor, where a variable would be @name.
    if (word == QLatin1StringView("declare") && Peek(1).Kind == TTokenKind::Identifier &&
        (IsKeyword("cursor", 2) || IsKeyword("insensitive", 2) || IsKeyword("scroll", 2))) {
        Next();
        ExpectName();
        while (!IsKeyword("for")) {
            if (Peek().Kind != TTokenKind::Identifier)
                Fail();
            Next();
        }
        ExpectKeyword("for");
        ParseQuery();
        if (IsKeyword("for") && (IsKeyword("read", 1) || IsKeyword("update", 1))) {
            Next();
            if (AcceptKeyword("read")) {
                ExpectKeyword("only");
            } else {
                ExpectKeyword("update");
                if (AcceptKeyword("of")) {
                    do {
                        ExpectName();
                    } while (AcceptOperator(","));
                }
            }
        }
        return unsupported(QStringLiteral("cursors"));
    }
    if (word == QLatin1StringView("waitfor") && (IsKeyword("delay", 1) || IsKeyword("time", 1))) {
        Next();
        Next();
        ParseUnary();
        return unsupported(statement);
    }
    if (word == QLatin1StringView("save") &&
        (IsKeyword("tran", 1) || IsKeyword("transaction", 1))) {
        Next();
        Next();
        name();
        return unsupported(QStringLiteral("SAVE TRANSACTION"));
    }
    if (word == QLatin1StringView("reconfigure")) {
        Next();
        if (AcceptKeyword("with"))
            ExpectKeyword("override");
        return unsupported(statement);
    }
    if ((word == QLatin1StringView("enable") || word == QLatin1StringView("disable")) &&
        IsKeyword("trigger", 1)) {
        Next();
        Next();
        if (!AcceptKeyword("all")) {
            do {
                ParseMultiPartName();
            } while (AcceptOperator(","));
        }
        ExpectKeyword("on");
        if (AcceptKeyword("all"))
            ExpectKeyword("server");
        else if (!AcceptKeyword("database"))
            ParseMultiPartName();
        return unsupported(QStringLiteral("%1 TRIGGER").arg(word.toUpper()));
    }
    // The rest is skipped to the next statement.
    if (UnsupportedWords().contains(word))
        throw ServerErrors::NotSupported(statement, line);
    return nullptr;
}

bool TParser::StartsStatementAt(size_t index) const {
    const TToken& token = m_tokens[index];
    const QString word = Word(token);
    if (word == QLatin1StringView("with")) {
        // A common table expression: WITH name AS ( or WITH name (columns).
        const TToken& name = m_tokens[std::min(index + 1, m_tokens.size() - 1)];
        const TToken& after = m_tokens[std::min(index + 2, m_tokens.size() - 1)];
        return name.Kind == TTokenKind::Identifier &&
               (name.Quoted || !IsReservedWord(name.Text.toLower())) &&
               (after.IsKeyword("as") || after.IsOperator("("));
    }
    if (!StatementWords().contains(word))
        return false;
    if (index == 0)
        return true;
    const TToken& previous = m_tokens[index - 1];
    return !previous.IsOperator(",") && !previous.IsOperator("(") &&
           !ContinuingWords().contains(Word(previous));
}

std::optional<size_t> TParser::UnsupportedStatementEnd(size_t start) const {
    const QString first = Word(m_tokens[start]);
    const QString second = Word(m_tokens[std::min(start + 1, m_tokens.size() - 1)]);
    const size_t end = m_tokens.size() - 1;
    // These take the rest of the batch as their body, as SQL Server reads them.
    static const QSet<QString> bodies = {
        QStringLiteral("proc"),    QStringLiteral("procedure"), QStringLiteral("function"),
        QStringLiteral("trigger"), QStringLiteral("view"),      QStringLiteral("schema"),
        QStringLiteral("or"),
    };
    if ((first == QLatin1StringView("create") || first == QLatin1StringView("alter")) &&
        bodies.contains(second))
        return end;
    // MERGE ends at the semicolon SQL Server requires after it.
    bool untilSemicolon = first == QLatin1StringView("merge");
    // Words that belong to the statement once: INSERT's source, UPDATE's SET, the statement after
    // a WITH, ALTER TABLE's actions.
    QStringList owned;
    if (first == QLatin1StringView("insert"))
        owned = {QStringLiteral("select"), QStringLiteral("exec"), QStringLiteral("execute")};
    else if (first == QLatin1StringView("update"))
        owned = {QStringLiteral("set")};
    else if (first == QLatin1StringView("with"))
        owned = {QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
                 QStringLiteral("delete"), QStringLiteral("merge")};
    else if (first == QLatin1StringView("alter"))
        owned = {QStringLiteral("drop"), QStringLiteral("set"), QStringLiteral("alter")};
    int depth = 0;
    int cases = 0;
    const size_t from = std::max(m_pos, start + 1);
    for (size_t i = start; i < end; ++i) {
        const TToken& token = m_tokens[i];
        if (i > start && depth == 0 && cases == 0) {
            const QString word = Word(token);
            if (i < from) {
                if (Own(owned, word, first) && word == QLatin1StringView("merge"))
                    untilSemicolon = true;
            } else if (token.IsOperator(";")) {
                return i;
            } else if (!untilSemicolon) {
                // The END of the block or the ELSE of the IF the statement is in.
                if (token.IsKeyword("end") || token.IsKeyword("else"))
                    return i;
                if (StartsStatementAt(i)) {
                    if (!Own(owned, word, first))
                        return i;
                    if (word == QLatin1StringView("merge"))
                        untilSemicolon = true;
                }
            }
        }
        if (token.IsOperator("(")) {
            ++depth;
        } else if (token.IsOperator(")")) {
            if (--depth < 0)
                return std::nullopt;
        } else if (token.IsKeyword("case")) {
            ++cases;
        } else if (token.IsKeyword("end") && cases > 0) {
            --cases;
        }
    }
    return end;
}

TStatementPtr TParser::RecoverStatement(size_t start, const EDataError& error) {
    // A statement that fails to parse right after a skipped one most likely holds the skipped
    // statement's rest: the batch fails with what the engine could not run.
    if (error.Number() != UnsupportedNumber) {
        if (m_skipped)
            throw *m_skipped;
        throw error;
    }
    const QString first = Word(m_tokens[start]);
    if (first == QLatin1StringView("if") || first == QLatin1StringView("while") ||
        first == QLatin1StringView("begin") || first == QLatin1StringView("commit") ||
        first == QLatin1StringView("rollback") || first == QLatin1StringView("else") ||
        first == QLatin1StringView("end"))
        throw error;
    const std::optional<size_t> end = UnsupportedStatementEnd(start);
    if (!end || *end <= start)
        throw error;
    for (size_t i = std::min(m_pos, *end); i < *end; ++i)
        if (m_tokens[i].Kind == TTokenKind::Parameter)
            ++m_parameters; // the later ones keep their positions
    m_pos = *end;
    m_skipped = error;
    return std::make_unique<TUnsupportedStatement>(error);
}

std::optional<EDataError> TParser::ParseCondition(TExprPtr& condition) {
    const size_t start = m_pos;
    try {
        condition = ParseExpression();
        return std::nullopt;
    } catch (const EDataError& error) {
        if (error.Number() != UnsupportedNumber)
            throw;
        // The condition ends where the statement it controls begins.
        int depth = 0;
        for (size_t i = start; i + 1 < m_tokens.size(); ++i) {
            const TToken& token = m_tokens[i];
            if (i >= m_pos && depth == 0 && i > start && StartsStatementAt(i)) {
                for (size_t p = m_pos; p < i; ++p)
                    if (m_tokens[p].Kind == TTokenKind::Parameter)
                        ++m_parameters;
                m_pos = i;
                return error;
            }
            if (token.IsOperator("("))
                ++depth;
            else if (token.IsOperator(")"))
                --depth;
        }
        throw;
    }
}

} // namespace Digest::Embedded
