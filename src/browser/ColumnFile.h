#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace Digest {

class TDBGridColumns;

/// One column as a column file holds it. Caption and width are absent when the column used
/// its defaults.
struct TColumnRecord {
    /// The column's field.
    QString FieldName;
    /// Its title, when not the default.
    std::optional<QString> Caption;
    /// Its width in pixels, when not the default.
    std::optional<int> Width;
    /// Whether it is shown.
    bool Visible = true;
};

/// Column files (".grd"): a grid's column layout in the binary component-stream form, one
/// object of class TColumnsWrapper whose Columns property is the column collection. Files come
/// from outside: the reader checks every length against the data and never reads past it.

/// The bytes of a column file for Columns.
QByteArray WriteColumnFile(const TDBGridColumns& columns);
/// The columns a column file holds. \throws EDigestError naming what is wrong with the data
std::vector<TColumnRecord> ParseColumnFile(const QByteArray& data);
/// Sets Columns from the file's data by field name: the columns the file names take its order,
/// captions, widths and visibility, the others keep theirs and follow; names the columns do not
/// have are passed over. Empty Columns take the file's columns, each field once. On an error the
/// columns stay as they were. \throws EDigestError
void ReadColumnFile(const QByteArray& data, TDBGridColumns& columns);

/// Writes Columns to the file, created or replaced. \throws EDigestError
void SaveColumnsToFile(const TDBGridColumns& columns, const QString& fileName);
/// ReadColumnFile of the file's data. \throws EDigestError
void LoadColumnsFromFile(const QString& fileName, TDBGridColumns& columns);

} // namespace Digest
