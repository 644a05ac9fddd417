#pragma once

// The text form of GLib's GVariant values as gsettings prints and reads them, for the
// three shapes the proxy schema uses: a string, an integer and a list of strings.

#include <QString>
#include <QStringList>
#include <optional>

namespace GVariantText {

// A quoted string: 'text', or "text" when it holds a single quote, with backslash
// escapes. Nothing when the text is not one string.
std::optional<QString> parseString(const QString& text);

// A whole number, optionally after its type ("int32 8080").
std::optional<qint64> parseInteger(const QString& text);

// A list of quoted strings, "['a', 'b']"; an empty one is printed "@as []".
std::optional<QStringList> parseStringList(const QString& text);

// The forms gsettings prints, which it also reads back.
QString formatString(const QString& value);
QString formatStringList(const QStringList& values);

} // namespace GVariantText
