#pragma once

// The latency action at the right end of the home dock: a capsule with a speedometer
// and "ПРОВЕРИТЬ ПИНГ". A tap starts the latency check; while it runs, and for at least
// one full cycle, an hourglass turns in place of the speedometer. When idle, the last
// round-trip time is shown under the capsule.

#include "ui/home/home_timings.h"
#include "ui/layer_pieces.h"
#include "ui/widgets/painted_button.h"

#include <QRectF>
#include <functional>
#include <optional>
#include <tuple>

class QTimer;
class QVariantAnimation;

class PingAction : public PaintedButton {
    Q_OBJECT
public:
    explicit PingAction(std::function<void()> onPressed, QWidget* parent = nullptr,
                        const HomeTimings& timings = {});
    ~PingAction() override;

    // enabled: the dock passes "not busy".
    void setInputs(bool enabled, bool pinging, std::optional<qint64> lastRttMs);
    // While the window cannot be seen, the hourglass stops where it is.
    void setExposed(bool exposed);

    // The check runs or a minimum cycle has not ended yet.
    bool animating() const { return m_pinging || m_spinning; }
    bool spinning() const { return m_spinning; }
    // The hourglass animation, 0..1, and whether it is ticking now.
    qreal hourglassValue() const { return m_hourglassValue; }
    bool hourglassRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The tappable capsule; the result line lies under it.
    QRectF capsuleRect() const;

signals:
    void animatingChanged(bool animating);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void onTap();
    void startAnimation();
    void finishAfterMinimumCycle();
    void cycleEnded();
    // Follows a change of animating(): swaps symbol and label, makes or drops the glass.
    void refreshAnimating();
    // Runs the hourglass only while it is wanted and the action is shown.
    void syncHourglass();
    QRectF symbolRect() const;
    void paintGlass(QPainter& painter, qreal amount) const;
    // The capsule, the symbol (unless left out), the label and the result line, from a
    // painter that anti-aliases.
    void paintFace(QPainter& painter, bool withSymbol) const;
    void paintSpeedometer(QPainter& painter) const;

    std::function<void()> m_onPressed;
    HomeTimings m_timings;
    bool m_enabled = true;
    bool m_pinging = false;
    std::optional<qint64> m_lastRttMs;

    bool m_spinning = false;
    QTimer* m_cycleTimer;
    // Made on first use.
    QVariantAnimation* m_hourglass = nullptr;
    bool m_hourglassWanted = false;
    bool m_exposed = true;
    qreal m_hourglassValue = 0;
    mutable qreal m_paintedValue = 0;

    // What the symbol and label show now (they follow animating() with a swap).
    bool m_shownAnimating = false;
    // The face at rest: enabled, animating, the last result, the hover look, the focus ring.
    CachedLayer<std::tuple<bool, bool, std::optional<qint64>, qreal, bool>> m_face;
    QVariantAnimation* m_symbolSwap;
    QVariantAnimation* m_labelSwap;
    // The glass's own small widget, "ping-hourglass", present only while animating, so
    // its ticks repaint 18 × 22 pixels rather than the action.
    QWidget* m_glass = nullptr;
    qreal m_labelWidth = 0;
};
