#pragma once

// What a failed subscription download tells the user: a Russian sentence that says what
// happened and what to check, then the network stack's own words for support.

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

namespace DownloadFailure {

// certificateProblems: what the TLS layer found wrong with the server's certificate, in
// the order it reported them; empty when the handshake failed for another reason.
QString message(QNetworkReply::NetworkError error, const QList<QSslError::SslError>& certificateProblems,
                const QString& systemText);

} // namespace DownloadFailure
