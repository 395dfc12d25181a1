/*
 * Turns the change dialog into a group editor. Each editor gets a check box, and starts disabled
 * together with its label. ActivationClick enables an editor only while its box is ticked; it is
 * reached through RunHandler and finds the field by the box's tag. GetGroupSetText then assigns
 * only the ticked fields, using the same quoting and literal helpers as the single-record update.
 */
#include "dialogs/CustomUpdateGroup.h"

#include "core/ArrayFields.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomUpdateGroup::TCustomUpdateGroup(const TArrayFields& fields, TCommonDigest* digest,
                                       const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    TControlCreator& creator = Creator();
    creator.CreateCheckBoxes();
    for (int i = 0; i < creator.EditorCount(); ++i) {
        const QString name = FieldSet().Item(i)->DisplayName();
        QWidget* editor = creator.Editors(i);
        // Editors start disabled to match the unticked box set below. After that, ActivationClick
        // keeps each editor and its box in step.
        editor->setEnabled(false);
        SetControlHint(editor, u"Новое значение поля \""_s + name + u"\" для выделенных записей"_s);
        QCheckBox* box = creator.CheckBoxes(i);
        SetControlHint(box, u"Активировать групповое редактирование поля \""_s + name + u'"');
        // A box is hidden when its editor is hidden, so the user cannot tick a field they cannot
        // see.
        box->setVisible(!editor->isHidden());
        creator.Labels(i)->setEnabled(false);
        box->setChecked(false);
        // The handler captures the box, so ActivationClick can read the field index from the box's
        // tag. RunHandler turns an exception from the handler into an error box.
        QObject::connect(box, &QCheckBox::clicked, &Form(),
                         [this, box] { RunHandler([this, box] { ActivationClick(box); }); });
    }
    PlaceCheckBoxes();
    Form().setWindowTitle(u"Групповое редактирование"_s);
    SetControlHint(Form().btnOk(), u"Редактировать (Enter)"_s);
}

void TCustomUpdateGroup::ActivationClick(QObject* sender) {
    const int i = ControlTag(sender);
    TControlCreator& creator = Creator();
    // A sender without a tag (ControlTag gives -1) or with an index past the editors is ignored.
    if (i < 0 || i >= creator.EditorCount())
        return;
    const bool ticked = creator.CheckBoxes(i)->isChecked();
    creator.Editors(i)->setEnabled(ticked);
    creator.Labels(i)->setEnabled(ticked);
}

QString TCustomUpdateGroup::GetGroupSetText() const {
    QStringList assignments;
    for (int i = 0; i < FieldSet().Count(); ++i) {
        const QCheckBox* box = Creator().CheckBoxes(i);
        // A field whose check box is null is left out, just like an unticked one.
        if (!box || !box->isChecked())
            continue;
        assignments.append(QuoteName(FieldSet().Item(i)->Name()) + u" = "_s + ValueLiteral(i));
    }
    return assignments.join(u", "_s);
}

} // namespace Digest
