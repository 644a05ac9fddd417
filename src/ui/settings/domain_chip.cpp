/*
 * Draws one domain as a pill-shaped chip and places a separate remove button inside its right end.
 * The chip paints only its outline, its fill and the elided text. The button is a child widget
 * that paints itself. removeMarkRect() places the button on resize and also bounds the text.
 * sizeHint() measures with the same font and paddings that the painting uses, so at the hinted
 * width the whole domain fits.
 */
#include "ui/settings/domain_chip.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/painted_button.h"

#include <QPainter>

namespace {

QFont chipFont()
{
    return Fonts::mono(12);
}

// The chip's close mark: a small cross, on a faint disc and darker under the pointer.
class RemoveMark : public PaintedButton {
public:
    explicit RemoveMark(QWidget* parent)
        : PaintedButton(parent)
    {
        setObjectName(QStringLiteral("domain-chip-remove"));
        setFixedSize(Theme::kChip.markSize, Theme::kChip.markSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(rect());
        // Under the pointer, a disc inset by 2 pixels on each side is drawn behind the cross.
        if (hoverOn()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(Theme::kDialogHover));
            painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        }
        Paint::icon(painter, Icons::kClose, mark,
                    QColor::fromRgba(hoverOn() ? Theme::kChipRemoveHovered : Theme::kChipRemove), 14);
        if (showsFocusRing())
            FocusRing::paintEllipse(painter, mark);
    }
};

} // namespace

DomainChip::DomainChip(QString domain, QColor color, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_domain(std::move(domain))
    , m_color(color)
    , m_removeMark(new RemoveMark(this))
{
    setAccessibleName(m_domain);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_removeMark->setAccessibleName(QStringLiteral("Удалить ") + m_domain);
    // The callback is moved into the connection; if it is empty, a click does nothing.
    connect(m_removeMark, &QAbstractButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
}

QSize DomainChip::sizeHint() const
{
    const int text = QFontMetrics(chipFont()).horizontalAdvance(m_domain);
    // At this width, the text's room is exactly the text plus 4 pixels. paintEvent gives the text
    // the space from textPadding to the mark's left edge, which lies markSize + markPadding in
    // from the right.
    return {Theme::kChip.textPadding + text + 4 + Theme::kChip.markSize + Theme::kChip.markPadding,
            Theme::kChip.height};
}

QRect DomainChip::removeMarkRect() const
{
    return {width() - Theme::kChip.markPadding - Theme::kChip.markSize,
            (height() - Theme::kChip.markSize) / 2, Theme::kChip.markSize, Theme::kChip.markSize};
}

void DomainChip::resizeEvent(QResizeEvent*)
{
    m_removeMark->setGeometry(removeMarkRect());
}

void DomainChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1-pixel border falls on whole pixels. A radius of half the
    // height makes both ends round.
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = chip.height() / 2;
    painter.setPen(QPen(QColor::fromRgba(Theme::kChipBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kChipFill));
    painter.drawRoundedRect(chip, radius, radius);

    const QRect mark = removeMarkRect();
    painter.setFont(chipFont());
    painter.setPen(m_color);
    const QRect textRect(Theme::kChip.textPadding, 0, mark.left() - Theme::kChip.textPadding, height());
    // When the chip is narrower than its hint, the domain is elided in the middle, so both of its
    // ends stay visible.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_domain, Qt::ElideMiddle, textRect.width()));
}
