#pragma once

// Percent-escapes in the parts of an address, read and written after RFC 3986.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace PercentEncoding {

// A "%" with two hexadecimal digits is an escape; every other character stands for
// itself, as if it had been escaped. With plusAsSpace a "+" reads as a blank. Nothing
// when the resulting bytes are not UTF-8.
std::optional<QString> decodeLenient(QStringView text, bool plusAsSpace);

// Every "%" must start an escape; nothing when one does not, or when the bytes are not
// UTF-8. "+" stays "+".
std::optional<QString> decodeStrict(QStringView text);

// Escapes every character that may not stand unescaped in a user info, path, query or
// fragment (UTF-8 bytes); escapes already present are kept, a stray "%" is escaped.
QByteArray encodeLenientPart(QStringView text, bool allowSlashAndQuestion);

bool isHexDigit(QChar c);
// The value of a hexadecimal digit, or -1.
int hexValue(QChar c);
// RFC 3986: unreserved and sub-delims, the characters a host name may hold.
bool isUnreserved(QChar c);
bool isSubDelimiter(QChar c);

} // namespace PercentEncoding
