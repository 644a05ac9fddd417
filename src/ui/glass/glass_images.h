#pragma once

// The glass images of the panels, one per panel size, origin and pixel ratio, kept in a
// cache folder under names that hash the shader, the poster and the panel: a start with
// a warm cache draws nothing. What is missing there is drawn by the glass helper program
// (zykvorn-glass), in one run for all the panels that asked in the same turn of the event
// loop, so the OpenGL driver never loads into the client.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <chrono>

class GlassImages : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString program; // the helper's executable
        QString shaderFile;
        QString posterFile;
        QString cacheFolder;
        // A helper still at work after this long hangs in the driver, and is ended.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };
    // The helper beside this program, the shipped shader and poster, the user's cache.
    static Options defaults();
    // The images every panel uses, until the application object goes.
    static GlassImages* shared();

    explicit GlassImages(Options options, QObject* parent = nullptr);
    ~GlassImages() override;

    // The glass of a panel of this logical size whose top-left corner lies at origin in the
    // backdrop, at the pixel ratio. Null until the helper has drawn it (imageReady()
    // follows), and for good where it cannot be had.
    QImage image(QSize size, QPointF origin, qreal devicePixelRatio);

    int helperRuns() const { return m_helperRuns; }
    // Why the glass cannot be drawn (an asset missing or undecodable, no OpenGL, a shader
    // that does not compile, no helper, a helper that failed); empty while it can. Once
    // set, no helper is started again and the panels keep their plain look.
    const QString& failure() const { return m_failure; }

signals:
    // A helper run has ended: what it drew is here.
    void imageReady();

private:
    struct Key {
        QSize size;
        QPointF origin;
        qreal ratio;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed) noexcept
        {
            return qHashMulti(seed, key.size.width(), key.size.height(), key.origin.x(), key.origin.y(),
                              key.ratio);
        }
    };

    static QStringList fields(const Key& key);
    QString cacheFile(const Key& key) const;
    QImage cached(const Key& key) const;
    void keep(const Key& key, const QImage& image);
    void runHelper();
    void helperEnded(QString failure);

    Options m_options;
    // Of the shader and the poster, read at the first request: part of every image's name.
    QByteArray m_assetsHash;
    QProcess m_process;
    QByteArray m_helperOutput;
    // Asked for and not cached: the next run draws them. And what the running helper draws.
    QList<Key> m_waiting;
    QList<Key> m_drawing;
    // Null where the image cannot be had.
    QHash<Key, QImage> m_images;
    QString m_failure;
    int m_helperRuns = 0;
};
