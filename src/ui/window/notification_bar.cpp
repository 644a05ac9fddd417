#include "ui/window/notification_bar.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kHeight = 40;
constexpr int kSideMargin = 24;
constexpr int kBottomMargin = 18;
constexpr int kPadding = 18;
constexpr qreal kFontSize = 13;

} // namespace

NotificationBar::NotificationBar(QWidget* parent, std::chrono::milliseconds showTime)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notification-bar"));
    setAccessibleName(QStringLiteral("notification"));
    QWidget::hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(showTime);
    connect(&m_timer, &QTimer::timeout, this, &NotificationBar::next);
}

void NotificationBar::post(const QString& message)
{
    m_queue.append(message);
    if (m_current.isNull())
        next();
}

void NotificationBar::next()
{
    if (m_queue.isEmpty()) {
        m_current = QString();
        QWidget::hide();
        return;
    }
    m_current = m_queue.takeFirst();
    setAccessibleDescription(m_current);
    place();
    raise();
    QWidget::show();
    update();
    m_timer.start();
}

void NotificationBar::place()
{
    if (!parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    const QFontMetrics metrics(Fonts::text(kFontSize));
    const int wanted = metrics.horizontalAdvance(m_current) + 2 * kPadding;
    const int width = qMin(wanted, area.width() - 2 * kSideMargin);
    setGeometry(area.center().x() - width / 2, area.bottom() - kBottomMargin - kHeight, width, kHeight);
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
    painter.drawRoundedRect(box, 12, 12);
    painter.setFont(Fonts::text(kFontSize));
    painter.setPen(QColor::fromRgba(Theme::kNotificationText));
    const QRectF textBox = box.adjusted(kPadding, 0, -kPadding, 0);
    painter.drawText(textBox, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(m_current, Qt::ElideRight, qRound(textBox.width())));
}
