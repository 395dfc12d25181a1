/*
 * Splits a Transact-SQL batch into tokens in a single forward pass. Tokenize builds a TScanner
 * over the text. Run alternates between skipping blanks and comments and reading one token chosen
 * by its first character, stamping each token with the line and offset where it starts. It then
 * appends a final token of the default End kind. All movement goes through Advance, which counts
 * newlines, so line numbers stay correct in tokens and errors; malformed input is reported by
 * throwing.
 */
#include "embedded/Tokenizer.h"

#include "embedded/ServerErrors.h"

namespace Digest::Embedded {

// A bracketed or double-quoted name never matches a keyword, so [select] stays an identifier.
bool TToken::IsKeyword(const char* word) const {
    return Kind == TTokenKind::Identifier && !Quoted &&
           Text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
}

// Unlike keywords, operators compare exactly.
bool TToken::IsOperator(const char* op) const {
    return Kind == TTokenKind::Operator && Text == QLatin1StringView(op);
}

namespace {

// Bounds the memory one batch can take; far above any batch the library or a script sends.
constexpr size_t MaxBatchTokens = 1'000'000;

bool IsNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

// Names may begin with a letter, _ or #; @ and $ may follow but never begin one.
bool IsNamePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') ||
           c == QLatin1Char('@') || c == QLatin1Char('$');
}

/// Walks the text once; each Read… consumes one token starting at m_pos.
class TScanner {
public:
    explicit TScanner(const QString& text)
        : m_text(text) {}

    // The End token carries the line and offset of the text's end.
    std::vector<TToken> Run() {
        std::vector<TToken> tokens;
        for (;;) {
            SkipBlanksAndComments();
            TToken token;
            token.Line = m_line;
            token.Offset = static_cast<int>(m_pos);
            if (m_pos >= m_text.size()) {
                tokens.push_back(token);
                return tokens;
            }
            // The check runs before each non-End token, so at most MaxBatchTokens ordinary tokens
            // plus the End token are returned.
            if (tokens.size() >= MaxBatchTokens)
                throw ServerErrors::BatchTooLarge();
            Read(token);
            tokens.push_back(std::move(token));
        }
    }

private:
    // Reading past the end yields a null QChar, which lets lookahead skip bounds checks.
    QChar At(qsizetype pos) const { return pos < m_text.size() ? m_text[pos] : QChar(); }

    // Every position change must go through here so that m_line counts each newline exactly once.
    void Advance() {
        if (m_text[m_pos] == QLatin1Char('\n'))
            ++m_line;
        ++m_pos;
    }

    void SkipBlanksAndComments() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                Advance();
            } else if (c == QLatin1Char('-') && At(m_pos + 1) == QLatin1Char('-')) {
                while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char('\n'))
                    Advance();
            } else if (c == QLatin1Char('/') && At(m_pos + 1) == QLatin1Char('*')) {
                SkipBlockComment();
            } else {
                return;
            }
        }
    }

    // Block comments nest in Transact-SQL.
    void SkipBlockComment() {
        int depth = 0;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == QLatin1Char('/') && At(m_pos + 1) == QLatin1Char('*')) {
                ++depth;
                Advance();
                Advance();
            } else if (m_text[m_pos] == QLatin1Char('*') && At(m_pos + 1) == QLatin1Char('/')) {
                Advance();
                Advance();
                if (--depth == 0)
                    return;
            } else {
                Advance();
            }
        }
        // The error reports the line where the text ended, not where the comment began.
        throw EDataError(QStringLiteral("Missing end comment mark '*/'."), 113, 15, 1, m_line);
    }

    void Read(TToken& token) {
        const QChar c = m_text[m_pos];
        const QChar next = At(m_pos + 1);
        // N or n directly followed by a quote makes a Unicode string; the N is consumed here, so
        // Text holds only the string value.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && next == QLatin1Char('\'')) {
            Advance();
            token.Unicode = true;
            ReadQuoted(token, QLatin1Char('\''), QLatin1Char('\''), TTokenKind::String);
        } else if (c == QLatin1Char('\'')) {
            ReadQuoted(token, c, c, TTokenKind::String);
        } else if (c == QLatin1Char('[')) {
            token.Quoted = true;
            ReadQuoted(token, c, QLatin1Char(']'), TTokenKind::Identifier);
        } else if (c == QLatin1Char('"')) {
            token.Quoted = true;
            ReadQuoted(token, c, c, TTokenKind::Identifier);
        } else if (c == QLatin1Char('@')) {
            ReadName(token, TTokenKind::Variable);
        } else if (IsNameStart(c)) {
            ReadName(token, TTokenKind::Identifier);
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            ReadNumber(token);
        } else if (c == QLatin1Char('$') && (next.isDigit() || next == QLatin1Char('.'))) {
            Advance();
            ReadNumber(token);
            token.Money = true;
        } else if (c == QLatin1Char('?')) {
            token.Kind = TTokenKind::Parameter;
            token.Text = c;
            Advance();
        } else {
            ReadOperator(token);
        }
    }

    // A doubled closing character stands for one literal close: 'it''s' gives it's, and [a]]b]
    // gives a]b.
    void ReadQuoted(TToken& token, QChar open, QChar close, TTokenKind kind) {
        token.Kind = kind;
        const int startLine = m_line;
        Advance(); // the opening quote
        const qsizetype start = m_pos;
        QString value;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == close) {
                if (At(m_pos + 1) == close) {
                    value += c;
                    Advance();
                    Advance();
                    continue;
                }
                Advance();
                token.Text = value;
                return;
            }
            value += c;
            Advance();
        }
        // Unclosed strings and unclosed identifiers report different errors, both with the line
        // where the quote opened.
        if (kind == TTokenKind::String)
            throw ServerErrors::UnclosedQuote(m_text.mid(start), startLine);
        throw EDataError(QStringLiteral("Unclosed quotation mark after the character string %1.")
                             .arg(QString(open) + m_text.mid(start)),
                         105, 15, 1, startLine);
    }

    void ReadName(TToken& token, TTokenKind kind) {
        token.Kind = kind;
        const qsizetype start = m_pos;
        Advance();
        while (m_pos < m_text.size() && IsNamePart(m_text[m_pos]))
            Advance();
        token.Text = m_text.mid(start, m_pos - start);
    }

    void ReadNumber(TToken& token) {
        const qsizetype start = m_pos;
        // Hex literal: Text excludes the 0x, so "0x" alone gives an empty Binary token.
        if (m_text[m_pos] == QLatin1Char('0') &&
            (At(m_pos + 1) == QLatin1Char('x') || At(m_pos + 1) == QLatin1Char('X'))) {
            Advance();
            Advance();
            // isxdigit sees only the low 7 bits, so the second test keeps out non-ASCII characters
            // that would alias a hex digit.
            while (m_pos < m_text.size() && isxdigit(m_text[m_pos].unicode() & 0x7F) &&
                   m_text[m_pos].unicode() < 0x80)
                Advance();
            token.Kind = TTokenKind::Binary;
            token.Text = m_text.mid(start + 2, m_pos - start - 2);
            return;
        }
        while (m_pos < m_text.size() && m_text[m_pos].isDigit())
            Advance();
        if (At(m_pos) == QLatin1Char('.')) {
            Advance();
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                Advance();
        }
        // An exponent is taken only when a digit, or a sign and a digit, follows the e; in "2e" or
        // "2e+" the e is left for the next token. The two Advance calls consume the e and then the
        // sign or first digit.
        if ((At(m_pos) == QLatin1Char('e') || At(m_pos) == QLatin1Char('E')) &&
            (At(m_pos + 1).isDigit() ||
             ((At(m_pos + 1) == QLatin1Char('+') || At(m_pos + 1) == QLatin1Char('-')) &&
              At(m_pos + 2).isDigit()))) {
            Advance();
            Advance();
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                Advance();
        }
        token.Kind = TTokenKind::Number;
        token.Text = m_text.mid(start, m_pos - start);
    }

    void ReadOperator(TToken& token) {
        static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "!<", "!>", "+=", "-=",
                                              "*=", "/=", "%=", "&=", "|=", "^=", "::"};
        token.Kind = TTokenKind::Operator;
        // Two-character operators are tried first so that "<=" is not split; at the end of the
        // text, pair has one character and matches none.
        const QString pair = m_text.mid(m_pos, 2);
        for (const char* op : twoChar) {
            if (pair == QLatin1StringView(op)) {
                token.Text = pair;
                Advance();
                Advance();
                return;
            }
        }
        static const QString single = QStringLiteral("(),.;=<>+-*/%&|^~:");
        const QChar c = m_text[m_pos];
        // A character that starts no token is a syntax error on the current line.
        if (!single.contains(c))
            throw ServerErrors::Syntax(QString(c), m_line);
        token.Text = c;
        Advance();
    }

    // A reference: the text must outlive the scanner, which Tokenize ensures by using the scanner
    // within one call.
    const QString& m_text;
    qsizetype m_pos = 0;
    // Lines count from 1.
    int m_line = 1;
};

} // namespace

std::vector<TToken> Tokenize(const QString& text) {
    return TScanner(text).Run();
}

} // namespace Digest::Embedded
