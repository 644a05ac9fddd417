#pragma once

// The product's name as a small text logo: "zyk", a red full stop, "vorn".

#include "ui/layer_pieces.h"

#include <QWidget>

class ZykvornWordmark : public QWidget {
    Q_OBJECT
public:
    explicit ZykvornWordmark(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The three runs, left to right; the middle one, the full stop, is drawn red.
    static QStringList runs();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintRuns(QPainter& painter) const;

    CachedLayer<bool> m_layer;
};
