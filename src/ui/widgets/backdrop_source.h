#pragma once

// A widget whose picture the glass in front of it blurs: the home background hands its
// composed frame to the dock. Pages and the dock know only this, not what draws the frame.

#include <QImage>
#include <QWidget>

class BackdropSource : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The picture as it is painted now, in this widget's coordinates at its device pixel
    // ratio; null while there is none.
    virtual QImage frame() const = 0;
    // Only the part of that picture in these device pixels, as an image of their size;
    // null where there is no picture. A glass needs only what lies under it, which a
    // source may draw for it alone instead of the whole picture.
    virtual QImage framePart(const QRect& pixels) const
    {
        const QImage whole = frame();
        return whole.isNull() ? QImage() : whole.copy(pixels);
    }

signals:
    // The picture changed.
    void frameChanged();
};
