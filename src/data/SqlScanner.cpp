#include "data/SqlScanner.h"

namespace Digest {

namespace {

// End of a text opened at Pos and closed by Close, where Close doubled stands for itself.
qsizetype QuotedEnd(QStringView sql, qsizetype pos, QChar close) {
    for (qsizetype i = pos + 1; i < sql.size(); ++i) {
        if (sql[i] != close)
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

qsizetype LineCommentEnd(QStringView sql, qsizetype pos) {
    const qsizetype end = sql.indexOf(u'\n', pos);
    return end < 0 ? sql.size() : end;
}

qsizetype BlockCommentEnd(QStringView sql, qsizetype pos) {
    int depth = 0;
    qsizetype i = pos;
    while (i + 1 < sql.size()) {
        if (sql[i] == u'/' && sql[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (sql[i] == u'*' && sql[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

} // namespace

TSqlSpan SqlSpanAt(QStringView sql, qsizetype pos) {
    const QChar c = sql[pos];
    const QChar next = pos + 1 < sql.size() ? sql[pos + 1] : QChar();
    if (c == u'\'' || c == u'"' || c == u'`')
        return {TSqlSpanKind::QuotedText, pos, QuotedEnd(sql, pos, c)};
    if (c == u'[')
        return {TSqlSpanKind::BracketedName, pos, QuotedEnd(sql, pos, u']')};
    if (c == u'-' && next == u'-')
        return {TSqlSpanKind::Comment, pos, LineCommentEnd(sql, pos)};
    if (c == u'/' && next == u'*')
        return {TSqlSpanKind::Comment, pos, BlockCommentEnd(sql, pos)};
    return {TSqlSpanKind::Code, pos, pos + 1};
}

} // namespace Digest
