#include "dialogs/CustomUpdate.h"

#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"

#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomUpdate::TCustomUpdate(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    Form().setWindowTitle(u"Редактирование"_s);
    SetControlHint(Form().btnOk(), u"Сохранить изменения"_s);
}

QString TCustomUpdate::GetSetText() const {
    QStringList assignments;
    for (const auto& field : FieldSet())
        assignments.append(field->Name() + u" = "_s + FieldToSQL(*field, u"N"_s));
    return assignments.join(u", "_s);
}

} // namespace Digest
