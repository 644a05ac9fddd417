#pragma once

// One direct domain as a small rounded chip: the domain in the monospaced face and the
// chip's colour, then a small close mark, a button of its own, that removes it.

#include <QColor>
#include <QWidget>
#include <functional>

class QAbstractButton;

class DomainChip : public QWidget {
    Q_OBJECT
public:
    DomainChip(QString domain, QColor color, std::function<void()> onRemove, QWidget* parent = nullptr);

    const QString& domain() const { return m_domain; }
    // The close mark, and where it lies in the chip's coordinates.
    QAbstractButton* removeMark() const { return m_removeMark; }
    QRect removeMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_domain;
    QColor m_color;
    QAbstractButton* m_removeMark;
};
