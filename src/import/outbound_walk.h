#pragma once

// The walk over a JSON subscription body: Xray configurations (their vless outbounds)
// and objects that carry a share link in "uri" or "link", found at the top level or in
// nested arrays. Nothing deeper inside objects is searched.

#include "model/json_reader.h"
#include "model/vless_profile.h"

#include <QList>

struct OutboundWalkResult {
    QList<VlessProfile> profiles; // in walk order, each with the source label
    qint64 skipped = 0;           // entries seen and refused
};

namespace OutboundWalk {

// A failure inside the walk (a user that is not an object, content below the nesting
// bound) ends it quietly; what was collected until then is kept.
OutboundWalkResult collect(const JsonReader::Document& document, const QString& sourceLabel);

// The members the walk reads, for JsonReader::parse: a body's other members (routing,
// inbounds, DNS...) need not be built. "tcpSettings" is copied whole.
JsonReader::Keep memberFilter(std::string_view key);

} // namespace OutboundWalk
