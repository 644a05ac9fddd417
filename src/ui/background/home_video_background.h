#pragma once

// The full-window background behind the home screen: the poster, the looping animation
// over it, the looping muted video over that once it plays, and a faint white veil. It
// composes the layers into one frame, which is also what the home dock blurs.

#include <QImage>
#include <QWidget>

class HomeVideoBackground : public QWidget {
    Q_OBJECT
public:
    explicit HomeVideoBackground(QWidget* parent = nullptr);
    ~HomeVideoBackground() override;

    // The composed background as it is painted now, in this widget's coordinates (at
    // the device pixel ratio).
    QImage frame() const;

signals:
    // The composed frame changed (a new animation or video frame, a resize).
    void frameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
};
