/*
 * Draws a checkable button as one row: the label on the left and a rounded track with a round knob
 * flush against the right end. A press never flips the state by itself; nextCheckState hands the
 * opposite of the shown state to the callback, and the switch only turns when the owner calls
 * setOn. Painting elides the label into the room left of the track and darkens the off track as
 * the hover value rises.
 */
#include "ui/settings/setting_switch.h"

#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QPainter>

namespace {

constexpr int kRowHeight = 32;
constexpr QSizeF kTrack{34, 20};
constexpr qreal kKnobInset = 3;
constexpr QRgb kTrackOff = 0x2E000000;
constexpr QRgb kKnob = 0xFFFFFFFF;

QFont labelFont()
{
    return Fonts::text(13.5);
}

} // namespace

SettingSwitch::SettingSwitch(QString label, std::function<void(bool on)> onToggled, QWidget* parent)
    : PaintedButton(parent)
    , m_onToggled(std::move(onToggled))
{
    setText(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingSwitch::setOn(bool on)
{
    // Compares first, so setOn with the state already shown leaves the button untouched.
    if (isChecked() != on)
        setChecked(on);
}

// Replacing QAbstractButton's toggle here means a click leaves isChecked unchanged; with no
// callback a press does nothing.
void SettingSwitch::nextCheckState()
{
    // The settings decide: the switch turns once they say so through setOn().
    if (m_onToggled)
        m_onToggled(!isChecked());
}

QSize SettingSwitch::sizeHint() const
{
    // Label width, a 16 px gap, then the 34 px track; a label 100 px wide gives 150 × 32.
    return {QFontMetrics(labelFont()).horizontalAdvance(text()) + 16 + int(kTrack.width()), kRowHeight};
}

void SettingSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Right edge 2 px in from the widget's right; in a 32 px row the 20 px track starts at y = 6.
    const QRectF track(width() - kTrack.width() - 2, (height() - kTrack.height()) / 2.0, kTrack.width(),
                       kTrack.height());
    painter.setFont(labelFont());
    painter.setPen(QColor::fromRgba(Theme::kText));
    painter.drawText(QRectF(0, 0, track.left() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, int(track.left() - 12)));

    const qreal radius = track.height() / 2;
    QColor off = QColor::fromRgba(kTrackOff);
    off.setAlphaF(off.alphaF() + 0.08 * hoverValue());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor::fromRgba(Theme::kPrimary) : off);
    painter.drawRoundedRect(track, radius, radius);
    // Knob is 20 − 2·3 = 14 px; when on it sits 3 px from the track's right end, when off 3 px
    // from its left.
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal knobLeft = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(QColor::fromRgba(kKnob));
    painter.drawEllipse(QRectF(knobLeft, track.top() + kKnobInset, knob, knob));
    if (showsFocusRing())
        FocusRing::paint(painter, track.adjusted(-3, -3, 3, 3), radius + 3);
}
