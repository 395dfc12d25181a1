#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace Digest {

/// The index of the field a generated control serves, kept on the control as the forms' Tag.
void SetControlTag(QObject* control, int tag);
/// The control's Tag; -1 for a control without one (or no control).
int ControlTag(const QObject* control);

/// The hint of a control: shown as its tool tip and in the status bar of its form.
void SetControlHint(QWidget* control, const QString& hint);
/// The hint set by SetControlHint.
QString ControlHint(const QWidget* control);

/// Runs the handler of a control's signal. An error it raises is shown to the user in an error
/// box: the event loop that called the handler cannot carry it further.
void RunHandler(const std::function<void()>& handler);

} // namespace Digest
