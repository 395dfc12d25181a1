/*
 * Snapshots each field's editor text and value when the dialog is made, then compares them with
 * the current ones to build the SQL set clause of the edited record. GetSetText and ChangedFields
 * both walk the field set through IsChanged, so they pick the same fields in the same order.
 * IsChanged reads the fields' current display values and values, so its answers mean something
 * once the editors' input has reached the fields.
 */
#include "dialogs/CustomUpdate.h"

#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"

#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomUpdate::TCustomUpdate(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    Form().setWindowTitle(u"Редактирование"_s);
    SetControlHint(Form().btnOk(), u"Сохранить изменения"_s);
    for (int i = 0; i < FieldSet().Count(); ++i) {
        // Both snapshot lists get one entry per field, indexed like the field set, so IsChanged(i)
        // finds field i's starting text and value at index i.
        m_initialTexts.append(Creator().GetValue(i).toString());
        m_initialValues.append(FieldSet().Item(i)->Value());
    }
}

bool TCustomUpdate::IsChanged(int i) const {
    const TFieldInfo& field = *FieldSet().Item(i);
    switch (field.ProcMode()) {
    case modeNotCall:
    case modeUserWithEdit:
        // The display value holds the editor's text once the input is collected. An editor
        // that cannot hold the whole value (a long memo) changes nothing while left alone.
        return field.DisplayValue() != m_initialTexts[i] ||
               (field.Value() != field.DisplayValue() && field.Value() != m_initialValues[i]);
    case modeAuto:
    case modeUser:
        break;
    }
    // For modeAuto and modeUser the editor text is not compared: only the value is checked against
    // the snapshot.
    return field.Value() != m_initialValues[i];
}

QString TCustomUpdate::GetSetText() const {
    QStringList assignments;
    for (int i = 0; i < FieldSet().Count(); ++i)
        if (IsChanged(i))
            assignments.append(QuoteName(FieldSet().Item(i)->Name()) + u" = "_s + ValueLiteral(i));
    return assignments.join(u", "_s);
}

QStringList TCustomUpdate::ChangedFields() const {
    QStringList names;
    for (int i = 0; i < FieldSet().Count(); ++i)
        if (IsChanged(i))
            names.append(FieldSet().Item(i)->Name());
    return names;
}

} // namespace Digest
