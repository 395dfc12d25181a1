#include "data/FilterExpression.h"

#include "data/DataError.h"
#include "data/RecordBuffer.h"

namespace Digest {

namespace {

// Reads the expression left to right; every fault names its 1-based position.
class TFilterParser {
public:
    explicit TFilterParser(const QString& text)
        : m_text(text) {}

    std::vector<TFilterExpression::TCondition> Parse() {
        std::vector<TFilterExpression::TCondition> conditions;
        SkipSpaces();
        if (AtEnd())
            return conditions;
        for (;;) {
            conditions.push_back(Condition());
            SkipSpaces();
            if (AtEnd())
                return conditions;
            if (!TakeWord(QStringLiteral("and")))
                Fail(QStringLiteral("expected \"and\""));
            SkipSpaces();
        }
    }

private:
    TFilterExpression::TCondition Condition() {
        TFilterExpression::TCondition condition;
        condition.FieldName = Name();
        SkipSpaces();
        if (AtEnd() || m_text[m_pos] != QLatin1Char('='))
            Fail(QStringLiteral("expected \"=\""));
        ++m_pos;
        SkipSpaces();
        condition.Value = Value();
        if (condition.Value.endsWith(QLatin1Char('*')) && !m_literalStarLast) {
            condition.Value.chop(1);
            condition.Prefix = true;
        }
        return condition;
    }

    QString Name() {
        if (AtEnd())
            Fail(QStringLiteral("expected a field name"));
        if (m_text[m_pos] == QLatin1Char('[')) {
            const qsizetype end = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
            if (end < 0)
                Fail(QStringLiteral("missing \"]\""));
            const QString name = m_text.mid(m_pos + 1, end - m_pos - 1).trimmed();
            if (name.isEmpty())
                Fail(QStringLiteral("empty field name"));
            m_pos = end + 1;
            return name;
        }
        const qsizetype start = m_pos;
        while (!AtEnd() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        if (m_pos == start)
            Fail(QStringLiteral("expected a field name"));
        return m_text.mid(start, m_pos - start);
    }

    QString Value() {
        m_literalStarLast = false;
        if (AtEnd())
            Fail(QStringLiteral("expected a value"));
        if (m_text[m_pos] == QLatin1Char('\'')) {
            const qsizetype start = m_pos;
            QString value;
            ++m_pos;
            for (;;) {
                if (AtEnd()) {
                    m_pos = start;
                    Fail(QStringLiteral("unterminated quoted value"));
                }
                const QChar c = m_text[m_pos++];
                // "[*]" is a star of the value itself, never the mark of a prefix.
                if (c == QLatin1Char('[') &&
                    QStringView(m_text).mid(m_pos, 2) == QLatin1StringView("*]")) {
                    value += QLatin1Char('*');
                    m_literalStarLast = true;
                    m_pos += 2;
                    continue;
                }
                if (c != QLatin1Char('\'')) {
                    value += c;
                    m_literalStarLast = false;
                    continue;
                }
                if (!AtEnd() && m_text[m_pos] == QLatin1Char('\'')) {
                    value += c;
                    m_literalStarLast = false;
                    ++m_pos;
                    continue;
                }
                return value;
            }
        }
        const qsizetype start = m_pos;
        while (!AtEnd() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.') ||
                            m_text[m_pos] == QLatin1Char('-') || m_text[m_pos] == QLatin1Char('+')))
            ++m_pos;
        if (m_pos == start)
            Fail(QStringLiteral("expected a quoted value or a number"));
        return m_text.mid(start, m_pos - start);
    }

    bool TakeWord(const QString& word) {
        const qsizetype end = m_pos + word.size();
        if (end > m_text.size() ||
            QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (end < m_text.size() && !m_text[end].isSpace())
            return false;
        m_pos = end;
        return true;
    }

    void SkipSpaces() {
        while (!AtEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }

    [[noreturn]] void Fail(const QString& what) const {
        throw EDataError(QStringLiteral("Filter expression: %1 at position %2 in \"%3\".")
                             .arg(what)
                             .arg(m_pos + 1)
                             .arg(m_text));
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    // The value just read ends in a star written as "[*]".
    bool m_literalStarLast = false;
};

} // namespace

TFilterExpression::TFilterExpression(const QString& text)
    : m_conditions(TFilterParser(text).Parse()) {}

std::vector<int> TFilterExpression::Resolve(const TRecordBuffer& buffer) const {
    std::vector<int> columns;
    columns.reserve(m_conditions.size());
    for (const TCondition& condition : m_conditions) {
        const int column = buffer.IndexOf(condition.FieldName);
        if (column < 0)
            throw EDataError(QStringLiteral("Filter expression: field '%1' not found.")
                                 .arg(condition.FieldName));
        columns.push_back(column);
    }
    return columns;
}

bool TFilterExpression::Matches(const TRecordBuffer& buffer, qsizetype row,
                                const std::vector<int>& columns,
                                Qt::CaseSensitivity sensitivity) const {
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        const TCondition& condition = m_conditions[i];
        const QString text = buffer.AsString(row, columns[i]);
        const bool match = condition.Prefix ? condition.Value.isEmpty() ||
                                                  text.startsWith(condition.Value, sensitivity)
                                            : text.compare(condition.Value, sensitivity) == 0;
        if (!match)
            return false;
    }
    return true;
}

} // namespace Digest
