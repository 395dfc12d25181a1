#include "browser/ColumnFile.h"

#include "browser/GridColumns.h"
#include "core/DigestError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>
#include <limits>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

const QByteArray Signature = "TPF0"_ba;
const QByteArray WrapperClass = "TColumnsWrapper"_ba;
const QByteArray ColumnsProperty = "Columns"_ba;

// Value tags of the component stream.
enum TValueTag : quint8 {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// Column properties the platform writes that a digest's columns never set: read and ignored.
const QByteArrayList IgnoredProperties = {
    "Alignment"_ba,        "ButtonStyle"_ba,       "Color"_ba,           "DropDownRows"_ba,
    "ImeMode"_ba,          "ImeName"_ba,           "PickList"_ba,        "PopupMenu"_ba,
    "ReadOnly"_ba,         "Title.Alignment"_ba,   "Title.Color"_ba,     "Title.Font.Charset"_ba,
    "Title.Font.Color"_ba, "Title.Font.Height"_ba, "Title.Font.Name"_ba, "Title.Font.Style"_ba,
    "Font.Charset"_ba,     "Font.Color"_ba,        "Font.Height"_ba,     "Font.Name"_ba,
    "Font.Style"_ba,
};

[[noreturn]] void Fail(const QString& detail) {
    throw EDigestError(u"Ошибка чтения файла колонок: "_s + detail);
}

// Writing.

class TWriter {
public:
    void Bytes(const QByteArray& bytes) { m_data += bytes; }
    void Byte(quint8 value) { m_data += char(value); }
    void ShortString(const QByteArray& text) {
        Byte(quint8(text.size()));
        Bytes(text);
    }
    void Int32(qint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_data.append(bytes, 4);
    }
    // The smallest integer kind that holds the value.
    void Integer(qint32 value) {
        if (value >= -128 && value <= 127) {
            Byte(vaInt8);
            Byte(quint8(qint8(value)));
        } else if (value >= -32768 && value <= 32767) {
            Byte(vaInt16);
            char bytes[2];
            qToLittleEndian(qint16(value), bytes);
            m_data.append(bytes, 2);
        } else {
            Byte(vaInt32);
            Int32(value);
        }
    }
    void Boolean(bool value) { Byte(value ? vaTrue : vaFalse); }
    void String(const QString& text) {
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii) {
            const QByteArray utf8 = text.toUtf8();
            Byte(vaUTF8String);
            Int32(qint32(utf8.size()));
            Bytes(utf8);
        } else if (text.size() < 256) {
            Byte(vaString);
            ShortString(text.toLatin1());
        } else {
            Byte(vaLString);
            Int32(qint32(text.size()));
            Bytes(text.toLatin1());
        }
    }
    QByteArray Data() const { return m_data; }

private:
    QByteArray m_data;
};

// Reading: every read checks the bytes that remain first.

class TReader {
public:
    explicit TReader(const QByteArray& data)
        : m_data(data) {}

    bool AtEnd() const { return m_pos >= m_data.size(); }
    quint8 Byte() {
        Need(1);
        return quint8(m_data[m_pos++]);
    }
    quint8 PeekByte() {
        Need(1);
        return quint8(m_data[m_pos]);
    }
    QByteArray Bytes(qint64 count) {
        if (count < 0 || count > m_data.size() - m_pos)
            Fail(u"длина значения выходит за конец файла"_s);
        const QByteArray bytes = m_data.mid(m_pos, count);
        m_pos += count;
        return bytes;
    }
    QByteArray ShortString() { return Bytes(Byte()); }
    qint64 Length() {
        const QByteArray bytes = Bytes4();
        return qFromLittleEndian<quint32>(bytes.constData());
    }

    /// A value of any kind the reader knows; only the kinds the caller wants are returned.
    struct TValue {
        enum { Integer, Boolean, Text, Other } Kind = Other;
        qint64 Number = 0;
        bool Flag = false;
        QString String;
    };
    static TValue Integer(qint64 number) {
        TValue value;
        value.Kind = TValue::Integer;
        value.Number = number;
        return value;
    }
    TValue Value() {
        const quint8 tag = Byte();
        TValue value;
        switch (tag) {
        case vaInt8:
            value = Integer(qint8(Bytes(1)[0]));
            break;
        case vaInt16:
            value = Integer(qFromLittleEndian<qint16>(Bytes(2).constData()));
            break;
        case vaInt32:
            value = Integer(qFromLittleEndian<qint32>(Bytes4().constData()));
            break;
        case vaInt64:
            value = Integer(qFromLittleEndian<qint64>(Bytes(8).constData()));
            break;
        case vaFalse:
        case vaTrue:
            value.Kind = TValue::Boolean;
            value.Flag = tag == vaTrue;
            break;
        case vaString:
            value.Kind = TValue::Text;
            value.String = QString::fromLatin1(ShortString());
            break;
        case vaLString:
            value.Kind = TValue::Text;
            value.String = QString::fromLatin1(Bytes(Length()));
            break;
        case vaUTF8String:
            value.Kind = TValue::Text;
            value.String = QString::fromUtf8(Bytes(Length()));
            break;
        case vaWString: {
            const qint64 chars = Length();
            if (chars > (std::numeric_limits<qint64>::max)() / 2)
                Fail(u"длина значения выходит за конец файла"_s);
            const QByteArray bytes = Bytes(chars * 2);
            value.Kind = TValue::Text;
            for (qint64 i = 0; i < chars; ++i)
                value.String += QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
            break;
        }
        case vaIdent:
            ShortString();
            break;
        case vaExtended:
            Bytes(10);
            break;
        case vaSingle:
            Bytes(4);
            break;
        case vaCurrency:
        case vaDate:
        case vaDouble:
            Bytes(8);
            break;
        case vaBinary:
            Bytes(Length());
            break;
        case vaNil:
        case vaNull:
            break;
        case vaSet:
            while (!ShortString().isEmpty()) {
            }
            break;
        case vaList:
            SkipList();
            break;
        default:
            Fail(u"неизвестный тег значения "_s + QString::number(tag));
        }
        return value;
    }

private:
    void Need(qint64 count) const {
        if (count > m_data.size() - m_pos)
            Fail(u"файл обрывается"_s);
    }
    QByteArray Bytes4() { return Bytes(4); }
    void SkipList() {
        // Lists nest; a crafted file must not run the stack out.
        if (++m_depth > MaxListDepth)
            Fail(u"списки вложены слишком глубоко"_s);
        while (PeekByte() != vaNull)
            Value();
        Byte();
        --m_depth;
    }

    static constexpr int MaxListDepth = 16;

    const QByteArray& m_data;
    qint64 m_pos = 0;
    int m_depth = 0;
};

QString PropertyName(const QByteArray& name) {
    return QString::fromLatin1(name);
}

[[noreturn]] void WrongKind(const QByteArray& name) {
    Fail(u"свойство "_s + PropertyName(name) + u" имеет значение неверного вида"_s);
}

TColumnRecord ReadItem(TReader& reader) {
    TColumnRecord column;
    for (QByteArray name = reader.ShortString(); !name.isEmpty(); name = reader.ShortString()) {
        const TReader::TValue value = reader.Value();
        if (name == "FieldName") {
            if (value.Kind != TReader::TValue::Text)
                WrongKind(name);
            column.FieldName = value.String;
        } else if (name == "Title.Caption") {
            if (value.Kind != TReader::TValue::Text)
                WrongKind(name);
            column.Caption = value.String;
        } else if (name == "Width") {
            if (value.Kind != TReader::TValue::Integer || value.Number < 0 ||
                value.Number > (std::numeric_limits<int>::max)())
                WrongKind(name);
            column.Width = int(value.Number);
        } else if (name == "Visible" || name == "Expanded") {
            if (value.Kind != TReader::TValue::Boolean)
                WrongKind(name);
            if (name == "Visible")
                column.Visible = value.Flag;
        } else if (!IgnoredProperties.contains(name)) {
            Fail(u"неизвестное свойство колонки "_s + PropertyName(name));
        }
    }
    return column;
}

void ApplyRecord(const TColumnRecord& record, TColumn& column) {
    // Absent from the file: the default, which is not stored again.
    column.SetTitleCaption(record.Caption ? *record.Caption : column.DefaultTitleCaption());
    column.SetWidth(record.Width ? *record.Width : column.DefaultWidth());
    column.SetVisible(record.Visible);
}

// The column of the field at From or after it, -1 when there is none (or no field is named).
int IndexOfField(const TDBGridColumns& columns, const QString& fieldName, int from) {
    if (fieldName.isEmpty())
        return -1;
    for (int i = from; i < columns.Count(); ++i) {
        if (columns[i].FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QByteArray WriteColumnFile(const TDBGridColumns& columns) {
    TWriter writer;
    writer.Bytes(Signature);
    writer.ShortString(WrapperClass);
    writer.ShortString({});
    writer.ShortString(ColumnsProperty);
    writer.Byte(vaCollection);
    for (int i = 0; i < columns.Count(); ++i) {
        const TColumn& column = columns[i];
        writer.Byte(vaList);
        // A column of a plain field reports false, and its default is true: always written.
        writer.ShortString("Expanded"_ba);
        writer.Boolean(false);
        if (!column.FieldName().isEmpty()) {
            writer.ShortString("FieldName"_ba);
            writer.String(column.FieldName());
        }
        if (column.IsTitleCaptionStored()) {
            writer.ShortString("Title.Caption"_ba);
            writer.String(column.TitleCaption());
        }
        if (column.IsWidthStored()) {
            writer.ShortString("Width"_ba);
            writer.Integer(column.Width());
        }
        writer.ShortString("Visible"_ba);
        writer.Boolean(column.Visible());
        writer.Byte(vaNull);
    }
    writer.Byte(vaNull); // collection
    writer.Byte(vaNull); // properties
    writer.Byte(vaNull); // child objects
    return writer.Data();
}

std::vector<TColumnRecord> ParseColumnFile(const QByteArray& data) {
    TReader reader(data);
    if (data.size() < Signature.size() || !data.startsWith(Signature))
        Fail(u"это не файл колонок (нет подписи TPF0)"_s);
    reader.Bytes(Signature.size());
    QByteArray className = reader.ShortString();
    if (className != WrapperClass)
        Fail(u"ожидался объект TColumnsWrapper, а не "_s + QString::fromLatin1(className));
    reader.ShortString(); // object name
    std::vector<TColumnRecord> columns;
    bool seen = false;
    for (QByteArray name = reader.ShortString(); !name.isEmpty(); name = reader.ShortString()) {
        if (name != ColumnsProperty || seen)
            Fail(u"неизвестное свойство "_s + PropertyName(name));
        seen = true;
        if (reader.Byte() != vaCollection)
            WrongKind(name);
        for (quint8 tag = reader.Byte(); tag != vaNull; tag = reader.Byte()) {
            // An item may carry its order number before the list of its properties.
            if (tag == vaInt8 || tag == vaInt16 || tag == vaInt32) {
                reader.Bytes(tag == vaInt8 ? 1 : tag == vaInt16 ? 2 : 4);
                tag = reader.Byte();
            }
            if (tag != vaList)
                Fail(u"неизвестный тег значения "_s + QString::number(tag));
            columns.push_back(ReadItem(reader));
        }
    }
    if (!seen)
        Fail(u"в файле нет колонок"_s);
    if (reader.Byte() != vaNull)
        Fail(u"у объекта колонок не может быть вложенных объектов"_s);
    if (!reader.AtEnd())
        Fail(u"лишние данные после конца объекта"_s);
    return columns;
}

void ReadColumnFile(const QByteArray& data, TDBGridColumns& columns) {
    const std::vector<TColumnRecord> records = ParseColumnFile(data);
    columns.BeginUpdate();
    if (columns.Count() == 0) {
        // Nothing to lose: the file's columns as they are, each field once.
        QStringList seen;
        for (const TColumnRecord& record : records) {
            if (!record.FieldName.isEmpty() && seen.contains(record.FieldName, Qt::CaseInsensitive))
                continue;
            seen.append(record.FieldName);
            TColumn& column = columns.Add();
            column.SetFieldName(record.FieldName);
            ApplyRecord(record, column);
        }
    } else {
        // A file of another grid must not lose or double a field: the columns it names take its
        // order and look, the others keep theirs after them.
        int placed = 0;
        for (const TColumnRecord& record : records) {
            const int index = IndexOfField(columns, record.FieldName, placed);
            if (index < 0)
                continue;
            columns.Move(index, placed);
            ApplyRecord(record, columns[placed]);
            ++placed;
        }
    }
    columns.EndUpdate();
}

void SaveColumnsToFile(const TDBGridColumns& columns, const QString& fileName) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteColumnFile(columns)) < 0 ||
        !file.commit())
        throw EDigestError(u"Не удалось записать файл колонок "_s + fileName + u": "_s +
                           file.errorString());
}

void LoadColumnsFromFile(const QString& fileName, TDBGridColumns& columns) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDigestError(u"Не удалось открыть файл колонок "_s + fileName + u": "_s +
                           file.errorString());
    ReadColumnFile(file.readAll(), columns);
}

} // namespace Digest
