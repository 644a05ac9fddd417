// The words of a failed subscription download: each network failure a user meets gets a
// Russian sentence that names what to check, and the network stack's text follows it for
// support.

#include "import/download_failure.h"
#include "qstring_stream.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the error code and certificate problems handed to
// DownloadFailure::message, the network stack's own text, and the two pieces the resulting
// sentence must hold.
struct FailureCase {
    QNetworkReply::NetworkError error;
    // The rows show that one SslHandshakeFailedError gets a different sentence for each listed
    // problem, and that when CertificateExpired and HostNameMismatch are both listed, the expiry
    // sentence is the one chosen.
    QList<QSslError::SslError> certificateProblems;
    // This text is expected verbatim at the very end, after the details marker.
    QString systemText;
    // The start of the sentence, and what it tells the user to check.
    QString opening;
    // It is matched case-insensitively and may sit anywhere in the sentence.
    QString advice;
};

TEST(DownloadFailure, EachFailureSaysWhatHappenedAndWhatToCheckThenTheTechnicalText)
{
    // A handshake failure with no certificate problem (here a TLS version mismatch) gets the
    // secure-connection sentence, which tells the user to check the scheme. A code with no row of
    // its own, such as InternalServerError, falls to the general "could not load the subscription"
    // sentence.
    const QList<FailureCase> cases = {
        {QNetworkReply::ConnectionRefusedError,
         {},
         QStringLiteral("Connection refused"),
         QStringLiteral("Сервер подписки отказал в соединении."),
         QStringLiteral("адрес и порт")},
        {QNetworkReply::HostNotFoundError,
         {},
         QStringLiteral("Host nowhere.invalid not found"),
         QStringLiteral("Адрес сервера подписки не найден."),
         QStringLiteral("подключён к интернету")},
        {QNetworkReply::RemoteHostClosedError,
         {},
         QStringLiteral("Remote host closed the connection"),
         QStringLiteral("Сервер подписки закрыл соединение"),
         QStringLiteral("сообщите провайдеру")},
        {QNetworkReply::SslHandshakeFailedError,
         {},
         QStringLiteral("SSL handshake failed: error:0A00010B:SSL routines::wrong version number"),
         QStringLiteral("Не удалось установить защищённое соединение"),
         QStringLiteral("https:// или http://")},
        {QNetworkReply::SslHandshakeFailedError,
         {QSslError::HostNameMismatch},
         QStringLiteral("SSL handshake failed: The host name did not match any of the valid hosts"),
         QStringLiteral("Сертификат сервера подписки выдан для другого адреса."),
         QStringLiteral("адрес подписки")},
        {QNetworkReply::SslHandshakeFailedError,
         {QSslError::CertificateExpired, QSslError::HostNameMismatch},
         QStringLiteral("SSL handshake failed: The certificate has expired"),
         QStringLiteral("Сертификат сервера подписки просрочен"),
         QStringLiteral("дату и время")},
        {QNetworkReply::SslHandshakeFailedError,
         {QSslError::SelfSignedCertificate},
         QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted"),
         QStringLiteral("Сертификату сервера подписки нельзя доверять"),
         QStringLiteral("сообщите провайдеру")},
        {QNetworkReply::UnknownNetworkError,
         {},
         QStringLiteral("Network unreachable"),
         QStringLiteral("Нет связи с сетью."),
         QStringLiteral("подключение к интернету")},
        {QNetworkReply::TimeoutError,
         {},
         QStringLiteral("Socket operation timed out"),
         QStringLiteral("Сервер подписки не ответил вовремя."),
         QStringLiteral("подключение к сети")},
        {QNetworkReply::TooManyRedirectsError,
         {},
         QStringLiteral("Too many redirects"),
         QStringLiteral("Сервер подписки перенаправляет запрос"),
         QStringLiteral("сообщите провайдеру")},
        {QNetworkReply::ProtocolFailure,
         {},
         QStringLiteral("Protocol failure"),
         QStringLiteral("Сервер подписки ответил не по протоколу HTTP."),
         QStringLiteral("адрес и порт")},
        {QNetworkReply::InternalServerError,
         {},
         QStringLiteral("Something else"),
         QStringLiteral("Не удалось загрузить подписку."),
         QStringLiteral("адрес подписки")},
    };
    for (const FailureCase& testCase : cases) {
        // All rows run inside one test, so each failure is labelled with its row's system text.
        SCOPED_TRACE(testCase.systemText.toStdString());
        const QString message =
            DownloadFailure::message(testCase.error, testCase.certificateProblems, testCase.systemText);
        // Together the three checks fix the layout: the sentence first, the advice inside it, then
        // " Подробности: " and the stack text as given, with nothing after it.
        EXPECT_TRUE(message.startsWith(testCase.opening)) << message;
        EXPECT_TRUE(message.contains(testCase.advice, Qt::CaseInsensitive)) << message;
        EXPECT_TRUE(message.endsWith(QStringLiteral(" Подробности: ") + testCase.systemText)) << message;
    }
}

TEST(DownloadFailure, WithoutTechnicalTextTheSentenceStandsAlone)
{
    // Text made only of spaces counts as no text, so the message equals the one built from a null
    // QString.
    EXPECT_EQ(DownloadFailure::message(QNetworkReply::ConnectionRefusedError, {}, QStringLiteral("  ")),
              DownloadFailure::message(QNetworkReply::ConnectionRefusedError, {}, QString()));
    // Without technical text the details marker is left out entirely rather than followed by
    // nothing.
    EXPECT_FALSE(DownloadFailure::message(QNetworkReply::ConnectionRefusedError, {}, QString())
                     .contains(QStringLiteral("Подробности")));
}

} // namespace
