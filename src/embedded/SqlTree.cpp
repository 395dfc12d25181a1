/*
 * Defines the tree types' special members here, where TSelect and TWindow are complete, so their
 * unique_ptr members can be destroyed, plus two name helpers.
 */
#include "embedded/SqlTree.h"

namespace Digest::Embedded {

TExpr::TExpr() = default;
TExpr::~TExpr() = default;
TSelect::TSelect() = default;
TSelect::~TSelect() = default;
TStatement::~TStatement() = default;

QString LastName(const QStringList& parts) {
    return parts.isEmpty() ? QString() : parts.last();
}

QString JoinName(const QStringList& parts) {
    return parts.join(QLatin1Char('.'));
}

} // namespace Digest::Embedded
