#pragma once

// The window's transient messages: a light grey bar floating above the bottom edge of the
// card (above the home screen's dock, where it would cover the controls), holding only the
// text, wrapped to as many lines as it needs up to four. One message at a time; the next
// waits until it has gone. A longer message stays longer, and each one is announced to
// screen readers as an alert.

#include "ui/theme.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class NotificationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    explicit NotificationBar(QWidget* parent = nullptr,
                             std::chrono::milliseconds showTime = Theme::kNotification.showTime);

    // Shows the message now, or after those already waiting.
    void post(const QString& message);
    QString message() const { return m_current; }
    qsizetype waiting() const { return m_queue.size(); }
    // The message as it is drawn, line by line.
    const QStringList& lines() const { return m_lines; }

    // How much of the parent's bottom the bar leaves free, asked each time it is placed.
    void setBottomClearance(std::function<int()> clearance) { m_clearance = std::move(clearance); }

    // How long a message stays: the usual time, and more for every character beyond what
    // is read at a glance, so a long message can be read to its end.
    std::chrono::milliseconds displayTime(const QString& message) const;

    // Lays the bar out at the bottom of its parent, above what it must leave free.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void next();

    QStringList m_queue;
    QString m_current;
    QStringList m_lines;
    std::chrono::milliseconds m_showTime;
    std::function<int()> m_clearance;
    QTimer m_timer;
};
