#include "app/core_output_lines.h"

#include <QRegularExpression>

QStringList CoreOutputLines::feed(const QByteArray& chunk)
{
    QStringList lines;
    for (const char byte : chunk) {
        if (m_afterCarriageReturn) {
            m_afterCarriageReturn = false;
            if (byte == '\n')
                continue; // the second half of a "\r\n" that ended the previous line
        }
        if (byte == '\n' || byte == '\r') {
            // "\r" and "\n" never occur inside a multi-byte UTF-8 sequence, so a line
            // cut at them decodes on its own.
            lines.append(QString::fromUtf8(m_pending));
            m_pending.clear();
            m_afterCarriageReturn = byte == '\r';
            continue;
        }
        m_pending.append(byte);
    }
    return lines;
}

QStringList CoreOutputLines::finish()
{
    m_afterCarriageReturn = false;
    if (m_pending.isEmpty())
        return {};
    QStringList last{QString::fromUtf8(m_pending)};
    m_pending.clear();
    return last;
}

QString CoreOutputLines::gist(const QString& text, qsizetype maxLength)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    static const QRegularExpression banner(
        QStringLiteral("^(Xray \\S+ \\(|A unified platform for anti-censorship\\.$)"));
    static const QRegularExpression complaint(QStringLiteral("\\b(failed|error)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString first;
    QString chosen;
    for (const QString& raw : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || banner.match(line).hasMatch())
            continue;
        if (first.isEmpty())
            first = line;
        if (complaint.match(line).hasMatch()) {
            chosen = line;
            break;
        }
    }
    if (chosen.isEmpty())
        chosen = first;
    return causeFirst(chosen, maxLength);
}

QString CoreOutputLines::causeFirst(const QString& line, qsizetype maxLength)
{
    // The words that matter are at the end of a line, so a line is shortened from its front.
    const auto keepEnd = [](const QString& text, qsizetype length) {
        return text.size() <= length ? text : u'…' + text.right(std::max<qsizetype>(1, length - 1)).trimmed();
    };
    static const QString link = QStringLiteral(" > ");
    const qsizetype lastLink = line.lastIndexOf(link);
    if (lastLink < 0)
        return keepEnd(line, maxLength);
    const QString cause = line.mid(lastLink + link.size()).trimmed();
    const QString chain = line.left(lastLink).trimmed();
    if (cause.isEmpty())
        return keepEnd(chain, maxLength);
    // Room for " (" and ")" and a few words of the chain, or the cause alone.
    const qsizetype room = maxLength - cause.size() - 3;
    if (room < 12 || chain.isEmpty())
        return keepEnd(cause, maxLength);
    return cause + QStringLiteral(" (") + keepEnd(chain, room) + u')';
}
