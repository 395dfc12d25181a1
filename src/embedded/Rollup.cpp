// GROUP BY … WITH ROLLUP and WITH CUBE, which SQLite lacks: one select per grouping set, the
// terms a set leaves out read as NULL and GROUPING() of them as 1, joined by UNION ALL.
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

QString TTranslator::TImpl::GroupingSetsSql(const TSelect& select, const TScope* outer,
                                            std::vector<TOutputColumn>& columns, bool aliasAll,
                                            const std::vector<const TColumnMeta*>* targets) {
    const size_t terms = select.GroupBy.size();
    if (terms > 12)
        throw ServerErrors::NotSupported(QStringLiteral("ROLLUP or CUBE of more than 12 terms"));
    // ROLLUP drops terms from the right; CUBE takes every subset. The full set comes first.
    std::vector<std::vector<bool>> sets;
    if (select.Cube) {
        for (size_t mask = (size_t(1) << terms); mask-- > 0;) {
            std::vector<bool> set(terms);
            for (size_t i = 0; i < terms; ++i)
                set[i] = (mask >> (terms - 1 - i)) & 1;
            sets.push_back(set);
        }
    } else {
        for (size_t keep = terms + 1; keep-- > 0;) {
            std::vector<bool> set(terms);
            for (size_t i = 0; i < keep; ++i)
                set[i] = true;
            sets.push_back(set);
        }
    }
    QStringList branches;
    for (size_t i = 0; i < sets.size(); ++i) {
        GroupKept = sets[i];
        OrderSuppressed = i + 1 < sets.size(); // the last select's ORDER BY sorts the union
        std::vector<TOutputColumn> branchColumns;
        branches.append(SelectSql(select, outer, branchColumns, aliasAll, targets));
        if (i == 0)
            columns = branchColumns;
        for (size_t c = 0; c < columns.size() && c < branchColumns.size(); ++c)
            columns[c].Nullable = true;
    }
    GroupKept.clear();
    OrderSuppressed = false;
    return branches.join(QStringLiteral(" UNION ALL "));
}

} // namespace Digest::Embedded
