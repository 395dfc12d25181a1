/*
 * Lets GoogleTest print QString values quoted, a QStringList as its items joined by bars in
 * parentheses, and a QByteArray as blank-separated hex bytes.
 */
#pragma once

// Readable failure messages for Qt texts.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '(' << list.join(u'|').toStdString() << ')';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << bytes.toHex(' ').toStdString();
}
