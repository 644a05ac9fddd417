#pragma once

// Server records made from outside text: one vless:// share link, or whatever the user
// pasted (a link, a subscription address, an encrypted link, a yuxo://import/ wrapper
// or a whole subscription body), and the source label of a subscription address.

#include "model/vless_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

struct SubscriptionImportResult;
struct SubscriptionDownloadLimits;
struct YuxoCrypt1Payload;
class VlessProfileCrypt1Access;

class VlessProfileImport {
public:
    // One share link; a refused link is a FormatError with the reason.
    static VlessProfile fromUri(const QString& text);
    // The distinct supported servers of the pasted text and the count of skipped entries.
    static QCoro::Task<SubscriptionImportResult> importDetailed(QString text);
    // The same with other time limits for the download (tests use short ones).
    static QCoro::Task<SubscriptionImportResult> importDetailed(QString text,
                                                                SubscriptionDownloadLimits limits);
    // Scheme, host and a port other than the default: never a path, query or user info.
    static QString safeSource(const QString& text);

private:
    friend class VlessProfileCrypt1Access;
    static QCoro::Task<YuxoCrypt1Payload> decryptYuxoCrypt1(QString text);
};
