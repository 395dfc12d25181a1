#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Digest::Tds {

/// Text in the server's code page 1251 (the collation of its char and varchar data); a character
/// the code page lacks becomes "?".
QByteArray ToCodePage1251(QStringView text);
/// Bytes of code page 1251 as text.
QString FromCodePage1251(const QByteArray& bytes);

} // namespace Digest::Tds
