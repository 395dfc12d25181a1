/*
 * Gives the change dialog the insert title and OK hint. GetInsertText pairs each field's quoted
 * name with ValueLiteral(i) in set order, so the two lists always have equal length.
 */
#include "dialogs/CustomInsert.h"

#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"

#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomInsert::TCustomInsert(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    Form().setWindowTitle(u"Добавление нового элемента"_s);
    SetControlHint(Form().btnOk(), u"Добавить (Enter)"_s);
}

QString TCustomInsert::GetInsertText() const {
    QStringList columns;
    QStringList values;
    for (int i = 0; i < FieldSet().Count(); ++i) {
        columns.append(QuoteName(FieldSet().Item(i)->Name()));
        values.append(ValueLiteral(i));
    }
    // Columns are joined by ", " and values by ","; two fields give " (A, B) values (1,'x') ",
    // with A and B written as QuoteName writes them.
    return u" ("_s + columns.join(u", "_s) + u") values ("_s + values.join(u',') + u") "_s;
}

} // namespace Digest
