/*
 * Implements the field descriptor. Construction stores the arguments and derives the edit mask
 * from the type, and IsEqual compares every member, procedure addresses and mask included.
 * SaveToStream and LoadFromStream persist eleven members as string records in one fixed order, so
 * the two must change together. Booleans travel as "true"/"false" and numbers as decimal text.
 * Procedures and the mask are never written, so a loaded descriptor keeps its own.
 */
#include "core/FieldInfo.h"

#include "core/AnsiStream.h"
#include "core/DigestError.h"

namespace Digest {

using namespace Qt::StringLiterals;

TFieldInfo::TFieldInfo(const QString& name, const QString& displayName, ftSL fieldType,
                       bool visible, qint32 size, bool necessary, TProcMode procMode,
                       TFieldProc procInput, TFieldProc procOutput, const QString& listValues,
                       const QString& value, const QString& displayValue, quint32 param,
                       TCheckProc procCheck)
    : m_name(name)
    , m_displayName(displayName)
    , m_fieldType(fieldType)
    , m_visible(visible)
    , m_size(size)
    , m_necessary(necessary)
    , m_procMode(procMode)
    , m_procInput(procInput)
    , m_procOutput(procOutput)
    , m_listValues(listValues)
    , m_value(value)
    , m_displayValue(displayValue)
    , m_param(param)
    , m_maskEdit(EditMaskOfType(fieldType))
    , m_procCheck(procCheck) {}

// The mask is included, so two descriptors of the same type differ once one mask is edited.
bool TFieldInfo::IsEqual(const TFieldInfo& other) const {
    return m_name == other.m_name && m_displayName == other.m_displayName &&
           m_fieldType == other.m_fieldType && m_visible == other.m_visible &&
           m_size == other.m_size && m_necessary == other.m_necessary &&
           m_procMode == other.m_procMode && m_procInput == other.m_procInput &&
           m_procOutput == other.m_procOutput && m_listValues == other.m_listValues &&
           m_value == other.m_value && m_displayValue == other.m_displayValue &&
           m_param == other.m_param && m_maskEdit == other.m_maskEdit &&
           m_procCheck == other.m_procCheck;
}

QString TFieldInfo::GetShortName() const {
    return ExtractShortName(m_name);
}

QString TFieldInfo::GetOwnerName() const {
    return ExtractOwnerName(m_name);
}

// Procedures are left out, and every line, the last one included, ends with CR LF.
QString TFieldInfo::GetInfoText() const {
    const QString crlf = u"\r\n"_s;
    return u"Name = "_s + m_name + crlf + u"DisplayName = "_s + m_displayName + crlf +
           u"FieldType = "_s + FieldTypeToStr(m_fieldType) + crlf + u"Visible = "_s +
           BoolToText(m_visible) + crlf + u"Size = "_s + QString::number(m_size) + crlf +
           u"Necessary = "_s + BoolToText(m_necessary) + crlf + u"ProcMode = "_s +
           ProcModeToStr(m_procMode) + crlf + u"ListValues = "_s + m_listValues + crlf +
           u"Value = "_s + m_value + crlf + u"DisplayValue = "_s + m_displayValue + crlf +
           u"Param = "_s + QString::number(m_param) + crlf + u"MaskEdit = "_s + m_maskEdit + crlf;
}

// Field type comes after Param here, not in constructor order. LoadFromStream reads the same
// sequence.
void TFieldInfo::SaveToStream(QIODevice& stream) const {
    WriteStreamString(stream, m_name);
    WriteStreamString(stream, m_displayName);
    WriteStreamString(stream, BoolToText(m_visible));
    WriteStreamString(stream, QString::number(m_size));
    WriteStreamString(stream, m_value);
    WriteStreamString(stream, m_displayValue);
    WriteStreamString(stream, QString::number(m_param));
    WriteStreamString(stream, QString::number(static_cast<int>(m_fieldType)));
    WriteStreamString(stream, m_listValues);
    WriteStreamString(stream, QString::number(static_cast<int>(m_procMode)));
    WriteStreamString(stream, BoolToText(m_necessary));
}

void TFieldInfo::LoadFromStream(QIODevice& stream) {
    // Read everything first, so a broken stream leaves the descriptor as it was.
    const QString name = ReadStreamString(stream);
    const QString displayName = ReadStreamString(stream);
    // Any text other than "true" in some letter case reads as false.
    const bool visible = TextToBool(ReadStreamString(stream));
    const qint32 size = ReadStreamInt(stream);
    const QString value = ReadStreamString(stream);
    const QString displayValue = ReadStreamString(stream);
    const quint32 param = ReadStreamUInt(stream);
    // Type and mode are read as unsigned numbers and range-checked before the casts to their
    // one-byte enums.
    const quint32 fieldType = ReadStreamUInt(stream);
    const QString listValues = ReadStreamString(stream);
    const quint32 procMode = ReadStreamUInt(stream);
    const bool necessary = TextToBool(ReadStreamString(stream));
    // Thrown before any member is assigned, so the descriptor stays unchanged. An ordinal up to
    // 255 that names no enumerator still passes, and FieldTypeToStr then reports it as unknown.
    if (fieldType > 0xFF || procMode > 0xFF)
        throw EDigestError(u"Range check error"_s);

    m_name = name;
    m_displayName = displayName;
    m_visible = visible;
    m_size = size;
    m_value = value;
    m_displayValue = displayValue;
    m_param = param;
    m_fieldType = static_cast<ftSL>(fieldType);
    m_listValues = listValues;
    m_procMode = static_cast<TProcMode>(procMode);
    m_necessary = necessary;
}

} // namespace Digest
