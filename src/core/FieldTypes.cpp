/*
 * Text forms of the descriptor enums and of booleans, edit masks per field type, splitting of
 * qualified names at their first dot, and the mapping of data-layer column types onto descriptor
 * types. BoolToText and TextToBool round-trip the texts the descriptor streams use.
 */
#include "core/FieldTypes.h"

namespace Digest {

using namespace Qt::StringLiterals;

QString FieldTypeToStr(ftSL type) {
    switch (type) {
    case ftSLInteger:
        return u"ftSLInteger"_s;
    case ftSLString:
        return u"ftSLString"_s;
    case ftSLFloat:
        return u"ftSLFloat"_s;
    case ftSLBlob:
        return u"ftSLBlob"_s;
    case ftSLTime:
        return u"ftSLTime"_s;
    case ftSLDateTime:
        return u"ftSLDateTime"_s;
    case ftSLDate:
        return u"ftSLDate"_s;
    case ftSLList:
        return u"ftSLList"_s;
    case ftSLMemo:
        return u"ftSLMemo"_s;
    }
    // Every enumerator is handled above, so this line is reached only by ordinals outside the
    // enum, which a stream can deliver.
    return u"Unknown Field type"_s;
}

QString ProcModeToStr(TProcMode mode) {
    switch (mode) {
    case modeAuto:
        return u"modeAuto"_s;
    case modeUser:
        return u"modeUser"_s;
    case modeNotCall:
        return u"modeNotCall"_s;
    case modeUserWithEdit:
        return u"modeUserWithEdit"_s;
    }
    return u"Неизвестный тип ProcMode"_s;
}

QString BoolToText(bool value) {
    return value ? u"true"_s : u"false"_s;
}

bool TextToBool(const QString& text) {
    // "TRUE" gives true; "1", "yes" and the empty text give false.
    return text.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Only the three time-related types get a mask.
QString EditMaskOfType(ftSL type) {
    switch (type) {
    case ftSLTime:
        return u"!99:99:99;1;_"_s;
    case ftSLDateTime:
        return u"!99.99.9999 99:99:99;1;_"_s;
    case ftSLDate:
        return u"!99.99.9999;1;_"_s;
    default:
        return {};
    }
}

QString ExtractShortName(const QString& s) {
    // Splits at the first dot: "dbo.T.Col" gives "T.Col" here and "dbo" as its owner.
    const qsizetype dot = s.indexOf(u'.');
    return dot < 0 ? s : s.mid(dot + 1);
}

QString ExtractOwnerName(const QString& s) {
    const qsizetype dot = s.indexOf(u'.');
    return dot < 0 ? QString() : s.left(dot);
}

ftSL DataTypeToSL(TFieldType dataType) {
    switch (dataType) {
    // tinyint and signed bytes are integers too: the older components reported them as ftWord
    // and ftSmallint.
    case ftSmallint:
    case ftShortint:
    case ftByte:
    case ftInteger:
    case ftWord:
    case ftBytes:
    case ftAutoInc:
    case ftLargeint:
        return ftSLInteger;
    case ftFloat:
        return ftSLFloat;
    case ftDate:
        return ftSLDate;
    case ftTime:
        return ftSLTime;
    case ftDateTime:
    case ftTimeStamp:
        return ftSLDateTime;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
        return ftSLBlob;
    // ntext and nvarchar(max) are the wide form of the memo.
    case ftMemo:
    case ftWideMemo:
        return ftSLMemo;
    // Every data-layer type not listed above, character types included, becomes a string field.
    default:
        return ftSLString;
    }
}

} // namespace Digest
