#pragma once

// The page switch: two still images of the outgoing and incoming page, faded and shifted
// over the theme's page transition time, while the live pages stay hidden. Painting two images costs the same
// whatever the pages hold, and no effect is ever put on a live page.

#include "ui/theme.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>

class PageTransition : public QWidget {
    Q_OBJECT
public:
    explicit PageTransition(QWidget* parent = nullptr,
                            std::chrono::milliseconds duration = Theme::kWindow.pageTransition);

    // Starts the cross-fade; finished() follows when it is over (or at once for zero length).
    void run(QPixmap outgoing, QPixmap incoming);
    // Ends a running transition at once.
    void finish();
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }

    // Opacity and vertical offset (a fraction of the page's height) at progress t.
    struct Pose {
        qreal opacity;
        qreal offset;
    };
    static Pose incomingPose(qreal t);
    static Pose outgoingPose(qreal t);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_animation;
    QPixmap m_outgoing;
    QPixmap m_incoming;
};
