#include "ui/settings/domain_chip.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTextPadding = 12;
constexpr int kMarkSize = 22;
constexpr int kMarkPadding = 4;

QFont chipFont()
{
    return Fonts::mono(12);
}

} // namespace

DomainChip::DomainChip(QString domain, QColor color, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_domain(std::move(domain))
    , m_color(color)
    , m_onRemove(std::move(onRemove))
{
    setAccessibleName(m_domain);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DomainChip::sizeHint() const
{
    const int text = QFontMetrics(chipFont()).horizontalAdvance(m_domain);
    return {kTextPadding + text + 4 + kMarkSize + kMarkPadding, Theme::kChipHeight};
}

QRect DomainChip::removeMarkRect() const
{
    return {width() - kMarkPadding - kMarkSize, (height() - kMarkSize) / 2, kMarkSize, kMarkSize};
}

void DomainChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = chip.height() / 2;
    painter.setPen(QPen(QColor::fromRgba(Theme::kChipBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kChipFill));
    painter.drawRoundedRect(chip, radius, radius);

    const QRect mark = removeMarkRect();
    painter.setFont(chipFont());
    painter.setPen(m_color);
    const QRect textRect(kTextPadding, 0, mark.left() - kTextPadding, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_domain, Qt::ElideMiddle, textRect.width()));
    if (m_markHovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kDialogHover));
        painter.drawEllipse(QRectF(mark).adjusted(2, 2, -2, -2));
    }
    Paint::icon(painter, Icons::kClose, QRectF(mark),
                QColor::fromRgba(m_markHovered ? Theme::kChipRemoveHovered : Theme::kChipRemove), 14);
}

void DomainChip::setMarkHovered(bool hovered)
{
    if (hovered == m_markHovered)
        return;
    m_markHovered = hovered;
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void DomainChip::mouseMoveEvent(QMouseEvent* event)
{
    setMarkHovered(removeMarkRect().contains(event->position().toPoint()));
}

void DomainChip::leaveEvent(QEvent*)
{
    setMarkHovered(false);
}

void DomainChip::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton &&
                       removeMarkRect().contains(event->position().toPoint()));
}

void DomainChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && removeMarkRect().contains(event->position().toPoint()) &&
        m_onRemove)
        m_onRemove();
}
