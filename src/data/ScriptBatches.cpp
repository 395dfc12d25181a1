#include "data/ScriptBatches.h"

namespace Digest {

QList<TScriptBatch> SplitScriptBatches(const QString& script) {
    QList<TScriptBatch> batches;
    TScriptBatch current;
    int lineNumber = 0;
    const auto flush = [&] {
        if (!current.Text.trimmed().isEmpty())
            batches.append(current);
        current = {};
        current.FirstLine = lineNumber + 1;
    };
    QStringList lines = script.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the script's final line break ends its last line
    for (const QString& rawLine : lines) {
        ++lineNumber;
        QString line = rawLine;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0) {
            flush();
            continue;
        }
        if (current.Text.isEmpty())
            current.FirstLine = lineNumber;
        current.Text += line + QLatin1Char('\n');
    }
    flush();
    return batches;
}

} // namespace Digest
