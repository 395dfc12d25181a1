#pragma once

#include <QString>

class QWidget;

namespace Digest {

class TCommonDigest;

// The texts a digest's frame shows: its status bar, its row-limit dialog and its diagnostics
// memo. Lines of the memo end with CR LF.

/// The decimal digits in groups of three from the right, one blank between groups: 1 234 567.
QString GroupDigits(qint64 value);

/// Status bar panel 0 before the first count.
QString NotCountedText();
/// Status bar panel 0: "Всего записей: " and the count with grouped digits.
QString RecordCountText(qint64 count);
/// The read-state label while rows are still coming: how many are there.
QString ReadingText(qint64 rows);
/// The read-state label when the read stopped before the end: how many rows are there.
QString PartialReadText(qint64 rows);
/// Status bar panel 1: "Отмечено: " and the number of marks.
QString SelectedCountText(int count);
/// Status bar panel 2, under the row-limit label.
QString TopCountCaption();
/// The row-limit label: "Все" for no limit, else the number.
QString TopCountText(int topCount);

QString TopCountInputCaption();
QString TopCountInputPrompt();
QString TopCountIntegerError();

/// What the memo first holds.
QString InfoMemoInitialText();
/// The memo's text for Ctrl+M: the statement the digest ran last.
QString CurrentRequestText(const TCommonDigest& digest);
/// The host form's caption and size, or the text saying it could not be found.
QString FormDescription(const QWidget* hostForm);
/// The memo's text for Ctrl+Alt+I: last statements, the form, the marks and the field sets.
QString ExtendedInfoText(TCommonDigest& digest, const QWidget* hostForm);

/// The question before a digest's saved settings are deleted: its own window closes afterwards,
/// a digest in a caller's control stays with its discovered layout.
QString DeleteSettingsQuestion(bool ownWindow = true);

} // namespace Digest
