#pragma once

// Splits the byte stream of one of the core's outputs into lines: a line ends at "\n",
// "\r\n" or a lone "\r", also when a "\r\n" pair arrives split across two reads. Lines
// are decoded as UTF-8; bytes that are not UTF-8 become replacement characters.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CoreOutputLines {
public:
    // Takes the next chunk and returns the lines it completed.
    QStringList feed(const QByteArray& chunk);
    // The stream has ended: returns the unterminated last line, if any.
    QStringList finish();

    // The one line of a failure's text worth showing in a short message: the core's own
    // complaint ("Failed to start: …", or a line that says "error" or "failed"), else the
    // first line that is not its version banner, in about maxLength characters. The core
    // chains its complaint from the outermost step to the cause ("… > VLESS users:
    // invalid user"), so the cause comes first, then the chain in brackets; what does not
    // fit is cut from the front of the chain, never from the cause.
    static QString gist(const QString& text, qsizetype maxLength = 160);

private:
    static QString causeFirst(const QString& line, qsizetype maxLength);

    QByteArray m_pending;
    bool m_afterCarriageReturn = false;
};
