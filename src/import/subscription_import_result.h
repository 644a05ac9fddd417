#pragma once

// What one import yields: the distinct supported servers, in order of first
// occurrence, and how many entries were left out.

#include "model/subscription_facts.h"
#include "model/vless_profile.h"

#include <QList>
#include <QStringList>

struct SubscriptionImportResult {
    QList<VlessProfile> profiles; // never empty; no two share a dedupeKey
    qint64 skipped = 0;           // unsupported, unparsable or duplicate entries
    // The servers were downloaded from a subscription address (also one an encrypted link
    // named): importing the same text again fetches them anew.
    bool downloaded = false;
    // What the provider said in the headers of the download.
    SubscriptionFacts facts{};
    // Headers of the download that could not be read, one line each, without their values.
    QStringList headerProblems{};
};
