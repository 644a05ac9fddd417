#include "geo_data_sample.h"

namespace {

void appendVarint(QByteArray& out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void appendDelimited(QByteArray& out, int field, const QByteArray& bytes)
{
    appendVarint(out, quint64(field) << 3 | 2);
    appendVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

} // namespace

QByteArray geoDataFile(const QStringList& listNames)
{
    QByteArray file;
    for (const QString& name : listNames) {
        QByteArray entry;
        appendDelimited(entry, 1, name.toUtf8());
        // One member of the list: a domain or a range, which the reader skips.
        QByteArray member;
        appendVarint(member, 1 << 3); // field 1, a varint
        appendVarint(member, 2);
        appendDelimited(member, 2, QByteArrayLiteral("example.ru"));
        appendDelimited(entry, 2, member);
        appendDelimited(file, 1, entry);
    }
    return file;
}
