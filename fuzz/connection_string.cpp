// Connection strings from outside, in the ADO form and the ODBC form derived from it: a clear
// error or a string that reads back the same, never a crash; and no error shows any text that
// may belong to a password.
#include "FuzzInput.h"
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "odbc/OdbcConnectInfo.h"

#include <QStringList>

using namespace Digest;

namespace {

/// Every error the string gives on its way to a driver: parsing, choosing the driver, building
/// the ODBC string.
QStringList Errors(const QString& text) {
    QStringList errors;
    TConnectionString cs;
    try {
        cs = TConnectionString(text);
    } catch (const EDataError& error) {
        return {error.Message()};
    }
    try {
        SelectDriver(cs);
    } catch (const EDataError& error) {
        errors << error.Message();
    }
    try {
        TOdbcConnectInfo::FromAdo(cs);
    } catch (const EDataError& error) {
        errors << error.Message();
    }
    return errors;
}

// The secret's letters: no message text uses them.
constexpr char16_t SecretLetters = u'\u0410';

/// A string built from the input whose tail after a password key is a secret: an ASCII prefix
/// without quotes (so the password key is read as a key), a spelling of a password key, and the
/// secret, of the connection string's special characters, keys whose values reach messages,
/// and letters of its own.
QString WithSecret(const uint8_t* data, size_t size) {
    static const char* const keys[] = {"Password",   "PWD", "password", "pwd",
                                       " PassWord ", "Pwd", "PASSWORD"};
    static const char prefixAlphabet[] = "abcdefghijklmnopqrstuvwxyz =;,.\\()0123456789";
    static const char16_t secretSpecials[] = u";=\"'{} ,";
    static const char* const secretKeys[] = {"Provider=",
                                             "Data Source=",
                                             "Server=",
                                             "Connect Timeout=",
                                             "Timeout=",
                                             "Initial Catalog=",
                                             "Extended Properties=",
                                             ",",
                                             "PWD="};
    if (size == 0)
        return {};
    QString text;
    size_t at = 1;
    for (; at < size && data[at] != 0; ++at)
        text += QLatin1Char(prefixAlphabet[data[at] % (sizeof(prefixAlphabet) - 1)]);
    text +=
        QLatin1Char(';') + QLatin1StringView(keys[data[0] % std::size(keys)]) + QLatin1Char('=');
    for (++at; at < size; ++at) {
        const uint8_t b = data[at];
        if (b < 40)
            text += QChar(secretSpecials[b % (std::size(secretSpecials) - 1)]);
        else if (b < 64)
            text += QLatin1StringView(secretKeys[b % std::size(secretKeys)]);
        else
            text += QChar(char16_t(SecretLetters + b % 48));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString secretive = WithSecret(data, size);
    for (const QString& error : Errors(secretive))
        for (const QChar c : error)
            DIGEST_FUZZ_CHECK(c.unicode() < SecretLetters || c.unicode() >= SecretLetters + 48);

    const QString text = Fuzz::Text(data, size);
    TConnectionString cs;
    try {
        cs = TConnectionString(text);
    } catch (const EDataError&) {
        return 0;
    }
    // Written out and read again, the string holds the same keys and values.
    const TConnectionString again(cs.ToString());
    DIGEST_FUZZ_CHECK(again.Items() == cs.Items());
    cs.ToDisplayString();
    cs.Scrub(text);
    try {
        SelectDriver(cs);
    } catch (const EDataError&) {
    }
    try {
        const TOdbcConnectInfo info = TOdbcConnectInfo::FromAdo(cs);
        info.Scrub(info.Text);
    } catch (const EDataError&) {
    }
    return 0;
}
