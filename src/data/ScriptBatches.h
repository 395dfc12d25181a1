#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

/// One batch of a script and the line of the script it starts on (1-based).
struct TScriptBatch {
    QString Text;
    int FirstLine = 1;
};

/// Splits a script into batches at lines that hold only "GO" (any case, blanks around), the way
/// sqlcmd does: by lines, so a GO line inside a string literal still ends the batch. Batches
/// holding only blanks are left out.
QList<TScriptBatch> SplitScriptBatches(const QString& script);

} // namespace Digest
