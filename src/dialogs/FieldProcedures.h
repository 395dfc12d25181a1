#pragma once

#include "core/FieldTypes.h"

#include <QString>
#include <QVariant>

namespace Digest {

/// The text of a list editor that stands for no value.
inline constexpr char16_t NotSetListText[] = u"Не задано";

/// Value := the chosen text, or empty for "Не задано". Always true.
bool ListValueInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

/// The range dialog on the ends of DisplayValue ("с " from " по " to); on OK both arguments
/// receive the edited range. \returns whether the user confirmed
bool DateTimeRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);
bool DateRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);
bool TimeRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

/// The calendar on DisplayValue; DisplayValue := the choice ("dd.mm.yyyy hh:nn:ss", empty for
/// the empty choice, unchanged on cancel), and Value := the choice when it differs. Always true.
bool DateTimeCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);
bool DateCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);
bool TimeCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

/// A multi-line text dialog on Value; both arguments receive the text.
/// \returns whether the user confirmed
bool TextInput(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

/// Both ends of a range criterion read as a date-time, a date or a time, and the end is not
/// before the start; an empty criterion passes.
bool CheckDateTimeRange(const QString& value, TArrayFields* fields, TCommonDigest* digest,
                        QString& errorText);
bool CheckDateRange(const QString& value, TArrayFields* fields, TCommonDigest* digest,
                    QString& errorText);
bool CheckTimeRange(const QString& value, TArrayFields* fields, TCommonDigest* digest,
                    QString& errorText);

/// The value reads as a date-time, a date or a time; an empty value passes.
bool CheckDateTime(const QString& value, TArrayFields* fields, TCommonDigest* digest,
                   QString& errorText);
bool CheckDate(const QString& value, TArrayFields* fields, TCommonDigest* digest,
               QString& errorText);
bool CheckTime(const QString& value, TArrayFields* fields, TCommonDigest* digest,
               QString& errorText);

class TDefaultProcedures;

/// The procedures above as a digest gives them to its date and time fields.
const TDefaultProcedures& StandardFieldProcedures();

/// Makes the procedures above the ones every digest gives its date and time fields, unless a
/// program set its own. The visual digest calls this before it builds the digest core.
void InstallFieldProcedures();

} // namespace Digest
