#include "data/Params.h"

#include "data/DataError.h"
#include "data/SqlScanner.h"

namespace Digest {

void TParam::SetValue(const QVariant& value) {
    m_value = value;
    m_bound = true;
}

void TParam::Clear() {
    m_value = QVariant();
    m_bound = false;
}

TParams::TParams() = default;
TParams::~TParams() = default;

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// One pass over the text: quoted texts, bracketed names and comments are copied as they are,
// since the drivers skip "?" there too and values must stay in step with the markers they see.
void TParams::Parse(const QString& sql) {
    std::vector<std::unique_ptr<TParam>> items;
    std::vector<int> occurrences;
    QString out;
    out.reserve(sql.size());

    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const TSqlSpan span = SqlSpanAt(sql, i);
        if (span.Kind != TSqlSpanKind::Code) {
            out += QStringView(sql).mid(i, span.End - i);
            i = span.End;
            continue;
        }
        const QChar c = sql[i];
        if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QLatin1Char(':');
                i += 2;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && IsNameChar(sql[end]))
                ++end;
            if (end == i + 1) {
                out += c;
                ++i;
                continue;
            }
            const QString name = sql.mid(i + 1, end - i - 1);
            int index = -1;
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k]->Name().compare(name, Qt::CaseInsensitive) == 0)
                    index = static_cast<int>(k);
            if (index < 0) {
                auto param = std::make_unique<TParam>(name);
                items.push_back(std::move(param));
                index = static_cast<int>(items.size()) - 1;
            }
            occurrences.push_back(index);
            out += QLatin1Char('?');
            i = end;
        } else {
            out += c;
            ++i;
        }
    }

    m_items = std::move(items);
    m_occurrences = std::move(occurrences);
    m_driverSql = std::move(out);
}

TParam* TParams::FindParam(const QString& name) const {
    for (const auto& item : m_items)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
    if (TParam* param = FindParam(name))
        return *param;
    throw EDataError(QStringLiteral("Parameter '%1' not found.").arg(name));
}

} // namespace Digest
