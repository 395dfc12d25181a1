#pragma once

#include <QString>

namespace Digest {

class TDriverSession;

/// Products in the sample database unless more are asked for.
constexpr int DefaultSampleProducts = 504;

/// The Transact-SQL script that creates the sample tables (batches separated by GO lines).
QString SampleSchemaScript();

/// Creates the sample tables in the session's empty database and fills them: ProductCount
/// products with plausible names, numbers, colours and prices, and a few documents for some of
/// them. The same count always gives the same rows. \throws EDataError
void CreateSampleDatabase(TDriverSession& session, int productCount = DefaultSampleProducts);

} // namespace Digest
