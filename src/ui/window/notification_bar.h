#pragma once

// The window's transient messages: a light grey bar floating above the bottom edge of the
// card (above the home screen's dock, where it would cover the controls), holding only the
// text, wrapped to as many lines as it needs, as far up as the title bar; only a message
// longer than the whole card is cut. One message at a time; the next waits until it has
// gone. A longer message stays longer, and each one is announced to screen readers as an
// alert. It says how much of the card's bottom it covers, so that a page whose controls
// reach down there can keep them above it.

#include "ui/theme.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class NotificationBar : public QWidget {
    Q_OBJECT
public:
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
    // The lines the card has room for.
    int maxLines() const;
    // How much of the parent's bottom the bar covers, with the gap below it; 0 while no
    // message shows.
    int covered() const { return m_covered; }

signals:
    void coveredChanged(int pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void next();
    void setCovered(int pixels);

    QStringList m_queue;
    QString m_current;
    QStringList m_lines;
    std::chrono::milliseconds m_showTime;
    std::function<int()> m_clearance;
    QTimer m_timer;
    int m_covered = 0;
};
