#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

class TArrayFields;
class TSLFields;

/// Fits the five sets of a settings record to the sets the digest discovered. A record is outside
/// input: it may change what is shown, never which columns a statement names. The key set is
/// always the discovered one; a stored key set that names other columns is reported. In the
/// sort, find, locate and display sets a stored field is kept (captions, widths, visibility,
/// order, criteria, directions) only when discovery knows its name, and takes its name and type
/// from discovery; the discovered fields the record does not name follow after it, so a column
/// added since the record was written shows at the end.
/// \returns one diagnostic line for each thing of the record that was not taken
QStringList ReconcileStoredSets(TSLFields& stored, const TSLFields& discovered);

/// Copies the key, sort, find, locate and display sets, the five a record holds.
void CopyStoredSets(TSLFields& to, const TSLFields& from);

/// Whether the set holds a visible field.
bool HasVisibleField(const TArrayFields& fields);

/// The order clause the sort dialog writes for the sort fields with a direction, in set order:
/// "order by " + each name with " asc " or " desc ", separated by commas; empty without any.
/// Spaced: each name also led by a blank, as a click on a column title writes it.
QString OrderByOfSortFields(const TArrayFields& sort, bool spaced = false);

/// A clause compared without regard to the count of blanks, blanks around commas and case.
bool SameClause(const QString& a, const QString& b);

/// Empties the criteria of Fields that the record's code page cannot hold: such a criterion
/// would come back as another one. \returns a diagnostic line per criterion dropped
QStringList DropUnencodableCriteria(TArrayFields& fields);

/// The lead of every diagnostic line about stored settings.
QString SettingsNoteLead();

} // namespace Digest
