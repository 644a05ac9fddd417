#include "ui/home/status_block.h"

#include "ui/fonts.h"
#include "ui/home/home_texts.h"
#include "ui/theme.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

constexpr qreal kTextLeft = Theme::kStatus.markBox + Theme::kStatus.textGap;

QFont statusFont()
{
    QFont font = Fonts::text(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

QFont serversFont()
{
    return Fonts::mono(12);
}

QFont sessionFont()
{
    QFont font = Fonts::withTabularFigures(Fonts::text(11, QFont::DemiBold));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    return font;
}

} // namespace

StatusMark::StatusMark(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(Theme::kStatus.markBox, Theme::kStatus.markBox);
}

QSize StatusMark::sizeHint() const
{
    return {Theme::kStatus.markBox, Theme::kStatus.markBox};
}

void StatusMark::setColor(QRgb color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void StatusMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QColor color = QColor::fromRgba(m_color);
    QRadialGradient glow(centre, width() / 2.0);
    QColor inner = color;
    inner.setAlphaF(0.38);
    QColor outer = color;
    outer.setAlphaF(0);
    glow.setColorAt(0.3, inner);
    glow.setColorAt(1, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, width() / 2.0, height() / 2.0);
    painter.setBrush(color);
    painter.drawEllipse(centre, Theme::kStatus.dotRadius, Theme::kStatus.dotRadius);
}

StatusBlock::StatusBlock(QWidget* parent)
    : QWidget(parent)
    , m_mark(new StatusMark(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setValues(HomeValues{});
}

void StatusBlock::setValues(const HomeValues& values)
{
    m_mark->setColor(HomeTexts::statusDotColor(values.connected));
    const QString status =
        HomeTexts::statusLine(values.busy, values.pinging, values.connected, values.usableNodeCount);
    const QString servers = HomeTexts::serversLine(values.usableNodeCount);
    const std::optional<QString> session = HomeTexts::sessionLine(values.connected, values.sessionClock);
    if (status == m_status && servers == m_servers && session == m_session)
        return;
    const bool linesChanged = session.has_value() != m_session.has_value();
    const bool onlyClock = !linesChanged && status == m_status && servers == m_servers;
    m_status = status;
    m_servers = servers;
    m_session = session;
    setAccessibleName(m_status);
    setAccessibleDescription(m_session ? m_servers + QStringLiteral(", ") + *m_session : m_servers);
    if (linesChanged)
        placeMark();
    if (onlyClock) {
        // The clock ticks every second: repaint its line only.
        const qreal y = top() + Theme::kStatus.statusHeight + Theme::kStatus.serversHeight;
        update(QRectF(0, y, width(), Theme::kStatus.sessionHeight).toAlignedRect());
    } else {
        update();
    }
}

qreal StatusBlock::top() const
{
    const qreal lines = Theme::kStatus.statusHeight + Theme::kStatus.serversHeight +
                        (m_session ? Theme::kStatus.sessionHeight : 0);
    return qRound((height() - lines) / 2);
}

void StatusBlock::placeMark()
{
    m_mark->move(0, qRound(top() + (Theme::kStatus.statusHeight - Theme::kStatus.markBox) / 2));
}

void StatusBlock::resizeEvent(QResizeEvent*)
{
    placeMark();
}

void StatusBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal textWidth = width() - kTextLeft;
    qreal y = top();
    const auto line = [&](const QFont& font, QRgb color, const QString& text, qreal height) {
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(color));
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, textWidth);
        painter.drawText(QRectF(kTextLeft, y, textWidth, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += height;
    };
    line(statusFont(), Theme::kStatusText, m_status, Theme::kStatus.statusHeight);
    line(serversFont(), Theme::kServersText, m_servers, Theme::kStatus.serversHeight);
    if (m_session)
        line(sessionFont(), Theme::kSessionText, *m_session, Theme::kStatus.sessionHeight);
}
