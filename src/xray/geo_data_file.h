#pragma once

// The named lists in the core's data files. geosite.dat and geoip.dat are each one
// protocol-buffers message whose field 1 repeats an entry per list, every entry naming its
// list in its own field 1, in capitals, as the core looks them up. A rule
// "geosite:category-ru" needs the list CATEGORY-RU in geosite.dat.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace GeoDataFile {

// The names of the file's lists, in capitals; none when the file cannot be read or is not
// such a message.
std::optional<QSet<QString>> listNames(const QString& path);

// The first rule ("geosite:category-ru", "geoip:ru") whose list the data files in the
// folder lack, as the rule names it, with the file it was looked for in; none when every
// list is there.
struct MissingList {
    QString rule;
    QString file;
};
std::optional<MissingList> firstMissing(const QString& dataFolder, const QStringList& rules);

} // namespace GeoDataFile
