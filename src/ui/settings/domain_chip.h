#pragma once

// One direct domain as a small rounded chip: the domain in the monospaced face and the
// chip's colour, then a small close mark that removes it.

#include <QColor>
#include <QWidget>
#include <functional>

class DomainChip : public QWidget {
    Q_OBJECT
public:
    DomainChip(QString domain, QColor color, std::function<void()> onRemove, QWidget* parent = nullptr);

    const QString& domain() const { return m_domain; }
    // Where the close mark takes clicks, in the chip's coordinates.
    QRect removeMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setMarkHovered(bool hovered);

    QString m_domain;
    QColor m_color;
    std::function<void()> m_onRemove;
    bool m_markHovered = false;
};
