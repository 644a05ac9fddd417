#pragma once

// The window's transient messages: a light grey bar floating above the bottom edge of the
// card, holding only the text. One message at a time; the next waits until it has gone.

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>

class NotificationBar : public QWidget {
    Q_OBJECT
public:
    explicit NotificationBar(QWidget* parent = nullptr,
                             std::chrono::milliseconds showTime = std::chrono::milliseconds(4000));

    // Shows the message now, or after those already waiting.
    void post(const QString& message);
    QString message() const { return m_current; }
    qsizetype waiting() const { return m_queue.size(); }

    // Lays the bar out at the bottom of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void next();

    QStringList m_queue;
    QString m_current;
    QTimer m_timer;
};
