#pragma once

// The values of a server record that the Xray core refuses when it reads its
// configuration. One such server in a group makes the core refuse the whole group, so
// the import refuses it with the reason and the configuration builder leaves it out:
// both ask this one table, so they can never disagree. The rules follow Xray's
// documented configuration and, where that is silent, its configuration reader (v25 and
// the 26.x the client ships).

#include "model/vless_profile.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace CoreAcceptance {

// Why the core would refuse the server, as a Russian sentence; nothing when it takes it.
// The rules are asked in a fixed order and the first one broken answers: the port, the
// user id, the transport, the effective flow, then for REALITY its key, short id and
// spiderX, the TLS fingerprint and the XHTTP mode. Only values the configuration carries
// for the record's security layer and transport are looked at. A blank address is not
// the core's refusal but an unusable record, which the callers pass over themselves.
std::optional<QString> refusal(const VlessProfile& profile);

// 1 to 65535: the core reads the port as an unsigned 16-bit number and cannot dial 0.
bool isServerPort(qint64 port);
// A user id the core can turn into its 16-byte id, counted in UTF-8 bytes as it counts
// them: 1 to 30 bytes are hashed into one; 32 to 36 bytes must spell a UUID, 32 hex
// digits in groups of 8, 4, 4, 4 and 12, each group after at most one "-" (what follows
// the last group the core does not read); an empty id, 31 bytes and more than 36 are refused.
bool isUserId(QStringView id);
// "tcp" or "xhttp", compared exactly: the only transports a record describes and the
// builder writes settings for. REALITY runs over both (the core takes it over raw/tcp,
// xhttp and grpc only), so no other pairing of transport and security needs a rule.
bool isKnownNetwork(QStringView network);
// Empty, "xtls-rprx-vision" or "xtls-rprx-vision-udp443", compared exactly.
bool isSupportedFlow(QStringView flow);
// A fingerprint name the core knows, in any letter case; the names that turn the
// imitation off are refused with REALITY, as the core does.
bool isKnownFingerprint(QStringView name, bool reality);
// 32 bytes in unpadded URL-safe Base64: 43 characters of that alphabet.
bool isRealityPublicKey(QStringView key);
// Whole bytes in hexadecimal, at most 8: an even number of hex digits up to 16; empty too.
bool isRealityShortId(QStringView shortId);
// Empty (the configuration then carries "/"), or a text that starts with "/" and that
// the core's URL parser takes: it never checks the query, so "/q?%zz" passes, while an
// escape in the path or fragment must be whole and a leading "//" starts a host and port.
bool isSpiderX(QStringView spiderX);
// Empty (the core's "auto"), "auto", "packet-up", "stream-up" or "stream-one".
bool isXhttpMode(QStringView mode);

// The flow the configuration carries: the trimmed flow, and none over XHTTP. Xray's
// Vision flow works on TCP only; over XHTTP it passes the core's check but no
// connection ever succeeds.
QString effectiveFlow(const VlessProfile& profile);

} // namespace CoreAcceptance
