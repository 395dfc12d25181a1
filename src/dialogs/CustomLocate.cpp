/*
 * Only sets the change dialog's title and OK hint. After acceptance, the names and values of the
 * fields with a value are gathered in set order, so the n-th name matches the n-th value, and both
 * go to the main query's Locate.
 */
#include "dialogs/CustomLocate.h"

#include "core/ArrayFields.h"
#include "core/CommonDigest.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"

#include <QToolButton>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomLocate::TCustomLocate(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    Form().setWindowTitle(u"Переход на запись"_s);
    SetControlHint(Form().btnOk(), u"Осуществить переход"_s);
}

QString TCustomLocate::GetLocateFieldNames() const {
    QStringList names;
    for (const auto& field : FieldSet())
        if (!field->Value().isEmpty())
            names.append(field->GetShortName());
    return names.join(u';');
}

// A blob field with a value still counts in the names, since GetLocateFieldNames looks only at
// Value, but its value is passed as an empty string.
QString TCustomLocate::GetLocateValue(const TFieldInfo& field) {
    return field.FieldType() == ftSLBlob ? QString() : field.Value();
}

QVariant TCustomLocate::GetLocateValues() const {
    QVariantList values;
    for (const auto& field : FieldSet())
        if (!field->Value().isEmpty())
            values.append(GetLocateValue(*field));
    // For example, fields a="1" and b="2" give the names "a;b" and a two-element list; a single
    // field gives its bare value.
    if (values.isEmpty())
        return {};
    if (values.size() == 1)
        return values.first();
    return values;
}

bool TCustomLocate::LocateRecord() {
    const QString names = GetLocateFieldNames();
    if (names.isEmpty() || !Digest())
        return false;
    // Any std::exception from Locate becomes false, so the caller cannot tell an error from "not
    // found".
    try {
        return Digest()->Query()->Locate(names, GetLocateValues(), loCaseInsensitive);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Digest
