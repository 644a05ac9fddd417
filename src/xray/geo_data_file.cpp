#include "xray/geo_data_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <cstdint>

namespace {

// A reader of the wire format over the mapped file; every read is bounded by its end, as
// the file may be cut short or be anything at all.
class WireReader {
public:
    WireReader(const uchar* begin, const uchar* end)
        : m_at(begin)
        , m_end(end)
    {
    }

    bool atEnd() const { return m_at >= m_end; }

    std::optional<std::uint64_t> varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && m_at < m_end; shift += 7) {
            const uchar byte = *m_at++;
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    // The bytes of a length-delimited value, moved past; none when they run past the end.
    std::optional<WireReader> delimited()
    {
        const std::optional<std::uint64_t> length = varint();
        if (!length || *length > std::uint64_t(m_end - m_at))
            return std::nullopt;
        WireReader inner(m_at, m_at + *length);
        m_at += *length;
        return inner;
    }

    // Moves past a value of the wire type; false for a type this format never holds.
    bool skip(std::uint64_t wireType)
    {
        switch (wireType) {
        case 0:
            return varint().has_value();
        case 1:
            return advance(8);
        case 2:
            return delimited().has_value();
        case 5:
            return advance(4);
        default:
            return false;
        }
    }

    QString text() const { return QString::fromUtf8(reinterpret_cast<const char*>(m_at), m_end - m_at); }

private:
    bool advance(std::ptrdiff_t bytes)
    {
        if (m_end - m_at < bytes)
            return false;
        m_at += bytes;
        return true;
    }

    const uchar* m_at;
    const uchar* m_end;
};

constexpr std::uint64_t kEntryField = 1;
constexpr std::uint64_t kNameField = 1;
constexpr std::uint64_t kDelimited = 2;

// The name of one list: the entry's field 1.
std::optional<QString> entryName(WireReader entry)
{
    while (!entry.atEnd()) {
        const std::optional<std::uint64_t> key = entry.varint();
        if (!key)
            return std::nullopt;
        if (*key >> 3 == kNameField && (*key & 7) == kDelimited) {
            const std::optional<WireReader> name = entry.delimited();
            return name ? std::optional(name->text()) : std::nullopt;
        }
        if (!entry.skip(*key & 7))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QSet<QString>> GeoDataFile::listNames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    // Mapped rather than read: geosite.dat runs to megabytes, and only the entries' heads
    // are looked at.
    const uchar* data = file.map(0, file.size());
    if (!data)
        return std::nullopt;
    WireReader reader(data, data + file.size());
    QSet<QString> names;
    while (!reader.atEnd()) {
        const std::optional<std::uint64_t> key = reader.varint();
        if (!key)
            return std::nullopt;
        if (*key >> 3 == kEntryField && (*key & 7) == kDelimited) {
            const std::optional<WireReader> entry = reader.delimited();
            if (!entry)
                return std::nullopt;
            if (const std::optional<QString> name = entryName(*entry))
                names.insert(name->toUpper());
        } else if (!reader.skip(*key & 7)) {
            return std::nullopt;
        }
    }
    return names;
}

std::optional<GeoDataFile::MissingList> GeoDataFile::firstMissing(const QString& dataFolder,
                                                                  const QStringList& rules)
{
    QHash<QString, QSet<QString>> namesOfFile;
    for (const QString& rule : rules) {
        const qsizetype colon = rule.indexOf(u':');
        const QString file = rule.left(colon) + QStringLiteral(".dat");
        if (!namesOfFile.contains(file))
            namesOfFile.insert(file, listNames(QDir(dataFolder).filePath(file)).value_or(QSet<QString>{}));
        if (!namesOfFile.value(file).contains(rule.mid(colon + 1).toUpper()))
            return MissingList{.rule = rule, .file = file};
    }
    return std::nullopt;
}
