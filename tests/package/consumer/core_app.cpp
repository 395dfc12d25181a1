#include "DigestVersion.h"
#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"

#include <cstdio>

int main() {
    Digest::TArrayFields fields(QStringLiteral("Test"));
    std::printf("%s %d\n", DIGEST_VERSION,
                static_cast<int>(Digest::QuoteStr(QStringLiteral("'")).size()));
    return fields.Count();
}
