#pragma once

// The rounded white panel of an overlay dialog. Its shadow or the dimming around it is the
// overlay's, which knows what lies around the panel.

#include <QWidget>

class DialogPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Clicks on the panel's own background stay with the panel, so the overlay behind it
    // does not take them for a click outside.
    void mousePressEvent(QMouseEvent* event) override;
};
