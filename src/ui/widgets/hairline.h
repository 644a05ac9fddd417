#pragma once

// A horizontal line one pixel high across its layout's width, in one colour: the rules
// between the settings page's sections and the latency dialog's parts.

#include <QColor>
#include <QWidget>

class Hairline : public QWidget {
public:
    Hairline(QRgb color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_color;
};
