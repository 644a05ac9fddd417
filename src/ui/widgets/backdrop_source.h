#pragma once

// A widget whose picture the glass in front of it blurs: the home background hands its
// composed frame to the dock. Pages and the dock know only this, not what draws the frame.

#include <QImage>
#include <QPointer>
#include <QRegion>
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

    // A glass in the same window, above this source, that paints opaque pixels over
    // `inside` (in its own coordinates) whenever it is painted: the source may leave what
    // lies there undrawn in the window, as the glass paints over it in the same pass. One
    // glass at a time; an empty region withdraws it. A glass that cannot keep its promise
    // withdraws it and has the source painted there again.
    void setCover(const QWidget* glass, const QRegion& inside);

protected:
    // What the cover hides of this widget now, in its coordinates: nothing while the glass
    // is hidden, elsewhere or under an effect; clipped to where its parents let it paint.
    QRegion covered() const;

signals:
    // The picture changed.
    void frameChanged();

private:
    QPointer<const QWidget> m_coverGlass;
    QRegion m_coverInside;
};
