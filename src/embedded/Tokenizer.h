#pragma once

#include <QString>
#include <vector>

namespace Digest::Embedded {

/// Kinds of Transact-SQL tokens.
enum class TTokenKind {
    Identifier, ///< a name or keyword; Quoted tells [bracketed] and "quoted" names apart
    Variable,   ///< @name or @@name
    String,     ///< '…' or N'…'; Text holds the value with quotes undoubled
    Number,     ///< 12, 1.5, 2e3
    Binary,     ///< 0x0A0B
    Parameter,  ///< ? (a value bound by the caller)
    Operator,   ///< punctuation and operators: ( ) , . ; = <> <= >= != + - * / % & | ^ ~
    End,        ///< end of the text
};

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    QString Text;         ///< the value: unquoted name, string contents, operator, number text
    bool Quoted = false;  ///< a [bracketed] or "quoted" identifier (never a keyword)
    bool Unicode = false; ///< an N'…' literal
    bool Money = false;   ///< a $12.50 literal: a number of type money
    int Line = 1;
    int Offset = 0; ///< position of the token's first character in the batch text

    /// True for an unquoted identifier equal to Word, ignoring case.
    bool IsKeyword(const char* word) const;
    /// True for the operator Op.
    bool IsOperator(const char* op) const;
};

/// Splits a Transact-SQL batch into tokens, skipping blanks and comments.
/// \throws EDataError 105 for an unclosed quotation mark, 102 for a character that starts no token,
/// 8623 for a batch of more than a million tokens
std::vector<TToken> Tokenize(const QString& text);

} // namespace Digest::Embedded
