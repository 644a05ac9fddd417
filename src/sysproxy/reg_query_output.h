#pragma once

// Reads one value out of what "reg.exe query KEY /v NAME" printed: the line that begins
// with the name, followed by the value's type and data.

#include "sysproxy/proxy_state.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace RegQueryOutput {

// The value named in the output, or nothing when no line carries it with a type and
// data that is not just blanks. The output is text in the system's default encoding. Matching follows
// JavaScript's regular expressions: white space includes the Unicode blanks and line
// separators, "." stops at a line terminator, and "$" is the very end of the line.
std::optional<ProxyValue> parseValue(const QString& name, const QByteArray& output);

} // namespace RegQueryOutput
