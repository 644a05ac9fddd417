#pragma once

// One line of text, optionally led by an icon, cut with an ellipsis when it is wider than
// the room it gets (a QLabel would instead ask for the whole text's width).

#include <QColor>
#include <QFont>
#include <QWidget>

class ElidedLine : public QWidget {
    Q_OBJECT
public:
    ElidedLine(QFont font, QColor color, char16_t icon = 0, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;

    QFont m_font;
    QColor m_color;
    char16_t m_icon;
    QString m_text;
};
