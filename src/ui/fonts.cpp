#include "ui/fonts.h"

#include "platform/assets.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace Fonts {
namespace {

bool addAssetFont(const QString& key)
{
    QByteArray bytes;
    QString error;
    if (!Assets::read(key, &bytes, &error))
        return false;
    return QFontDatabase::addApplicationFontFromData(bytes) >= 0;
}

} // namespace

bool registerAll()
{
    static const bool loaded = [] {
        const bool wordmark = addAssetFont(QLatin1String(Assets::kWordmarkFont));
        const bool icons = addAssetFont(QLatin1String(Assets::kIconFont));
        // Where the Windows families are missing, take families that cover Cyrillic: the
        // first one present wins, the rest are further fallbacks.
        QFont::insertSubstitutions(
            QString::fromLatin1(Theme::kTextFamily),
            {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QString::fromLatin1(Theme::kMonoFamily),
                                   {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                    QStringLiteral("Noto Sans Mono")});
        return wordmark && icons;
    }();
    return loaded;
}

QFont text(qreal pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(Theme::kTextFamily));
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont mono(qreal pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(Theme::kMonoFamily));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont wordmark(qreal pixelSize)
{
    QFont font(QString::fromLatin1(Theme::kWordmarkFamily));
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QFont icons(qreal pixelSize)
{
    QFont font(QString::fromLatin1(Icons::kFamily));
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QFont withTabularFigures(QFont font)
{
    // Segoe UI, Noto Sans and DejaVu Sans draw equal-width digits by default; Qt before
    // 6.6 cannot ask for the OpenType feature explicitly.
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

} // namespace Fonts
