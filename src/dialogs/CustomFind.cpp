/*
 * The find dialog builds on the change dialog. Its constructor adds one check box per editor,
 * ticked when the field's Param has findAnywhere, and gives the editors hints and a criteria
 * background. Execute runs the base pipeline, writes each box back into Param, copies the criteria
 * into the digest's LocateFields and then calls the change handler. WhereTextOf turns every field
 * that has a value into a sub-query, a between or a like condition, and joins them with " and ".
 * The like and sub-query paths overwrite the field's value with its escaped text, so building the
 * text twice over the same set escapes the values twice.
 */
#include "dialogs/CustomFind.h"

#include "core/ArrayFields.h"
#include "core/CommonDigest.h"
#include "core/QueryText.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"

#include <QCheckBox>
#include <QToolButton>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// The background of the criteria editors.
const QColor CriteriaColor(0, 255, 255);

// These three types are compared as a range with between instead of like.
bool IsDateOrTime(ftSL type) {
    return type == ftSLTime || type == ftSLDateTime || type == ftSLDate;
}

} // namespace

TCustomFind::TCustomFind(const TArrayFields& fields, TCommonDigest* digest,
                         const TOperationHooks& hooks, int rowsPerColumn)
    : TCustomChange(fields, digest, hooks, rowsPerColumn) {
    TControlCreator& creator = Creator();
    // The boxes must exist before the loop below, SetCheckBoxHints and PlaceCheckBoxes, all of
    // which read CheckBoxes(i).
    creator.CreateCheckBoxes();
    for (int i = 0; i < creator.EditorCount(); ++i)
        creator.CheckBoxes(i)->setChecked((FieldSet().Item(i)->Param() & findAnywhere) != 0);
    SetCheckBoxHints(u"Поиск в произвольном месте поля \""_s);
    PlaceCheckBoxes();
    for (int i = 0; i < creator.EditorCount(); ++i) {
        QWidget* editor = creator.Editors(i);
        SetControlHint(editor,
                       u"Критерий отбора по полю \""_s + FieldSet().Item(i)->DisplayName() + u'"');
        QPalette palette = editor->palette();
        // Base and Button both take the criteria color, so editors that paint either role show it.
        palette.setColor(QPalette::Base, CriteriaColor);
        palette.setColor(QPalette::Button, CriteriaColor);
        editor->setPalette(palette);
        editor->setAutoFillBackground(true);
    }
    // TCustomFilter's constructor sets these again after this one, so its title and OK hint are
    // the ones that show.
    Form().setWindowTitle(u"Поиск"_s);
    SetControlHint(Form().btnOk(), u"Отбор записей (Enter)"_s);
}

// The prefix carries the opening quote and the display name is closed with one, as in `..."Name"`.
void TCustomFind::SetCheckBoxHints(const QString& prefix) {
    for (int i = 0; i < Creator().EditorCount(); ++i)
        SetControlHint(Creator().CheckBoxes(i), prefix + FieldSet().Item(i)->DisplayName() + u'"');
}

void TCustomFind::ClearFields() {
    // Unticking every box means that a cleared form searches from the start of the field again
    // when it is next accepted.
    TCustomChange::ClearFields();
    for (int i = 0; i < Creator().EditorCount(); ++i)
        Creator().CheckBoxes(i)->setChecked(false);
}

bool TCustomFind::Execute() {
    // A cancelled dialog, or an empty field set, returns here before any Param or LocateFields is
    // touched.
    if (!TCustomChange::Execute())
        return false;
    for (int i = FieldSet().Count() - 1; i >= 0; --i) {
        TFieldInfo& field = *FieldSet().Item(i);
        const bool anywhere = Creator().CheckBoxes(i)->isChecked();
        // Only the findSubRequest bit survives; the box then adds findAnywhere or findFromStart.
        // For example, findSubRequest|findAnywhere with an unticked box becomes
        // findSubRequest|findFromStart.
        field.SetParam((field.Param() & findSubRequest) |
                       (anywhere ? findAnywhere : findFromStart));
    }
    // Without a digest nothing is mirrored and the handler does not run.
    if (Digest()) {
        MirrorIntoLocateFields();
        if (m_locateFieldsChanged)
            m_locateFieldsChanged();
    }
    return true;
}

void TCustomFind::MirrorIntoLocateFields() {
    TArrayFields& locate = Digest()->SLFields().LocateFields();
    // The loop walks backwards and moves each new field to position 0. New fields A then B in the
    // set are handled as B then A, so they end up at the head in the order A, B.
    for (int i = FieldSet().Count() - 1; i >= 0; --i) {
        const TFieldInfo& field = *FieldSet().Item(i);
        if (locate.Exists(field.Name())) {
            // A field that LocateFields already has is passed to Add and is not moved; a field
            // that is new is added only when it has a value.
            locate.Add(field);
        } else if (!field.Value().isEmpty()) {
            // The last criteria entered lead the quick-locate bar.
            locate.Add(field);
            locate.MoveField(field.Name(), 0);
        }
    }
}

QString TCustomFind::GetWhereText() {
    return BuildWhereText(FieldSet());
}

QString TCustomFind::BuildWhereText(TArrayFields& fields) {
    return WhereTextOf(fields, Digest());
}

QString TCustomFind::WhereTextOf(TArrayFields& fields, TCommonDigest* digest) {
    QString text;
    for (const auto& item : fields) {
        TFieldInfo& field = *item;
        if (field.Value().isEmpty())
            continue;
        QString condition;
        // The sub-query flag wins over the type, so a date field flagged findSubRequest still gets
        // a sub-query.
        if (field.Param() & findSubRequest)
            condition = GetSubRequestCondition(field, digest);
        else if (IsDateOrTime(field.FieldType()))
            condition = QuoteQualifiedName(field.Name()) + GetBetweenCondition(field);
        else
            condition = QuoteQualifiedName(field.Name()) +
                        GetLikeCondition(field, (field.Param() & findAnywhere) != 0);
        // An empty condition comes from a sub-query field without a procedure, or whose procedure
        // declined. It is skipped so no dangling " and " is written.
        if (condition.isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += condition;
    }
    return text;
}

// For example, "ab_c" with Anywhere gives " like '%ab/_c%' escape('/')". A list field gives " like
// 'ab/_c' escape('/')", which has no wildcard and so matches exactly.
QString TCustomFind::GetLikeCondition(TFieldInfo& field, bool anywhere) {
    const bool list = field.FieldType() == ftSLList;
    QString text = u" like '"_s;
    if (anywhere && !list)
        text += u'%';
    // The server writes a number with a decimal point; the user may type a comma, as in the
    // change forms.
    if (field.FieldType() == ftSLFloat)
        field.SetValue(QString(field.Value()).replace(u',', u'.'));
    field.SetValue(EscapeLikeValue(field.Value()));
    text += field.Value();
    if (!list)
        text += u'%';
    return text + u"' escape('/')"_s;
}

QString TCustomFind::GetBetweenCondition(const TFieldInfo& field) {
    // When SplitRange rejects the text, both bounds are empty strings.
    const TRangeText range = SplitRange(field.Value());
    // The parts come from a mask; doubling quotes keeps a value from elsewhere a literal.
    const QString from = range.Ok ? QuoteStr(range.From) : QString();
    const QString to = range.Ok ? QuoteStr(range.To) : QString();
    return u" between '"_s + from + u"' and '"_s + to + u"'"_s;
}

// During the call the digest's active field is this field, which holds the escaped value. The
// procedure gets Column preset to "GetSubRequest" and returns the column name in it. For example,
// "t.id" and "select id from x" give "t.id in (select id from x)".
QString TCustomFind::GetSubRequestCondition(TFieldInfo& field, TCommonDigest* digest) {
    const TFieldProc input = field.ProcInput();
    if (!input)
        return {};
    field.SetValue(EscapeLikeValue(field.Value()));
    if (digest)
        digest->SetActiveField(&field);
    QVariant subQuery;
    QVariant column(u"GetSubRequest"_s);
    if (!input(subQuery, column, digest))
        return {};
    return column.toString() + u" in ("_s + subQuery.toString() + u")"_s;
}

// For example, "50%_a" becomes "50/%/_a".
QString TCustomFind::EscapeLikeValue(const QString& text) {
    QString result = text;
    // The escape character goes first, so the slashes added after it are not doubled.
    for (const QChar c : {u'/', u'%', u'[', u']', u'^', u'_'})
        result.replace(c, QString(u'/') + c);
    return QuoteStr(result);
}

} // namespace Digest
