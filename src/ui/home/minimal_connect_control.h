#pragma once

// The connect pill in the middle of the home dock: a power mark (a spinning ring while a
// connect or disconnect runs), the action's label and a softly pulsing red dot. A tap
// starts or stops the session; it is enabled only while nothing else runs.

#include "ui/home/home_texts.h"
#include "ui/home/home_timings.h"
#include "ui/layer_pieces.h"
#include "ui/widgets/painted_button.h"

#include <QElapsedTimer>
#include <QRectF>
#include <functional>
#include <tuple>

class QTimer;
class QVariantAnimation;

class MinimalConnectControl : public PaintedButton {
    Q_OBJECT
public:
    explicit MinimalConnectControl(std::function<void()> onPressed, QWidget* parent = nullptr,
                                   const HomeTimings& timings = {});
    ~MinimalConnectControl() override;

    void setState(bool connected, bool busy, bool pinging);
    // While the window cannot be seen, the pulse and the spinner stop where they are.
    void setExposed(bool exposed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pulse of the red dot, 0..1; nullopt until the pill is first shown.
    std::optional<qreal> pulseValue() const;
    // Whether the pulse moves: by its own animation, or carried along by whole paints.
    bool pulseRunning() const;
    // Whether the pulse's own animation ticks; it rests while whole paints carry it.
    bool pulseTicking() const;
    // Whether the content is being swapped after a change of (busy, connected).
    bool swapping() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Content {
        bool busy = false;
        bool connected = false;
        bool operator==(const Content&) const = default;
    };
    struct Layout {
        QRectF mark;
        QRectF label;
        QRectF dot;
    };

    Layout layoutOf(const Content& content) const;
    void paintContent(QPainter& painter, const Content& content) const;
    // The power icon, or the spinner while busy.
    void paintMark(QPainter& painter, const Content& content, const Layout& layout) const;
    void paintLabel(QPainter& painter, const Content& content, const Layout& layout) const;
    void paintDot(QPainter& painter, const Layout& layout) const;
    // What a repaint of the dot alone covers.
    QRect dotArea() const;
    void syncSpinner();
    void syncAnimations();
    // A whole paint came: the pulse's animation rests, its time set from a clock.
    void carryPulse();
    // No whole paint came for a while, or the pill went out of sight: the pulse takes
    // its time from the clock once more and, if seen, its animation ticks again.
    void endCarriedPulse(bool seen);
    void relayout();

    std::function<void()> m_onPressed;
    HomeTimings m_timings;
    Content m_content;
    Content m_previous;
    bool m_pinging = false;
    bool m_applied = false;
    // The pill had the keyboard focus when it was disabled; it takes it back once enabled.
    bool m_focusParked = false;
    bool m_exposed = true;
    Layout m_layout;
    QVariantAnimation* m_swap;
    QVariantAnimation* m_spinner;
    // Created on first display; a pill made anew (on return to the home screen) starts at 0.
    QVariantAnimation* m_pulse = nullptr;
    qreal m_pulseValue = 0;
    // The pulse step the dot was last drawn at; -1 before the first paint.
    mutable int m_paintedPulseStep = -1;
    // While whole paints carry the pulse (the video's frames), its animation's sixty
    // ticks a second would only wake the program to move a value nobody draws: the
    // animation rests, and each paint sets its time to where it would have got, from
    // m_carriedFrom plus the clock.
    bool m_pulseCarried = false;
    int m_carriedFrom = 0;
    QElapsedTimer m_carriedClock;
    QTimer* m_carryEnd = nullptr;
    qreal m_spinnerAngle = 0;
    // The pill's fill and outline, drawn once per size: over the home video the pill is
    // painted again with every frame, and its outline was rasterised each time.
    CachedLayer<bool> m_fill;
    CachedLayer<bool> m_outline;
    // The label while no swap runs, for the content and whether the pill is enabled.
    CachedLayer<std::tuple<Content, bool>> m_label;
};
