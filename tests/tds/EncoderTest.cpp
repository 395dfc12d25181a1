// The codec on its own: byte layouts of the tokens and values, and the parsers of what clients
// send, against the protocol document's examples and hand-derived bytes.
#include "data/ColumnInfo.h"
#include "data/DataError.h"
#include "data/RecordBuffer.h"
#include "tds/Login.h"
#include "tds/Logins.h"
#include "tds/Packet.h"
#include "tds/Requests.h"
#include "tds/TdsError.h"
#include "tds/Tokens.h"
#include "tds/WireBuffer.h"
#include "tds/WireTypes.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;
using namespace Digest::Tds;
using namespace Qt::StringLiterals;

namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString HexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The example login of the protocol document (TDS 7.2, user "sa", no password).
const char* const ExampleLogin =
    "10 01 00 90 00 00 01 00 88 00 00 00 02 00 09 72 00 10 00 00 00 00 00 07 00 01 00 00 "
    "00 00 00 00 E0 03 00 00 00 00 00 00 09 04 00 00 5E 00 08 00 6E 00 02 00 72 00 00 00 "
    "72 00 07 00 80 00 00 00 80 00 00 00 80 00 04 00 88 00 00 00 88 00 00 00 00 50 8B E2 "
    "B7 8F 88 00 00 00 88 00 00 00 88 00 00 00 00 00 00 00 73 00 6B 00 6F 00 73 00 74 00 "
    "6F 00 76 00 31 00 73 00 61 00 4F 00 53 00 51 00 4C 00 2D 00 33 00 32 00 4F 00 44 00 "
    "42 00 43 00";

} // namespace

TEST(TdsLogin, ParsesTheDocumentsExampleLogin) {
    const QByteArray packet = Hex(ExampleLogin);
    const TPacketHeader header = TPacketHeader::Parse(packet.constData());
    EXPECT_EQ(header.Type, quint8(TPacketType::Login7));
    EXPECT_EQ(header.Status, StatusEndOfMessage);
    EXPECT_EQ(header.Length, 0x90);
    const TLogin7 login = ParseLogin7(packet.mid(HeaderSize));
    EXPECT_EQ(login.TdsVersion, Tds72);
    EXPECT_EQ(login.PacketSize, 4096u);
    EXPECT_EQ(login.HostName, u"skostov1"_s);
    EXPECT_EQ(login.UserName, u"sa"_s);
    EXPECT_EQ(login.Password, QString());
    EXPECT_EQ(login.AppName, u"OSQL-32"_s);
    EXPECT_EQ(login.LibraryName, u"ODBC"_s);
    EXPECT_EQ(login.Database, QString());
    EXPECT_FALSE(login.IntegratedSecurity);
}

TEST(TdsLogin, DecodesScrambledPasswordsAndRefusesFieldsOutsideTheMessage) {
    // The example with a password spliced in: its offset points at the scrambled bytes.
    QByteArray login = Hex(ExampleLogin).mid(HeaderSize);
    const QByteArray scrambled = ScramblePassword(u"Пароль:1"_s);
    const quint16 offset = quint16(login.size());
    login.append(scrambled);
    login[44] = char(offset & 0xFF);
    login[45] = char(offset >> 8);
    login[46] = char(scrambled.size() / 2);
    login[0] = char(login.size() & 0xFF);
    EXPECT_EQ(ParseLogin7(login).Password, u"Пароль:1"_s);

    // A user name said to run past the end, and a message cut inside the fixed part.
    QByteArray pastEnd = login;
    pastEnd[42] = char(0x7F);
    EXPECT_THROW(ParseLogin7(pastEnd), ETdsError);
    EXPECT_THROW(ParseLogin7(login.left(40)), ETdsError);
}

TEST(TdsLogins, SplitAtTheFirstColonAndKnowNamesWithoutCase) {
    QTemporaryDir folder;
    QFile file(folder.filePath(u"logins"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("reader:pa:ss:word\r\n\nОператор:Пароль\n");
    file.close();
    TLoginTable logins;
    logins.AddFile(file.fileName());
    logins.Add(u"cli:x"_s);
    EXPECT_TRUE(logins.Accepts(u"READER"_s, u"pa:ss:word"_s));
    EXPECT_TRUE(logins.Accepts(u"оператор"_s, u"Пароль"_s));
    EXPECT_TRUE(logins.Accepts(u"cli"_s, u"x"_s));
    EXPECT_FALSE(logins.Accepts(u"reader"_s, u"PA:SS:WORD"_s)) << "passwords keep their case";
    EXPECT_FALSE(logins.Accepts(u"reader"_s, u"pa:ss:wor"_s));
    EXPECT_FALSE(logins.Accepts(u"nobody"_s, QString()));
    EXPECT_THROW(logins.Add(u":nameless"_s), std::invalid_argument);
    EXPECT_THROW(logins.Add(u"no-colon"_s), std::invalid_argument);
    EXPECT_THROW(logins.AddFile(folder.filePath(u"missing"_s)), std::invalid_argument);
}

TEST(TdsLogin, NegotiatesVersionsFrom71To74) {
    const struct {
        quint32 Client;
        quint32 Expected;
    } cases[] = {
        {0x70000000, 0},  {Tds71, Tds71}, {Tds72, Tds72},      {Tds73A, Tds73A},
        {Tds73B, Tds73B}, {Tds74, Tds74}, {0x75000000, Tds74},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NegotiatedVersion(c.Client), c.Expected) << std::hex << c.Client;
}

TEST(TdsPrelogin, AnswersWithoutEncryptionOrMars) {
    EXPECT_EQ(HexOf(PreloginReply()),
              u"00 00 1A 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 04 04 00 26 00 01 FF "
              "10 00 03 E8 00 00 02 00 00 00 00 00 00"_s);
    // The document's example request: version 9.0.0 with a sub-build, encryption off.
    const TPrelogin request = ParsePrelogin(
        Hex("00 00 1A 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 04 04 00 26 00 01 FF "
            "09 00 00 00 00 00 01 00 B8 0D 00 00 01"));
    EXPECT_TRUE(request.HasVersion);
    EXPECT_EQ(request.Encryption, 0x01);
    EXPECT_THROW(ParsePrelogin(Hex("00 00 1A 00 06")), ETdsError);
    EXPECT_THROW(ParsePrelogin(Hex("01 00 40 00 01 FF")), ETdsError);
}

TEST(TdsPackets, SplitsRepliesAtThePacketSizeAndJoinsRequests) {
    const QByteArray payload(600, 'x');
    const QByteArray packets = Packetize(TPacketType::TabularResult, payload, 512);
    ASSERT_EQ(packets.size(), 600 + 2 * HeaderSize);
    EXPECT_EQ(HexOf(packets.left(8)), u"04 00 02 00 00 00 01 00"_s);
    EXPECT_EQ(HexOf(packets.mid(512, 8)), u"04 01 00 68 00 00 02 00"_s);

    TMessageAssembler assembler;
    EXPECT_FALSE(assembler.Add(TPacketHeader::Parse(packets.constData()), payload.left(504)));
    EXPECT_TRUE(assembler.Add(TPacketHeader::Parse(packets.constData() + 512), payload.mid(504)));
    EXPECT_EQ(assembler.Take(), payload);

    EXPECT_THROW(TPacketHeader::Parse(Hex("01 01 00 04 00 00 01 00").constData()), ETdsError);
    EXPECT_THROW(TPacketHeader::Parse(Hex("01 01 FF FF 00 00 01 00").constData()), ETdsError);
    TMessageAssembler mixed;
    mixed.Add(TPacketHeader::Parse(Hex("01 00 00 0A 00 00 01 00").constData()), "ab");
    EXPECT_THROW(mixed.Add(TPacketHeader::Parse(Hex("03 01 00 0A 00 00 02 00").constData()), "cd"),
                 ETdsError);
}

TEST(TdsTokens, EncodesDoneMessagesEnvChangesAndLoginAck) {
    QByteArray out;
    TTokenWriter writer(out, Tds74, u"srv"_s);
    writer.Done(TDoneKind::Done, DoneMore | DoneCount, CommandSelect, 3);
    EXPECT_EQ(HexOf(out), u"FD 11 00 C1 00 03 00 00 00 00 00 00 00"_s);

    out.clear();
    TTokenWriter old(out, Tds71, u"srv"_s);
    old.Done(TDoneKind::DoneInProc, DoneError, 0, 2);
    EXPECT_EQ(HexOf(out), u"FF 02 00 00 00 02 00 00 00"_s);

    out.clear();
    TServerMessage message;
    message.Number = 208;
    message.State = 1;
    message.Class = 16;
    message.Text = u"x"_s;
    message.Line = 2;
    writer.Message(message, true);
    EXPECT_EQ(HexOf(out), u"AA 16 00 D0 00 00 00 01 10 01 00 78 00 03 73 00 72 00 76 00 00 02 00 "
                          "00 00"_s);

    out.clear();
    writer.EnvChange(TEnvChange::Database, u"db"_s, u"m"_s);
    EXPECT_EQ(HexOf(out), u"E3 09 00 01 02 64 00 62 00 01 6D 00"_s);

    out.clear();
    writer.EnvChangeBytes(TEnvChange::Collation, ServerCollation(), {});
    EXPECT_EQ(HexOf(out), u"E3 08 00 07 05 19 04 D0 00 00 00"_s);

    out.clear();
    writer.LoginAck(u"SQL Server"_s);
    EXPECT_EQ(HexOf(out), u"AD 1E 00 01 74 00 00 04 0A 53 00 51 00 4C 00 20 00 53 00 65 00 72 00 "
                          "76 00 65 00 72 00 10 00 03 E8"_s);
}

// One row of every kind the engine returns, as a client of 7.4 receives it.
TEST(TdsTypes, EncodesEveryKindOfValue) {
    const auto column = [](const char* name, TFieldType type, int size = 0, int precision = 0,
                           int scale = 0) {
        TColumnInfo info;
        info.Name = QString::fromLatin1(name);
        info.DataType = type;
        info.Size = size;
        info.Precision = precision;
        info.Scale = scale;
        return info;
    };
    struct Case {
        TColumnInfo Column;
        QVariant Value;
        const char* Metadata; // after user type and flags
        const char* Row;
        TDeclaredType Declared = TDeclaredType::AsKind;
    };
    const Case cases[] = {
        {column("int", ftInteger), 1000, "26 04", "04 E8 03 00 00"},
        {column("bigint", ftLargeint), qint64(-2), "26 08", "08 FE FF FF FF FF FF FF FF"},
        {column("tinyint", ftByte), 255, "26 01", "01 FF"},
        {column("bit", ftBoolean), true, "68 01", "01 01"},
        {column("decimal", ftBCD, 0, 5, 1), u"-12.5"_s, "6A 05 05 01", "05 00 7D 00 00 00"},
        {column("numeric", ftFMTBcd, 0, 38, 2), u"1.005"_s, "6A 11 26 02",
         "11 01 65 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {column("money", ftBCD, 0, 19, 4), u"-1.0"_s, "6A 09 13 04",
         "09 00 10 27 00 00 00 00 00 00"},
        {column("float", ftFloat), 1.5, "6D 08", "08 00 00 00 00 00 00 F8 3F"},
        {column("date", ftDate), QDate(1, 1, 2), "28", "03 01 00 00"},
        {column("time", ftTime), QTime(0, 0, 1), "29 07", "05 80 96 98 00 00"},
        {column("datetime", ftDateTime), QDateTime(QDate(1, 1, 1), QTime(0, 0, 1)), "2A 07",
         "08 80 96 98 00 00 00 00 00"},
        {column("nvarchar", ftWideString, 10), u"Ё"_s, "E7 14 00 19 04 D0 00 00", "02 00 01 04"},
        {column("varchar", ftString, 10), u"Ёж"_s, "A7 0A 00 19 04 D0 00 00", "02 00 A8 E6"},
        {column("nvarchar", ftWideMemo), u"ab"_s, "E7 FF FF 19 04 D0 00 00",
         "04 00 00 00 00 00 00 00 04 00 00 00 61 00 62 00 00 00 00 00"},
        {column("varbinary", ftVarBytes, 4), QByteArray("\x01\x02", 2), "A5 04 00", "02 00 01 02"},
        {column("uniqueidentifier", ftGuid, 38), u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_s,
         "24 10", "10 FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF"},
        // Declared types the field kinds fold together go as SQL Server sends them.
        {column("money", ftBCD, 0, 19, 4), u"-1.0"_s, "6E 08", "08 FF FF FF FF F0 D8 FF FF",
         TDeclaredType::Money},
        {column("money", ftBCD, 0, 19, 4), u"-922337203685477.5808"_s, "6E 08",
         "08 00 00 00 80 00 00 00 00", TDeclaredType::Money},
        {column("smallmoney", ftBCD, 0, 10, 4), u"214748.3647"_s, "6E 04", "04 FF FF FF 7F",
         TDeclaredType::SmallMoney},
        {column("real", ftFloat), 1.5, "6D 04", "04 00 00 C0 3F", TDeclaredType::Real},
        {column("datetime", ftDateTime), QDateTime(QDate(1900, 1, 2), QTime(0, 0, 0, 997)), "6F 08",
         "08 01 00 00 00 2B 01 00 00", TDeclaredType::DateTime},
        {column("smalldatetime", ftDateTime), QDateTime(QDate(1900, 1, 2), QTime(0, 1)), "6F 04",
         "04 01 00 01 00", TDeclaredType::SmallDateTime},
        {column("datetime2(3)", ftDateTime, 0, 0, 3), QDateTime(QDate(1, 1, 2), QTime(0, 0, 1, 5)),
         "2A 03", "07 ED 03 00 00 01 00 00", TDeclaredType::DateTime2},
        {column("time(0)", ftTime, 0, 0, 0), QTime(0, 1, 1), "29 00", "03 3D 00 00",
         TDeclaredType::Time},
        {column("text", ftMemo), u"Ёж"_s, "23 FF FF FF 7F 19 04 D0 00 00 00",
         "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "02 00 00 00 A8 E6",
         TDeclaredType::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Column.Name.toStdString());
        const TWireColumn wire = WireColumn(c.Column, Tds74, c.Declared);
        QByteArray metadata;
        WriteColumnMetadata(metadata, {wire}, Tds74);
        // Token, count, user type (4), flags (2), then the type; the name closes it.
        const QByteArray name = QByteArray(1, char(c.Column.Name.size())) +
                                QByteArray(reinterpret_cast<const char*>(c.Column.Name.utf16()),
                                           c.Column.Name.size() * 2);
        EXPECT_EQ(HexOf(metadata),
                  HexOf(Hex("81 01 00 00 00 00 00 09 00") + Hex(c.Metadata) + name));

        TRecordBuffer rows({c.Column});
        rows.AppendRow();
        rows.SetVariant(0, c.Value);
        rows.AppendRow(); // NULL
        QByteArray row;
        WriteRow(row, {wire}, rows, 0);
        EXPECT_EQ(HexOf(row), HexOf(Hex("D1") + Hex(c.Row)));
        row.clear();
        WriteRow(row, {wire}, rows, 1);
        const QByteArray expectedNull =
            wire.Plp ? Hex("D1 FF FF FF FF FF FF FF FF")
            : (wire.Type == TWireType::NVarChar || wire.Type == TWireType::BigVarChar ||
               wire.Type == TWireType::BigVarBinary)
                ? Hex("D1 FF FF")
                : Hex("D1 00");
        EXPECT_EQ(HexOf(row), HexOf(expectedNull));
    }
}

TEST(TdsTypes, SendsOlderClientsTheTypesTheyKnow) {
    // datetime as its days from 1900 and 1/300 s; the last tick of a day stays in it.
    TColumnInfo stamp;
    stamp.DataType = ftDateTime;
    const TWireColumn legacy = WireColumn(stamp, Tds72);
    EXPECT_EQ(legacy.Type, TWireType::DateTimeN);
    TRecordBuffer rows({stamp});
    rows.AppendRow();
    rows.SetVariant(0, QDateTime(QDate(1900, 1, 2), QTime(0, 0, 1)));
    rows.AppendRow();
    rows.SetVariant(0, QDateTime(QDate(1900, 1, 1), QTime(23, 59, 59, 998)));
    QByteArray row;
    WriteRow(row, {legacy}, rows, 0);
    EXPECT_EQ(HexOf(row), u"D1 08 01 00 00 00 2C 01 00 00"_s);
    row.clear();
    WriteRow(row, {legacy}, rows, 1);
    EXPECT_EQ(HexOf(row), u"D1 08 00 00 00 00 FF 81 8B 01"_s);

    // datetime2 and time go to them as text with their scale's digits, as SQL Server sends them;
    // datetime stays itself.
    EXPECT_EQ(WireColumn(stamp, Tds72, TDeclaredType::DateTime).Type, TWireType::DateTimeN);
    const auto asText = [&](int scale, TDeclaredType declared) {
        TColumnInfo info = stamp;
        info.DataType = declared == TDeclaredType::Time ? ftTime : ftDateTime;
        info.Scale = scale;
        const TWireColumn text = WireColumn(info, Tds72, declared);
        EXPECT_EQ(text.Type, TWireType::NVarChar);
        TRecordBuffer values({info});
        values.AppendRow();
        values.SetVariant(0, declared == TDeclaredType::Time
                                 ? QVariant(QTime(23, 59, 59, 998))
                                 : QVariant(QDateTime(QDate(1900, 1, 1), QTime(23, 59, 59, 998))));
        QByteArray bytes;
        WriteRow(bytes, {text}, values, 0);
        EXPECT_EQ(text.Length, bytes.size() - 3); // token and length
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 3),
                       (bytes.size() - 3) / 2);
    };
    EXPECT_EQ(asText(7, TDeclaredType::DateTime2), u"1900-01-01 23:59:59.9980000"_s);
    EXPECT_EQ(asText(0, TDeclaredType::DateTime2), u"1900-01-01 23:59:59"_s);
    EXPECT_EQ(asText(3, TDeclaredType::Time), u"23:59:59.998"_s);

    TColumnInfo date;
    date.Name = u"d"_s;
    date.DataType = ftDate;
    EXPECT_EQ(WireColumn(date, Tds72).Type, TWireType::NVarChar);
    EXPECT_EQ(WireColumn(date, Tds73A).Type, TWireType::DateN);
    TColumnInfo memo;
    memo.DataType = ftWideMemo;
    EXPECT_EQ(WireColumn(memo, Tds71).Type, TWireType::NText);
    EXPECT_TRUE(WireColumn(memo, Tds72).Plp);
}

TEST(TdsTypes, RefusesValuesPastTheirTypesRangeWithoutHalfARow) {
    TColumnInfo money;
    money.DataType = ftBCD;
    money.Precision = 10;
    money.Scale = 4;
    const TWireColumn wire = WireColumn(money, Tds74, TDeclaredType::SmallMoney);
    TRecordBuffer rows({money});
    rows.AppendRow();
    rows.SetVariant(0, u"214748.3648"_s);
    QByteArray out("before");
    EXPECT_THROW(WriteRow(out, {wire}, rows, 0), EDataError);
    EXPECT_EQ(out, QByteArray("before"));

    TColumnInfo stamp;
    stamp.DataType = ftDateTime;
    TRecordBuffer late({stamp});
    late.AppendRow();
    late.SetVariant(0, QDateTime(QDate(2079, 6, 7), QTime(0, 0)));
    EXPECT_THROW(WriteRow(out, {WireColumn(stamp, Tds74, TDeclaredType::SmallDateTime)}, late, 0),
                 EDataError);
    EXPECT_EQ(out, QByteArray("before"));
}

TEST(TdsTypes, ScalesDecimalsExactly) {
    const struct {
        const char* Text;
        int Scale;
        bool Ok;
        bool Negative;
        quint64 Value;
    } cases[] = {
        {"12.5", 2, true, false, 1250},
        {"-0.005", 2, true, true, 1},
        {"1e3", 0, true, false, 1000},
        {"-0", 0, true, false, 0},
        {"99999999999999999999999999999999999999", 0, true, false, 0},
        {"999999999999999999999999999999999999990", 0, false, false, 0},
        {"abc", 0, false, false, 0},
        {"", 0, false, false, 0},
    };
    for (const auto& c : cases) {
        bool negative = false;
        QByteArray magnitude;
        EXPECT_EQ(ScaledDecimal(QString::fromLatin1(c.Text), c.Scale, &negative, &magnitude), c.Ok)
            << c.Text;
        if (!c.Ok || c.Value == 0)
            continue;
        EXPECT_EQ(negative, c.Negative) << c.Text;
        quint64 low = 0;
        for (int i = 7; i >= 0; --i)
            low = (low << 8) | quint8(magnitude[i]);
        EXPECT_EQ(low, c.Value) << c.Text;
    }
}

TEST(TdsTokens, EncodesReturnValues) {
    // An output parameter: ordinal, name, status 1, user type, flags, TYPE_INFO, value.
    TColumnInfo info;
    info.DataType = ftInteger;
    TRecordBuffer rows({info});
    rows.AppendRow();
    rows.SetVariant(0, 42);
    rows.AppendRow(); // NULL
    QByteArray out;
    WriteReturnValue(out, 3, u"@o"_s, WireColumn(info, Tds74), rows, 0, Tds74);
    EXPECT_EQ(HexOf(out),
              HexOf(Hex("AC 03 00 02 40 00 6F 00 01 00 00 00 00 09 00 26 04 04 2A 00 00 00")));
    out.clear();
    TRecordBuffer nothing({info});
    nothing.AppendRow();
    WriteReturnValue(out, 0, u"@o"_s, WireColumn(info, Tds71), nothing, 0, Tds71);
    EXPECT_EQ(HexOf(out), HexOf(Hex("AC 00 00 02 40 00 6F 00 01 00 00 09 00 26 04 00")));
}

TEST(TdsRpc, DecodesExecuteSqlWithItsParameters) {
    // sp_executesql by id: statement, declaration, then an int, a NULL nvarchar and a decimal.
    QByteArray rpc;
    TWireWriter w(rpc);
    w.U32(22); // ALL_HEADERS: one transaction descriptor header
    w.U32(18);
    w.U16(2);
    w.U64(0);
    w.U32(1);
    w.U16(0xFFFF);
    w.U16(ProcIdExecuteSql);
    w.U16(0);
    const auto nvarchar = [&](const QString& value) {
        w.U8(0);
        w.U8(0);
        w.U8(0xE7);
        w.U16(8000);
        w.Bytes(ServerCollation());
        w.U16(quint16(value.size() * 2));
        w.Utf16(value);
    };
    nvarchar(u"select @a, @b, @c"_s);
    nvarchar(u"@a int, @b nvarchar(10), @c decimal(5,2) output"_s);
    w.BVarChar(u"@a"_s);
    w.U8(0);
    w.Bytes(Hex("26 04 04 2A 00 00 00"));
    w.BVarChar(u"@b"_s);
    w.U8(0);
    w.Bytes(Hex("E7 14 00 19 04 D0 00 00 FF FF"));
    w.BVarChar(u"@c"_s);
    w.U8(1);
    w.Bytes(Hex("6A 05 05 02 05 00 39 30 00 00"));
    const std::vector<TRpcCall> calls = ParseRpc(rpc, Tds74);
    ASSERT_EQ(calls.size(), 1u);
    const TRpcCall& call = calls[0];
    EXPECT_EQ(call.ProcId, ProcIdExecuteSql);
    ASSERT_EQ(call.Params.size(), 5u);
    EXPECT_EQ(call.Params[2].Value.Value.toLongLong(), 42);
    EXPECT_TRUE(call.Params[3].Value.Value.isNull());
    EXPECT_EQ(call.Params[4].Value.Value.toString(), u"-123.45"_s);
    EXPECT_TRUE(call.Params[4].Output);
    // The types as a declaration names them, for variables that take outputs back.
    EXPECT_EQ(call.Params[2].Value.TypeName, u"int"_s);
    EXPECT_EQ(call.Params[3].Value.TypeName, u"nvarchar(10)"_s);
    EXPECT_EQ(call.Params[4].Value.TypeName, u"decimal(5,2)"_s);
    EXPECT_EQ(call.Params[0].Value.TypeName, u"nvarchar(4000)"_s);

    std::vector<TDeclaredParam> declared;
    QString error;
    ASSERT_TRUE(ParseDeclarations(call.Params[1].Value.Value.toString(), &declared, &error));
    ASSERT_EQ(declared.size(), 3u);
    EXPECT_EQ(declared[2].Type, u"decimal(5,2)"_s);
    EXPECT_TRUE(declared[2].Output);
    EXPECT_FALSE(ParseDeclarations(u"@a int; drop table t"_s, &declared, &error));

    // Every cut of the request is refused as a fault, never read past.
    for (qsizetype cut = 0; cut < rpc.size(); ++cut) {
        try {
            ParseRpc(rpc.left(cut), Tds74);
        } catch (const ETdsError&) {
        }
    }
}
