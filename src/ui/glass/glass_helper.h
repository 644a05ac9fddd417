#pragma once

// The client's side of the glass helper program (zykvorn-glass): it starts the helper,
// asks it for the glass of each panel size, origin and pixel ratio once, and keeps the
// images. The helper is closed after a quiet spell, which takes the OpenGL driver out of
// memory with it, and started again when a panel needs a glass it has not drawn.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>

class GlassHelper : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString program; // the helper's executable
        QString shaderFile;
        QString posterFile;
        // How long the helper is kept after its last answer.
        std::chrono::milliseconds idle = std::chrono::seconds(3);
    };

    // The helper beside this program, for these files.
    static QString programBesideApplication();

    explicit GlassHelper(Options options, QObject* parent = nullptr);
    ~GlassHelper() override;

    // Starts the helper and waits for its first answer. Throws PlatformError with the
    // reason when it cannot draw (no OpenGL, an asset missing, a shader that does not
    // compile, the helper missing).
    QCoro::Task<> start();

    // The glass of a panel of this logical size at this origin in the backdrop, at the
    // pixel ratio: the image once drawn, else null. A null answer asks the helper, and
    // imageReady() follows when the image arrives.
    QImage image(QSize size, QPointF origin, qreal devicePixelRatio);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // How many images the helper has drawn; the rest came from what is kept.
    int renderCount() const { return m_renderCount; }
    // Set when the helper failed after it had been ready once; then nothing more is asked.
    bool hasFailed() const { return m_failed; }

signals:
    void imageReady();
    // The helper's first answer, or its end before one.
    void answered();

private:
    struct Key {
        QSize size;
        QPointF origin;
        qreal devicePixelRatio;
        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.size.width(), key.size.height(), key.origin.x(), key.origin.y(),
                          key.devicePixelRatio);
    }

    QCoro::Task<> restart();
    void send(const Key& key);
    void readOutput();
    // Takes one whole line or image from the buffer; false when more output is needed.
    bool takeAnswer();
    void finished();
    void closeWhenQuiet();
    void answer();

    Options m_options;
    QProcess m_process;
    QTimer m_idle;
    QByteArray m_buffer;
    // Closing: its input is closed and its end not yet seen; requests then wait for a new start.
    enum class Phase { Stopped, Starting, Ready, Closing } m_phase = Phase::Stopped;
    QString m_error;
    bool m_answered = false;
    // Requests sent and not yet answered, in order; and those waiting for a start.
    std::deque<Key> m_sent;
    std::deque<Key> m_waiting;
    QHash<Key, QImage> m_images;
    int m_renderCount = 0;
    bool m_failed = false;
};
