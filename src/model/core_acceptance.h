#pragma once

// The values of a server record that the Xray core refuses when it reads its
// configuration. One such server in a group makes the core refuse the whole group, so
// the import refuses it with the reason and the configuration builder leaves it out.
// The rules follow Xray-core's own configuration reader (v25).

#include "model/vless_profile.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace CoreAcceptance {

// Why the core would refuse the server, as a Russian sentence; nothing when it takes it.
// Only the values given that the core checks are looked at, for the security layer and
// transport the record has: the effective flow, the TLS fingerprint, the REALITY key,
// short id and spiderX, the XHTTP mode. Missing parts (no address, user id or REALITY
// key) are not its business: the import and the connect check refuse them themselves.
std::optional<QString> refusal(const VlessProfile& profile);

// Empty, "xtls-rprx-vision" or "xtls-rprx-vision-udp443", compared exactly.
bool isSupportedFlow(QStringView flow);
// A fingerprint name the core knows, in any letter case; the names that turn the
// imitation off are refused with REALITY, as the core does.
bool isKnownFingerprint(QStringView name, bool reality);
// 32 bytes in unpadded URL-safe Base64: 43 characters of that alphabet.
bool isRealityPublicKey(QStringView key);
// Whole bytes in hexadecimal, at most 8: an even number of hex digits up to 16; empty too.
bool isRealityShortId(QStringView shortId);
// A path that starts with "/" and that the core's URL parser takes.
bool isSpiderX(QStringView spiderX);
// Empty (the core's "auto"), "auto", "packet-up", "stream-up" or "stream-one".
bool isXhttpMode(QStringView mode);

// The flow the configuration carries: the trimmed flow, and none over XHTTP. Xray's
// Vision flow works on TCP only; over XHTTP it passes the core's check but no
// connection ever succeeds.
QString effectiveFlow(const VlessProfile& profile);

} // namespace CoreAcceptance
