/*
 * Lays out and paints the dock's status corner. setValues builds the status, servers, session and
 * subscription lines from HomeValues through HomeTexts and returns early when none of them
 * changed; otherwise it bumps a revision that keys the cached text layer. The status dot is a
 * separate child widget with its own colour-keyed layer, placed beside the first line and moved
 * whenever the group's height changes. shownLines elides the lines to the width once per change,
 * and a change of the session clock alone repaints only the session line.
 */
#include "ui/home/status_block.h"

#include "ui/fonts.h"
#include "ui/home/home_texts.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace {

// The text starts past the mark's box plus the gap between mark and text.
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

QFont factsFont()
{
    return Fonts::text(10, QFont::DemiBold);
}

// The dock's corner is narrow: what calls for attention goes first, the end of the
// subscription before its traffic (an ended one carries nothing either way).
QList<SubscriptionFactPart> warningsFirst(QList<SubscriptionFactPart> parts)
{
    // stable_partition moves warnings to the front while keeping their order, and the reverse then
    // flips the warnings alone. Example: A(warning), B, C(warning) becomes A, C, B and then C, A,
    // B.
    const auto warnings = std::stable_partition(parts.begin(), parts.end(),
                                                [](const SubscriptionFactPart& p) { return p.warning; });
    std::reverse(parts.begin(), warnings);
    return parts;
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
    // The mark ignores the mouse, so presses reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(Theme::kStatus.markBox, Theme::kStatus.markBox);
}

QSize StatusMark::sizeHint() const
{
    return {Theme::kStatus.markBox, Theme::kStatus.markBox};
}

void StatusMark::setColor(QRgb color)
{
    // An unchanged colour causes no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void StatusMark::paintEvent(QPaintEvent* event)
{
    // Over the home video: drawn once per colour, copied into each frame.
    QPainter painter(this);
    m_layer.draw(painter, event->rect(), size(), devicePixelRatioF(), m_color,
                 [this](QPainter& layer) { paintMark(layer); });
}

void StatusMark::paintMark(QPainter& painter) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QColor color = QColor::fromRgba(m_color);
    // The glow spans the whole box: from 30% of the radius outward it fades from 0.38 alpha to
    // clear, and inside that it holds 0.38 under the disc.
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
    // The width is fixed while the height may grow; the lines are centred within whatever height
    // the block gets.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Applying default values sets the mark's colour and fills the lines before the first paint.
    setValues(HomeValues{});
}

void StatusBlock::setValues(const HomeValues& values)
{
    // The colour is set before the early return below; setColor ignores a repeated colour on its
    // own.
    m_mark->setColor(HomeTexts::statusDotColor(values.connected));
    const QString status =
        HomeTexts::statusLine(values.busy, values.pinging, values.connected, values.usableNodeCount);
    const QString servers = HomeTexts::serversLine(values.usableNodeCount);
    const std::optional<QString> session = HomeTexts::sessionLine(values.connected, values.sessionClock);
    QList<SubscriptionFactPart> facts = warningsFirst(values.subscriptionFacts);
    // When nothing shown has changed, there is no revision bump and no repaint.
    if (status == m_status && servers == m_servers && session == m_session && facts == m_facts)
        return;
    // The line count changes when the session line or the facts line appears or disappears; that
    // moves top() and so the mark.
    const bool linesChanged =
        session.has_value() != m_session.has_value() || facts.isEmpty() != m_facts.isEmpty();
    // Only the session text differs, as happens with each tick of the session clock.
    const bool onlyClock = !linesChanged && status == m_status && servers == m_servers && facts == m_facts;
    m_status = status;
    m_servers = servers;
    m_session = session;
    m_facts = std::move(facts);
    // Resetting the width forces shownLines to elide the new texts again.
    m_shownWidth = -1;
    // The new revision makes the text layer redraw on the next paint.
    ++m_linesRevision;
    setAccessibleName(m_status);
    QStringList description{m_servers};
    if (!m_facts.isEmpty())
        description << SubscriptionFactsText::joined(m_facts);
    if (m_session)
        description << *m_session;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    if (linesChanged)
        placeMark();
    if (onlyClock) {
        // The clock ticks every second: repaint its line only.
        const qreal y = top() + Theme::kStatus.statusHeight + Theme::kStatus.serversHeight + factsHeight();
        update(QRectF(0, y, width(), Theme::kStatus.sessionHeight).toAlignedRect());
    } else {
        update();
    }
}

qreal StatusBlock::top() const
{
    const qreal lines = Theme::kStatus.statusHeight + Theme::kStatus.serversHeight + factsHeight() +
                        (m_session ? Theme::kStatus.sessionHeight : 0);
    // The group is centred and rounded to a whole pixel. Example: a height of 100 with 64 pixels
    // of lines gives a top of 18.
    return qRound((height() - lines) / 2);
}

qreal StatusBlock::factsHeight() const
{
    return m_facts.isEmpty() ? 0 : Theme::kStatus.factsHeight;
}

void StatusBlock::placeMark()
{
    // The mark is centred vertically on the status line.
    m_mark->move(0, qRound(top() + (Theme::kStatus.statusHeight - Theme::kStatus.markBox) / 2));
}

void StatusBlock::resizeEvent(QResizeEvent*)
{
    placeMark();
}

const QStringList& StatusBlock::shownLines(qreal textWidth) const
{
    // Lines are elided again only for a new width or after setValues has reset the cached width.
    if (m_shownWidth != textWidth) {
        m_shownWidth = textWidth;
        const auto cut = [textWidth](const QFont& font, const QString& text) {
            return QFontMetricsF(font).elidedText(text, Qt::ElideRight, textWidth);
        };
        // The third slot stays empty without a session; it is read only when m_session holds a
        // value.
        m_shown = {cut(statusFont(), m_status), cut(serversFont(), m_servers),
                   m_session ? cut(sessionFont(), *m_session) : QString()};
    }
    return m_shown;
}

void StatusBlock::paintEvent(QPaintEvent* event)
{
    // The lines lie over the home video and change at most once a second (the clock):
    // drawn once per change, copied into each frame.
    QPainter painter(this);
    m_lines.draw(painter, event->rect(), size(), devicePixelRatioF(), m_linesRevision,
                 [this](QPainter& layer) { paintLines(layer); });
}

void StatusBlock::paintLines(QPainter& painter) const
{
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal textWidth = width() - kTextLeft;
    const QStringList& shown = shownLines(textWidth);
    qreal y = top();
    const auto line = [&](const QFont& font, QRgb color, const QString& text, qreal height) {
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(color));
        Paint::text(painter, QRectF(kTextLeft, y, textWidth, height), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += height;
    };
    line(statusFont(), Theme::kStatusText, shown[0], Theme::kStatus.statusHeight);
    line(serversFont(), Theme::kServersText, shown[1], Theme::kStatus.serversHeight);
    if (!m_facts.isEmpty()) {
        // The facts are drawn by SubscriptionFactsText in two colours, plain and warning, with no
        // elision done here.
        SubscriptionFactsText::draw(painter, QRectF(kTextLeft, y, textWidth, Theme::kStatus.factsHeight),
                                    factsFont(), m_facts, QColor::fromRgba(Theme::kSubscriptionFactsText),
                                    QColor::fromRgba(Theme::kSubscriptionWarning));
        y += Theme::kStatus.factsHeight;
    }
    if (m_session)
        line(sessionFont(), Theme::kSessionText, shown[2], Theme::kStatus.sessionHeight);
}
