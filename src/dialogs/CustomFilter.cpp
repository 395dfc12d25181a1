#include "dialogs/CustomFilter.h"

#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"

#include <QCheckBox>
#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomFilter::TCustomFilter(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomFind(fields, digest, hooks, rowsPerColumn) {
    Form().setWindowTitle(u"Переход на запись"_s);
    SetControlHint(Form().btnOk(), u"Осуществить переход"_s);
    SetCheckBoxHints(u"Полное совпадение значения для поля \""_s);
}

QString TCustomFilter::GetFilterText() const {
    QString text;
    for (int i = 0; i < FieldSet().Count(); ++i) {
        const TFieldInfo& field = *FieldSet().Item(i);
        if (field.Value().isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        // The filter sees the result's columns, which carry no table prefix; a quote inside the
        // value is written twice so it cannot end the value, and a star of the value is written
        // "[*]" so a full match stays literal.
        text += u'[' + field.GetShortName() + u"] = '"_s +
                QuoteStr(field.Value()).replace(u"*"_s, u"[*]"_s);
        const QCheckBox* box = Creator().CheckBoxes(i);
        if (box && !box->isChecked() && field.FieldType() == ftSLString)
            text += u'*';
        text += u'\'';
    }
    return text;
}

} // namespace Digest
