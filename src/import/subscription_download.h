#pragma once

// Downloads a subscription address: a direct connection (never through a proxy, the
// client's own included), certificates verified, redirects followed, four time limits
// and the 10 MB cap applied while the body arrives.

#include "import/subscription_headers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

struct SubscriptionDownloadLimits {
    // From the start of a connection attempt until the request is on its way (the TCP
    // connect and, for https, the TLS handshake).
    std::chrono::milliseconds connect{12000};
    // From the start of the call until the request is on its way (name lookup included).
    std::chrono::milliseconds open{15000};
    // From the request until the head of the final response (redirects included).
    std::chrono::milliseconds head{20000};
    // From the head until the last byte of the body.
    std::chrono::milliseconds body{20000};
};

namespace SubscriptionDownload {

struct Downloaded {
    QString body;
    // What the final response's headers say about the subscription.
    SubscriptionHeaders::Read facts;
};

// The body as text, and what the headers say. Fails with HttpError for a status outside 200 to 299,
// FormatError for the "encrypt-tag" refusal and the size cap, PlatformError for network failures, time-outs
// and a body that is not UTF-8.
QCoro::Task<Downloaded> fetch(QUrl url, SubscriptionDownloadLimits limits = {});

} // namespace SubscriptionDownload
