#include "ui/window/notification_bar.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr Theme::NotificationMetrics kMetrics = Theme::kNotification;
// What is read at a glance within the usual time; every character beyond it adds a
// share of that time (60 ms of the usual 4 s), up to a few times the usual time.
constexpr qsizetype kGlanceCharacters = 40;
constexpr qreal kCharactersPerShowTime = 66;
constexpr qreal kLongestInShowTimes = 3.75;

QFont messageFont()
{
    return Fonts::text(kMetrics.fontPixels);
}

struct Wrapped {
    QStringList lines;
    qreal width = 0;
};

// The message broken at word boundaries to the width, into at most maxLines lines; only
// what does not fit into the last of them is cut with an ellipsis.
Wrapped wrap(QString text, qreal width, int maxLines)
{
    text.replace(u'\n', QChar::LineSeparator);
    const QFont font = messageFont();
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Wrapped wrapped;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (wrapped.lines.size() == maxLines - 1) {
            QString rest = text.mid(line.textStart()).trimmed();
            rest.replace(QChar::LineSeparator, u' ');
            const QString last = metrics.elidedText(rest, Qt::ElideRight, width);
            wrapped.lines.append(last);
            wrapped.width = std::max(wrapped.width, metrics.horizontalAdvance(last));
            break;
        }
        wrapped.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        wrapped.width = std::max(wrapped.width, line.naturalTextWidth());
    }
    layout.endLayout();
    return wrapped;
}

// Screen readers read the bar as an alert, named by its message.
QAccessibleInterface* alertInterface(const QString& className, QObject* object)
{
    if (className == QLatin1StringView("NotificationBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

NotificationBar::NotificationBar(QWidget* parent, std::chrono::milliseconds showTime)
    : QWidget(parent)
    , m_showTime(showTime)
{
    static const bool registered = [] {
        QAccessible::installFactory(alertInterface);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("notification-bar"));
    QWidget::hide();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotificationBar::next);
}

void NotificationBar::post(const QString& message)
{
    m_queue.append(message);
    if (m_current.isNull())
        next();
}

std::chrono::milliseconds NotificationBar::displayTime(const QString& message) const
{
    const qsizetype beyond = std::max<qsizetype>(0, message.size() - kGlanceCharacters);
    const qreal factor = std::min(kLongestInShowTimes, 1 + beyond / kCharactersPerShowTime);
    return std::chrono::milliseconds(qRound64(m_showTime.count() * factor));
}

void NotificationBar::next()
{
    if (m_queue.isEmpty()) {
        m_current = QString();
        m_lines.clear();
        QWidget::hide();
        setCovered(0);
        return;
    }
    m_current = m_queue.takeFirst();
    setAccessibleName(m_current);
    place();
    raise();
    QWidget::show();
    update();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_timer.start(displayTime(m_current));
}

int NotificationBar::maxLines() const
{
    if (!parentWidget())
        return 1;
    const int clearance = m_clearance ? std::max(0, m_clearance()) : 0;
    // From above what the page keeps free up to a gap below the title bar.
    const int room = parentWidget()->height() - clearance - 2 * kMetrics.gap - Theme::kWindow.topBarHeight -
                     2 * kMetrics.verticalPadding;
    return std::max(1, static_cast<int>(room / QFontMetricsF(messageFont()).lineSpacing()));
}

void NotificationBar::setCovered(int pixels)
{
    if (pixels == m_covered)
        return;
    m_covered = pixels;
    emit coveredChanged(pixels);
}

void NotificationBar::place()
{
    if (!parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    const int widest = area.width() - 2 * kMetrics.sideMargin;
    const Wrapped wrapped = wrap(m_current, widest - 2 * kMetrics.padding, maxLines());
    m_lines = wrapped.lines;
    // The text's own width rounded up, so that no line is a fraction of a pixel too wide
    // for the box it is drawn in.
    const int width = std::min(widest, static_cast<int>(std::ceil(wrapped.width)) + 1 + 2 * kMetrics.padding);
    const qreal lineHeight = QFontMetricsF(messageFont()).lineSpacing();
    const int height = std::max(
        kMetrics.minHeight, static_cast<int>(std::ceil(lineHeight * std::max<qsizetype>(1, m_lines.size()))) +
                                2 * kMetrics.verticalPadding);
    const int clearance = m_clearance ? std::max(0, m_clearance()) : 0;
    setGeometry(area.center().x() - width / 2, area.bottom() + 1 - clearance - kMetrics.gap - height, width,
                height);
    setCovered(m_current.isNull() ? 0 : area.bottom() + 1 - geometry().top());
}

void NotificationBar::mousePressEvent(QMouseEvent*)
{
    // A click lets the next message in at once.
    m_timer.stop();
    next();
}

void NotificationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(Theme::kNotificationBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kNotificationBackground));
    painter.drawRoundedRect(box, kMetrics.radius, kMetrics.radius);
    const QFont font = messageFont();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(Theme::kNotificationText));
    const QFontMetricsF metrics(font);
    const qreal textHeight = metrics.lineSpacing() * m_lines.size();
    qreal y = (height() - textHeight) / 2;
    for (const QString& line : std::as_const(m_lines)) {
        // One line is centred in the bar; several start at one left edge.
        const qreal x =
            m_lines.size() == 1 ? (width() - metrics.horizontalAdvance(line)) / 2 : kMetrics.padding;
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}
