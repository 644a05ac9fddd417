#pragma once

// The glass images of the panels, one per panel size, origin and pixel ratio. They are
// kept in a cache folder on disk, named by a hash of the shader, the poster and the panel,
// so a start with a warm cache draws nothing. Images missing there are drawn by the glass
// helper program (zykvorn-glass), once for all the panels that asked in the same turn of
// the event loop: the OpenGL driver never loads into the client.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>

class GlassImages : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString program; // the helper's executable
        QString shaderFile;
        QString posterFile;
        QString cacheFolder;
        // A helper still at work after this long has hung in the driver, and is ended.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };

    // The helper beside this program, the shipped shader and poster, the user's cache.
    static Options defaults();
    // The images every panel uses; they live until the application object goes.
    static GlassImages* shared();

    explicit GlassImages(Options options, QObject* parent = nullptr);
    ~GlassImages() override;

    // The glass of a panel of this logical size whose top-left corner lies at origin in the
    // backdrop, at the pixel ratio: from memory or the cache, else null and imageReady()
    // follows when the helper has drawn it. It stays null where it cannot be had.
    QImage image(QSize size, QPointF origin, qreal devicePixelRatio);

    // How many times the helper was started.
    int helperRuns() const { return m_helperRuns; }
    // Set once the glass cannot be drawn: an asset missing or undecodable, no OpenGL, a
    // shader that does not compile, no helper, or a helper that failed. No helper is
    // started after that; the panels keep their plain look.
    bool hasFailed() const { return !m_error.isEmpty(); }
    // Why, for tests; the panels report nothing.
    const QString& errorString() const { return m_error; }

signals:
    // The helper has ended: what it drew is here, and what it did not stays plain.
    void imageReady();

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

    static QStringList fields(const Key& key);
    void hashAssets();
    QString cacheFile(const Key& key) const;
    QImage cached(const Key& key) const;
    void keep(const Key& key, const QImage& image);
    void runHelper();
    void helperEnded(const QString& failure);

    Options m_options;
    // Of the shader and the poster: part of every cached image's name.
    QByteArray m_assetsHash;
    QProcess m_process;
    QTimer m_timeout;
    QByteArray m_helperOutput;
    // Asked for and not in the cache: the next helper run draws them.
    QList<Key> m_waiting;
    // What the running helper draws.
    QList<Key> m_drawing;
    // Null where the image cannot be had.
    QHash<Key, QImage> m_images;
    QString m_error;
    int m_helperRuns = 0;
};
