#include "app/core_output_lines.h"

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
