#pragma once

#include <QString>
#include <vector>

namespace Digest {

class TRecordBuffer;

/// A local filter expression: conditions "[Name] = 'text'" joined by " and "; a value ending in
/// "*" matches by prefix, '' inside a value stands for one quote and "[*]" for a star of the value
/// itself. Names may be written without brackets, numbers without quotes.
class TFilterExpression {
public:
    /// One "[Name] = 'value'" of the expression.
    struct TCondition {
        /// The field compared.
        QString FieldName;
        /// The value, without its quotes and the trailing star of a prefix.
        QString Value;
        /// The value ended in "*": a field starting with it matches.
        bool Prefix = false;
    };

    TFilterExpression() = default;
    /// \throws EDataError naming the place of the fault
    explicit TFilterExpression(const QString& text);

    /// Whether there is no condition (every row matches).
    bool IsEmpty() const { return m_conditions.empty(); }
    /// The conditions, in order.
    const std::vector<TCondition>& Conditions() const { return m_conditions; }

    /// The column of Buffer for each condition. \throws EDataError for an unknown field
    std::vector<int> Resolve(const TRecordBuffer& buffer) const;
    /// True when Row of Buffer meets every condition; Columns comes from Resolve().
    bool Matches(const TRecordBuffer& buffer, qsizetype row, const std::vector<int>& columns,
                 Qt::CaseSensitivity sensitivity) const;

private:
    std::vector<TCondition> m_conditions;
};

} // namespace Digest
