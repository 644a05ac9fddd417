/*
 * Turns a failed subscription download into one Russian sentence for the user, followed by the
 * network stack's own text. message() trims that text and asks sentence() for the plain part.
 * sentence() lets certificate problems decide before the network error code, and
 * certificateSentence() picks among those problems by the first one reported.
 */
#include "import/download_failure.h"

namespace DownloadFailure {

namespace {

// Certificate problems with no case of their own, such as an unknown issuer or a self-signed
// certificate, fall to the default sentence about an untrusted certificate. An expired certificate
// and a not-yet-valid one share a sentence that asks the user to check the computer's date and
// time.
QString certificateSentence(QSslError::SslError problem)
{
    switch (problem) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("Сертификат сервера подписки выдан для другого адреса. Проверьте адрес "
                              "подписки; если он верный, сообщите провайдеру.");
    case QSslError::CertificateExpired:
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("Сертификат сервера подписки просрочен или ещё не действует. Проверьте дату и "
                              "время на компьютере; если они верны, сообщите провайдеру.");
    case QSslError::CertificateRevoked:
        return QStringLiteral("Сертификат сервера подписки отозван. Сообщите провайдеру подписки.");
    default:
        return QStringLiteral("Сертификату сервера подписки нельзя доверять: он не подтверждён известным "
                              "центром сертификации. Проверьте адрес подписки и сообщите провайдеру.");
    }
}

QString sentence(QNetworkReply::NetworkError error, const QList<QSslError::SslError>& certificateProblems)
{
    // When the TLS layer reported certificate problems, the first of them decides the sentence
    // whatever the error code is. A handshake that failed over a certificate is therefore told as
    // that certificate's problem, not as a general secure-connection failure.
    if (!certificateProblems.isEmpty())
        return certificateSentence(certificateProblems.first());
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Сервер подписки отказал в соединении. Проверьте адрес и порт подписки; "
                              "если они верны, сервер сейчас не работает — попробуйте позже или "
                              "сообщите провайдеру.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Сервер подписки закрыл соединение, не ответив. Попробуйте позже; если "
                              "ошибка повторяется, сообщите провайдеру.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Адрес сервера подписки не найден. Проверьте, что адрес подписки написан "
                              "верно и компьютер подключён к интернету.");
    // A timeout and a cancelled operation get the same sentence: the user is told in both cases
    // that the server did not answer in time.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Сервер подписки не ответил вовремя. Проверьте подключение к сети и "
                              "попробуйте позже.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером подписки. Проверьте, "
                              "что адрес начинается с нужной схемы (https:// или http://) и порт верный; "
                              "если да, сообщите провайдеру.");
    // Failures of the local network, an unknown network error included, all send the user to check
    // their own connection.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Нет связи с сетью. Проверьте подключение к интернету и попробуйте снова.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Соединение с сервером подписки не удалось через прокси. Проверьте настройки "
                              "сети.");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Сервер подписки перенаправляет запрос по кругу или с защищённого адреса на "
                              "незащищённый. Сообщите провайдеру подписки.");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("Сервер подписки ответил не по протоколу HTTP. Проверьте адрес и порт "
                              "подписки.");
    // Every other code falls to a general sentence, including the HTTP-level and content errors
    // that have no case above.
    default:
        return QStringLiteral("Не удалось загрузить подписку. Проверьте адрес подписки и подключение к "
                              "сети; если всё верно, сообщите провайдеру.");
    }
}

} // namespace

QString message(QNetworkReply::NetworkError error, const QList<QSslError::SslError>& certificateProblems,
                const QString& systemText)
{
    // Only trimmed text counts. System text that is empty or only white space leaves the plain
    // sentence alone. Text such as "Connection refused" is added after the sentence and "
    // Подробности: ".
    const QString technical = systemText.trimmed();
    const QString plain = sentence(error, certificateProblems);
    return technical.isEmpty() ? plain : plain + QStringLiteral(" Подробности: ") + technical;
}

} // namespace DownloadFailure
