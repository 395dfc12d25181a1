#pragma once

#include "data/ColumnInfo.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace Digest {

class TQuery;

/// One column of an open query, read at the query's current row. Fields belong to their query
/// and live until it closes or reopens.
class TField {
public:
    /// The column Index of Query's current result; made by the query.
    TField(const TQuery& query, int index);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    /// The column's description: name, type, size, nullability.
    const TColumnInfo& Info() const;
    /// The column's name in the result.
    QString FieldName() const { return Info().Name; }
    /// The column's data type.
    TFieldType DataType() const { return Info().DataType; }
    /// Characters for text, bytes for binary, 0 for fixed-size kinds.
    int Size() const { return Info().Size; }
    /// The column admits no NULL.
    bool Required() const { return Info().Required; }
    /// Digits of a decimal or numeric column.
    int Precision() const { return Info().Precision; }
    /// Digits after the point of a decimal, numeric or money column.
    int Scale() const { return Info().Scale; }
    /// Position among the query's fields, from 0.
    int Index() const { return m_index; }

    /// True for NULL and when the query has no current row.
    bool IsNull() const;
    /// The value typed by the field's kind; a null QVariant for NULL.
    QVariant Value() const;
    /// Integers in decimal, floats with ".", date-times "dd.mm.yyyy hh:nn:ss" (the date alone at
    /// midnight), Booleans "True"/"False", NULL as the empty text.
    QString AsString() const;
    /// \throws EDataError when the value is not a number
    qint64 AsInteger() const;
    /// \throws EDataError when the value is not a number
    double AsFloat() const;
    /// \throws EDataError when the value is not a date or time
    QDateTime AsDateTime() const;
    /// \throws EDataError when the value is not a Boolean or number
    bool AsBoolean() const;

private:
    const TQuery& m_query;
    int m_index;
};

} // namespace Digest
