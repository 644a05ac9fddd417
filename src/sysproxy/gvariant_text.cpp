/*
 * Parses and prints the GVariant text of strings, integers and string lists. Strings and lists are
 * parsed through one Reader cursor over the input, and each step advances the cursor past what it
 * consumed. A string or list parse succeeds only when the whole text, blanks aside, has been
 * consumed. Each parser reports failure as an empty optional and does not throw.
 */
#include "sysproxy/gvariant_text.h"

namespace GVariantText {

namespace {

// A cursor over the text; every parse function leaves it after what it read.
class Reader {
public:
    // Holds a reference, not a copy: the text must outlive the Reader, as it does in each parse
    // function below.
    explicit Reader(const QString& text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipBlanks()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }

    bool take(QChar c)
    {
        // peek() yields a null QChar at the end, so the atEnd() check keeps take(QChar()) from
        // succeeding there.
        if (peek() != c || atEnd())
            return false;
        ++m_pos;
        return true;
    }

    bool takeWord(QStringView word)
    {
        // Matches the word exactly, case included, at the cursor, and moves past it only on
        // success.
        if (!QStringView(m_text).mid(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }

    std::optional<char32_t> hex(int digits)
    {
        if (m_pos + digits > m_text.size())
            return std::nullopt;
        bool ok = false;
        const uint value = QStringView(m_text).mid(m_pos, digits).toUInt(&ok, 16);
        if (!ok || value > 0x10FFFF)
            return std::nullopt;
        m_pos += digits;
        return static_cast<char32_t>(value);
    }

    std::optional<QString> quoted()
    {
        const QChar quote = peek();
        // Either quote opens the string and only the same quote closes it, so "it's" reads as
        // it's.
        if (quote != u'\'' && quote != u'"')
            return std::nullopt;
        ++m_pos;
        QString value;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == quote)
                return value;
            if (c != u'\\') {
                value.append(c);
                continue;
            }
            // A backslash as the last character leaves the string unterminated, so the parse
            // fails.
            if (atEnd())
                return std::nullopt;
            const QChar escaped = m_text.at(m_pos++);
            switch (escaped.unicode()) {
            case u'u':
            case u'U': {
                const std::optional<char32_t> code = hex(escaped == u'u' ? 4 : 8);
                if (!code)
                    return std::nullopt;
                value.append(QString::fromUcs4(&*code, 1));
                break;
            }
            case u'a':
                value.append(u'\a');
                break;
            case u'b':
                value.append(u'\b');
                break;
            case u'f':
                value.append(u'\f');
                break;
            case u'n':
                value.append(u'\n');
                break;
            case u'r':
                value.append(u'\r');
                break;
            case u't':
                value.append(u'\t');
                break;
            case u'v':
                value.append(u'\v');
                break;
            case u'\n':
                break; // a line continuation
            default:
                value.append(escaped); // the quotes and the backslash itself
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QString> parseString(const QString& text)
{
    Reader reader(text);
    reader.skipBlanks();
    std::optional<QString> value = reader.quoted();
    reader.skipBlanks();
    // Rejects anything after the string: 'a' 'b' fails even though 'a' parsed.
    if (!value || !reader.atEnd())
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(const QString& text)
{
    // At most one listed prefix is stripped, so uint32 8080 gives 8080, but a prefix that is not
    // listed leaves text that toLongLong rejects.
    QString number = text.trimmed();
    for (const QString& type : {QStringLiteral("int32 "), QStringLiteral("uint32 "), QStringLiteral("int64 "),
                                QStringLiteral("uint16 "), QStringLiteral("int16 ")}) {
        if (number.startsWith(type)) {
            number = number.mid(type.size()).trimmed();
            break;
        }
    }
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> parseStringList(const QString& text)
{
    Reader reader(text);
    reader.skipBlanks();
    // The @as annotation is optional, so both @as [] and [] give an empty list.
    if (reader.takeWord(u"@as"))
        reader.skipBlanks();
    if (!reader.take(u'['))
        return std::nullopt;
    QStringList values;
    reader.skipBlanks();
    // An item is required after every comma, so ['a',] with a trailing comma fails when quoted()
    // meets the closing bracket.
    if (!reader.take(u']')) {
        while (true) {
            reader.skipBlanks();
            const std::optional<QString> value = reader.quoted();
            if (!value)
                return std::nullopt;
            values.append(*value);
            reader.skipBlanks();
            if (reader.take(u']'))
                break;
            if (!reader.take(u','))
                return std::nullopt;
        }
    }
    reader.skipBlanks();
    if (!reader.atEnd())
        return std::nullopt;
    return values;
}

QString formatString(const QString& value)
{
    // As GLib prints it: double quotes only around a single quote.
    const QChar quote = value.contains(u'\'') ? u'"' : u'\'';
    QString text(quote);
    // Works on code points, so a character outside the Basic Multilingual Plane is printed or
    // escaped whole, never as two surrogate halves.
    for (const char32_t c : value.toUcs4()) {
        if (c == quote.unicode() || c == u'\\') {
            text.append(u'\\');
            text.append(QChar(c));
            continue;
        }
        switch (c) {
        case u'\a':
            text.append(QStringLiteral("\\a"));
            continue;
        case u'\b':
            text.append(QStringLiteral("\\b"));
            continue;
        case u'\f':
            text.append(QStringLiteral("\\f"));
            continue;
        case u'\n':
            text.append(QStringLiteral("\\n"));
            continue;
        case u'\r':
            text.append(QStringLiteral("\\r"));
            continue;
        case u'\t':
            text.append(QStringLiteral("\\t"));
            continue;
        case u'\v':
            text.append(QStringLiteral("\\v"));
            continue;
        default:
            break;
        }
        if (QChar::isPrint(c))
            text.append(QString::fromUcs4(&c, 1));
        else if (c < 0x10000)
            text.append(QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')));
        else
            text.append(QStringLiteral("\\U%1").arg(static_cast<uint>(c), 8, 16, QLatin1Char('0')));
    }
    text.append(quote);
    return text;
}

QString formatStringList(const QStringList& values)
{
    // An empty list carries its type, because a bare [] does not say what its elements are.
    if (values.isEmpty())
        return QStringLiteral("@as []");
    QStringList items;
    for (const QString& value : values)
        items.append(formatString(value));
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

} // namespace GVariantText
