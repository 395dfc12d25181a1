/*
 * Small helpers shared by the generated dialogs. They keep a field index on a control as a dynamic
 * "Tag" property, set one hint as both the tool tip and the status tip, and show a signal
 * handler's exception in an error box.
 */
#include "dialogs/DialogControls.h"

#include "core/DigestError.h"
#include "core/UserInterface.h"

#include <QVariant>
#include <QWidget>

namespace Digest {

namespace {

constexpr char TagProperty[] = "Tag";

} // namespace

void SetControlTag(QObject* control, int tag) {
    if (control)
        control->setProperty(TagProperty, tag);
}

int ControlTag(const QObject* control) {
    if (!control)
        return -1;
    const QVariant tag = control->property(TagProperty);
    bool ok = false;
    const int value = tag.toInt(&ok);
    // A missing property and one that does not convert to int both give -1, so -1 is the single
    // "no field" answer.
    return tag.isValid() && ok ? value : -1;
}

void SetControlHint(QWidget* control, const QString& hint) {
    control->setToolTip(hint);
    control->setStatusTip(hint);
}

QString ControlHint(const QWidget* control) {
    return control ? control->toolTip() : QString();
}

void RunHandler(const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        // Only std::exception is caught. The message box opens after the catch block has ended.
        message = ErrorText(e);
    }
    CurrentUserInterface().MessageBox(message, dkError, {dbOK});
}

} // namespace Digest
