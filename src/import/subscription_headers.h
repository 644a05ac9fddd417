#pragma once

// What a subscription's provider says in the response headers of its download:
// "subscription-userinfo" (traffic and end), "profile-title" or else the file name of
// "content-disposition" (the subscription's name), and "profile-update-interval" (hours
// between fetches). Providers' panels send these; a header that cannot be read is left
// out, and never fails the download. No value is ever followed as a link.

#include "model/subscription_facts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace SubscriptionHeaders {

// A provider's name is cut to this many characters.
inline constexpr qsizetype kMaxTitleLength = 64;

// "upload=…; download=…; total=…; expire=…": members in any order, blanks optional,
// unknown members ignored. Nothing when the text is malformed: a member without "=",
// a known member repeated or not a non-negative whole number that fits 63 bits, or
// none of the four members at all.
std::optional<SubscriptionUsage> parseUserInfo(QByteArrayView value);
// Plain UTF-8 text, or "base64:" and Base64 of UTF-8 text; cleaned (cleanTitle). Empty
// when the value is not text or is empty once cleaned.
QString parseProfileTitle(QByteArrayView value);
// The file name of "filename*=UTF-8''…" or else of "filename=…", without any folder
// part, cleaned; empty when there is none.
QString fileNameOf(QByteArrayView contentDisposition);
// Whole hours from 1 to 168; nothing otherwise.
std::optional<int> parseUpdateInterval(QByteArrayView value);
// Control characters and line breaks removed, blanks trimmed, cut to kMaxTitleLength.
QString cleanTitle(const QString& text);

struct Read {
    SubscriptionFacts facts;
    // One line per header that was present but could not be read, naming the header,
    // never its value (it may be anything, a token included).
    QStringList problems;
};

// The facts of a response, its headers given as (name, value) pairs, names in any case.
Read read(const QList<QPair<QByteArray, QByteArray>>& headers);

} // namespace SubscriptionHeaders
