#include "import/subscription_download.h"

#include "import/download_failure.h"
#include "import/import_messages.h"
#include "import/strict_utf8.h"
#include "import/subscription_body.h"
#include "platform/errors.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace SubscriptionDownload {

namespace {

constexpr qint64 readBufferBytes = 1024 * 1024;

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(static_cast<double>(limit.count()) / 1000.0, 'g', 3) + QStringLiteral(" с");
}

// Follows one reply through its phases and keeps the outcome. It reports completion
// through a queued signal, so the caller never resumes inside the network stack's own
// signal and may delete the reply and the manager at once.
class DownloadRun : public QObject {
    Q_OBJECT
public:
    DownloadRun(QNetworkReply* reply, const SubscriptionDownloadLimits& limits)
        : m_reply(reply)
        , m_limits(limits)
    {
        const auto arm = [this](QTimer& timer, std::chrono::milliseconds limit, QString message) {
            timer.setSingleShot(true);
            timer.setInterval(limit);
            connect(&timer, &QTimer::timeout, this, [this, message = std::move(message)] {
                fail(std::make_exception_ptr(PlatformError(message)));
            });
        };
        arm(m_connectTimer, limits.connect,
            QStringLiteral("Сервер подписки не принял соединение за ") + seconds(limits.connect) + u'.');
        arm(m_openTimer, limits.open,
            QStringLiteral("Запрос подписки не открылся за ") + seconds(limits.open) + u'.');
        arm(m_headTimer, limits.head,
            QStringLiteral("Сервер подписки не прислал ответ за ") + seconds(limits.head) + u'.');
        arm(m_bodyTimer, limits.body,
            QStringLiteral("Тело подписки не получено полностью за ") + seconds(limits.body) + u'.');

        connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
            if (!m_headArrived)
                m_connectTimer.start();
        });
        // The network stack reads ahead of us only this far, so the cap is checked as the
        // data arrives rather than after a fast server has filled the memory. The stack's
        // own reply exists once the request is on its way, and only from then on does it
        // take the limit, so it is given again then (and again after a redirect).
        reply->setReadBufferSize(readBufferBytes);
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_reply->setReadBufferSize(readBufferBytes);
            m_connectTimer.stop();
            m_openTimer.stop();
            if (!m_headTimer.isActive() && !m_headArrived)
                m_headTimer.start();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { onData(); });
        connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        // The handshake's failure names no cause the user can act on; the certificate's
        // problems, reported just before it, do.
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                m_certificateProblems << error.error();
        });
        m_openTimer.start();
    }

    bool done() const { return m_done; }
    const QByteArray& body() const { return m_body; }
    const QList<QNetworkReply::RawHeaderPair>& headers() const { return m_headers; }
    std::exception_ptr failure() const { return m_failure; }

signals:
    void completed();

private:
    bool isRedirectInProgress() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status <= 399 && m_reply->hasRawHeader("Location") && !m_reply->isFinished();
    }

    // The head of the final response: status and the encrypted-body refusal.
    void onHead()
    {
        if (m_done || m_headArrived)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isRedirectInProgress())
            return;
        m_headArrived = true;
        m_connectTimer.stop();
        m_openTimer.stop();
        m_headTimer.stop();
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            fail(std::make_exception_ptr(HttpError(ImportMessages::httpStatus(code))));
            return;
        }
        if (m_reply->hasRawHeader("encrypt-tag")) {
            fail(std::make_exception_ptr(FormatError(ImportMessages::encryptedBody())));
            return;
        }
        m_headers = m_reply->rawHeaderPairs();
        // An announced length over the cap is refused before a byte of the body is read.
        // A compressed body is measured once expanded, so its length announces nothing.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > SubscriptionBody::maxTextBytes &&
            !m_reply->hasRawHeader("Content-Encoding")) {
            fail(std::make_exception_ptr(FormatError(ImportMessages::overSizeLimit())));
            return;
        }
        m_bodyTimer.start();
    }

    // Every chunk is counted as it comes, so an over-long body is abandoned early.
    void onData()
    {
        if (m_done)
            return;
        onHead();
        if (m_done || !m_headArrived)
            return;
        // Never more than one byte past the cap is taken, however much the stack holds
        // (an expanded compressed body can be many times its read buffer). The room
        // for all of it is taken at once, so the body is never copied as it grows;
        // memory is used only as the bytes arrive.
        if (m_body.capacity() == 0)
            m_body.reserve(SubscriptionBody::maxTextBytes + 1);
        m_body += m_reply->read(SubscriptionBody::maxTextBytes + 1 - m_body.size());
        if (m_body.size() > SubscriptionBody::maxTextBytes)
            fail(std::make_exception_ptr(FormatError(ImportMessages::overSizeLimit())));
    }

    void onFinished()
    {
        if (m_done)
            return;
        onHead();
        if (m_done)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(std::make_exception_ptr(PlatformError(
                DownloadFailure::message(m_reply->error(), m_certificateProblems, m_reply->errorString()))));
            return;
        }
        onData();
        if (m_done)
            return;
        if (!m_headArrived) {
            fail(std::make_exception_ptr(
                PlatformError(QStringLiteral("Сервер подписки не прислал ответ HTTP."))));
            return;
        }
        finish();
    }

    void fail(std::exception_ptr failure)
    {
        if (m_done)
            return;
        // The caller resumes in the next turn of the event loop and deletes the reply and
        // its manager, which abandons the connection; until then m_done ignores the rest.
        m_failure = std::move(failure);
        finish();
    }

    void finish()
    {
        m_done = true;
        m_connectTimer.stop();
        m_openTimer.stop();
        m_headTimer.stop();
        m_bodyTimer.stop();
        QMetaObject::invokeMethod(this, &DownloadRun::completed, Qt::QueuedConnection);
    }

    QNetworkReply* m_reply;
    SubscriptionDownloadLimits m_limits;
    QTimer m_connectTimer;
    QTimer m_openTimer;
    QTimer m_headTimer;
    QTimer m_bodyTimer;
    QList<QSslError::SslError> m_certificateProblems;
    bool m_headArrived = false;
    bool m_done = false;
    QByteArray m_body;
    QList<QNetworkReply::RawHeaderPair> m_headers;
    std::exception_ptr m_failure;
};

} // namespace

QCoro::Task<Downloaded> fetch(QUrl url, SubscriptionDownloadLimits limits)
{
    // The manager belongs to this call: deleting the reply and then the manager on every
    // way out abandons the connection, whatever state it is in.
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    // The reply's read buffer (see DownloadRun) is what holds the network stack back from
    // reading ahead over HTTP/1.1; HTTP/2 has flow control of its own, which that buffer
    // is not known to steer, and brings nothing to one download of a few megabytes.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const std::unique_ptr<QNetworkReply> reply(manager->get(request));
    {
        DownloadRun run(reply.get(), limits);
        if (!run.done())
            co_await qCoro(&run, &DownloadRun::completed);
        if (run.failure())
            std::rethrow_exception(run.failure());
        std::optional<QString> text = StrictUtf8::decode(run.body());
        if (!text)
            throw PlatformError(QStringLiteral("Тело подписки не является корректным текстом UTF-8."));
        co_return Downloaded{.body = std::move(*text), .facts = SubscriptionHeaders::read(run.headers())};
    }
}

} // namespace SubscriptionDownload

#include "subscription_download.moc"
