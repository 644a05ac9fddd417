/*
 * Draws the name in lower case as three runs of one letter-spaced font, each starting where the
 * previous run's advance ends. The middle run takes its own colour. Painting goes through a cached
 * layer, so the text is drawn into it and then copied into each frame.
 */
#include "ui/window/zykvorn_wordmark.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace {

QFont wordmarkFont()
{
    QFont font = Fonts::wordmark(Theme::kTitleBar.wordmarkPixels);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::kTitleBar.wordmarkSpacing);
    return font;
}

} // namespace

ZykvornWordmark::ZykvornWordmark(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("wordmark"));
    setAccessibleName(QStringLiteral("Zykvorn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList ZykvornWordmark::runs()
{
    const QString name = QStringLiteral("Zykvorn").toLower();
    return {name.left(3), QStringLiteral("."), name.mid(3)};
}

QSize ZykvornWordmark::sizeHint() const
{
    const QFontMetricsF metrics(wordmarkFont());
    // The joined text's advance plus one pixel on each side, matching the x = 1 start in
    // paintRuns.
    return QSizeF(metrics.horizontalAdvance(runs().join(QString())) + 2, metrics.height()).toSize();
}

void ZykvornWordmark::paintEvent(QPaintEvent* event)
{
    // It lies over the home video: drawn once per size, copied into each frame.
    QPainter painter(this);
    m_layer.draw(painter, event->rect(), size(), devicePixelRatioF(), true,
                 [this](QPainter& layer) { paintRuns(layer); });
}

void ZykvornWordmark::paintRuns(QPainter& painter) const
{
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = wordmarkFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Centres the font's line box vertically and adds the ascent to reach the baseline. With a
    // height of 24, a line height of 18 and an ascent of 14, the baseline sits at 3 + 14 = 17.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const QRgb colours[] = {Theme::kText, Theme::kWordmarkRed, Theme::kText};
    qreal x = 1;
    const QStringList parts = runs();
    for (int i = 0; i < parts.size(); ++i) {
        painter.setPen(QColor::fromRgba(colours[i]));
        painter.drawText(QPointF(x, baseline), parts[i]);
        x += metrics.horizontalAdvance(parts[i]);
    }
}
