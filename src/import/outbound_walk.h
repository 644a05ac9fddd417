#pragma once

// The walk over a JSON subscription body: Xray configurations (their vless outbounds)
// and objects that carry a share link in "uri" or "link", found at the top level or in
// nested arrays. Nothing deeper inside objects is searched.

#include "model/json_reader.h"
#include "model/vless_profile.h"

#include <QList>
#include <functional>

struct OutboundWalkResult {
    QList<VlessProfile> profiles; // those kept, in walk order, each with the source label
    qint64 skipped = 0;           // entries seen and refused
};

namespace OutboundWalk {

// Decides whether a profile the walk found is kept; one that is not is dropped at once.
using KeepProfile = std::function<bool(const VlessProfile& profile)>;

// Walks a parsed body whose containers deeper than maxDepth (the outermost has depth 1)
// are out of bounds. A failure inside the walk (a user that is not an object, content
// out of bounds) ends it quietly; what was collected until then is kept. What keep
// throws goes to the caller.
OutboundWalkResult collect(JsonReader::Element root, int maxDepth, const QString& sourceLabel,
                           const KeepProfile& keep);

} // namespace OutboundWalk
