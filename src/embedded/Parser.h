#pragma once

#include "embedded/SqlTree.h"
#include "embedded/Tokenizer.h"

#include <QHash>
#include <vector>

namespace Digest::Embedded {

/// Parses a Transact-SQL batch into statements. Statements follow one another with or without
/// ";" between them; a CREATE PROCEDURE takes the rest of the batch as its body.
/// \throws EDataError 102/156 with SQL Server's texts for a syntax error, 105 for an open quote
/// A type made with CREATE TYPE … FROM or sp_addtype, by lower-case name.
struct TAliasType {
    TSqlType Type;
    bool NotNull = false;
};
using TAliasTypes = QHash<QString, TAliasType>;

std::vector<TStatementPtr> ParseBatch(const QString& text, const TAliasTypes* aliases = nullptr);

/// True for the words that can never be an alias or a bare name (select, from, where, …).
bool IsReservedWord(const QString& word);

} // namespace Digest::Embedded
