/*
 * Checks GeoDataFile, which reads the names of the lists held in a geoip.dat or geosite.dat file.
 * The fixture writes bytes made by geoDataFile into a temporary folder. listNames gives the names
 * in capitals, or nullopt for anything it cannot read. firstMissing takes rules of the form
 * "geosite:name" or "geoip:name", looks each list up in the matching file of a folder, and reports
 * the first rule whose list is absent together with that file's name.
 */
#include "geo_data_sample.h"
#include "xray/geo_data_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class GeoDataFileTest : public ::testing::Test {
protected:
    // Creates or overwrites the named file. A failed open is recorded as a test failure, but the
    // path is still returned.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Removed with the fixture, so each test starts from an empty folder.
    QTemporaryDir m_folder;
};

TEST_F(GeoDataFileTest, NamesEveryListInCapitals)
{
    // The lower-case "category-ru" is reported as CATEGORY-RU.
    const QString path = write(QStringLiteral("geosite.dat"),
                               geoDataFile({QStringLiteral("GOOGLE"), QStringLiteral("category-ru"),
                                            QStringLiteral("CATEGORY-ADS-ALL")}));
    EXPECT_EQ(GeoDataFile::listNames(path),
              (QSet<QString>{QStringLiteral("GOOGLE"), QStringLiteral("CATEGORY-RU"),
                             QStringLiteral("CATEGORY-ADS-ALL")}));
}

// A file that is gone, empty, cut short or not such a message names no list, whatever
// its bytes: a damaged file must not pass for one holding the list.
TEST_F(GeoDataFileTest, WhatIsNotADataFileNamesNothing)
{
    const QByteArray whole = geoDataFile({QStringLiteral("RU"), QStringLiteral("PRIVATE")});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut", whole.left(whole.size() - 3)},
        {"text", QByteArrayLiteral("stand-in geoip.dat")},
        {"endless varint", QByteArray(16, char(0xFF))},
        {"length beyond the end", QByteArray("\x0a\xff\xff\xff\x0f", 5)},
        {"group wire type", QByteArray("\x0b\x0c", 2)},
    };
    // Each case's bytes go into a file named after the case, and the case name is printed on
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(GeoDataFile::listNames(write(QString::fromLatin1(c.name), c.bytes)), std::nullopt)
            << c.name;
    EXPECT_EQ(GeoDataFile::listNames(QDir(m_folder.path()).filePath(QStringLiteral("absent.dat"))),
              std::nullopt);
}

TEST_F(GeoDataFileTest, FirstMissingNamesTheRuleAndItsFile)
{
    const QStringList rules = {QStringLiteral("geosite:category-ru"), QStringLiteral("geoip:ru")};
    // geosite.dat holds the first rule's list, but geoip.dat lacks RU, so the second rule is the
    // first one missing.
    write(QStringLiteral("geosite.dat"), geoDataFile({QStringLiteral("CATEGORY-RU")}));
    write(QStringLiteral("geoip.dat"), geoDataFile({QStringLiteral("PRIVATE")}));
    std::optional<GeoDataFile::MissingList> missing = GeoDataFile::firstMissing(m_folder.path(), rules);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rule, QStringLiteral("geoip:ru"));
    EXPECT_EQ(missing->file, QStringLiteral("geoip.dat"));

    // With RU added to geoip.dat, every rule finds its list.
    write(QStringLiteral("geoip.dat"), geoDataFile({QStringLiteral("PRIVATE"), QStringLiteral("RU")}));
    EXPECT_EQ(GeoDataFile::firstMissing(m_folder.path(), rules).has_value(), false);

    // A missing file counts as a missing list. Because rules are checked in order, the first rule
    // is now the one reported.
    QFile::remove(QDir(m_folder.path()).filePath(QStringLiteral("geosite.dat")));
    missing = GeoDataFile::firstMissing(m_folder.path(), rules);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rule, QStringLiteral("geosite:category-ru"));
    EXPECT_EQ(missing->file, QStringLiteral("geosite.dat"));
}

} // namespace
