#pragma once

// Data files in the core's own format (see xray/geo_data_file.h), holding the named lists,
// each with one entry the way the real files carry domains or address ranges.

#include <QByteArray>
#include <QStringList>

QByteArray geoDataFile(const QStringList& listNames);

// The lists the test stand's core finds beside it: what routing by private addresses and
// by Russian sites and addresses needs.
inline const QStringList kStandGeoIpLists = {QStringLiteral("PRIVATE"), QStringLiteral("RU")};
inline const QStringList kStandGeoSiteLists = {QStringLiteral("GOOGLE"), QStringLiteral("CATEGORY-RU")};
