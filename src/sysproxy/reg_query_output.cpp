#include "sysproxy/reg_query_output.h"

#include <QRegularExpression>
#include <QStringList>

namespace RegQueryOutput {

namespace {

// White space as JavaScript's "\s" knows it. PCRE's own "\s" is ASCII only unless
// Unicode properties are switched on, and those would widen "\w" beyond ASCII.
const QString kSpaceChars = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r "
    "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString kSpace = QStringLiteral("[") + kSpaceChars + QStringLiteral("]");

// The data begins with something other than white space. Without this, a line that
// ends in blanks right after the type, which is how reg.exe shows an empty text, would
// yield a single blank as its data, and restoring would write that blank back.
const QString kNotSpace = QStringLiteral("[^") + kSpaceChars + QStringLiteral("]");

// JavaScript's "." stops at every line terminator, PCRE's only at "\n".
const QString kAnyButLineEnd = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");

// The type's letters stay ASCII even though the expression ignores case: under
// Unicode case folding "k" would also match the Kelvin sign.
const QString kWordChar = QStringLiteral("(?-i:[A-Za-z0-9_])");

} // namespace

std::optional<ProxyValue> parseValue(const QString& name, const QByteArray& output)
{
    const QString escapedName = QRegularExpression::escape(name);
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    const QStringList lines = QString::fromLocal8Bit(output).split(lineBreak);

    // The first line that starts with the name and one space, case and all.
    const QRegularExpression startsWithName(QStringLiteral("^") + kSpace + QStringLiteral("*") + escapedName +
                                            QStringLiteral(" "));
    QString line;
    for (const QString& candidate : lines) {
        if (startsWithName.match(candidate).hasMatch()) {
            line = candidate;
            break;
        }
    }

    // "\z" rather than "$": PCRE's "$" would also match before a final line feed.
    const QRegularExpression valueLine(
        QStringLiteral("^") + kSpace + QStringLiteral("*") + escapedName + kSpace + QStringLiteral("+(REG_") +
            kWordChar + QStringLiteral("+)") + kSpace + QStringLiteral("+(") + kNotSpace + kAnyButLineEnd +
            QStringLiteral("*?)") + kSpace + QStringLiteral("*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = valueLine.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return ProxyValue{.type = match.captured(1), .data = match.captured(2)};
}

} // namespace RegQueryOutput
