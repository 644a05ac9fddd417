#pragma once

// The left end of the home dock: a glowing status dot with the status line, the servers
// line, what the active subscription's provider says of its traffic and end (when it
// says anything) and, while connected, the session time. Lines are cut with an ellipsis.

#include "ui/layer_pieces.h"
#include "ui/window/shell_inputs.h"

#include <QStringList>
#include <QWidget>
#include <optional>

// The status dot: a small disc in its colour inside a soft glow of the same colour.
class StatusMark : public QWidget {
    Q_OBJECT
public:
    explicit StatusMark(QWidget* parent = nullptr);
    void setColor(QRgb color);
    QRgb color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The glow and the disc, from a painter that anti-aliases.
    void paintMark(QPainter& painter) const;

    QRgb m_color = 0;
    CachedLayer<QRgb> m_layer;
};

class StatusBlock : public QWidget {
    Q_OBJECT
public:
    explicit StatusBlock(QWidget* parent = nullptr);

    void setValues(const HomeValues& values);

    QString statusText() const { return m_status; }
    QString serversText() const { return m_servers; }
    std::optional<QString> sessionText() const { return m_session; }
    // The subscription's parts in the order shown: warnings first, as the room is short.
    const QList<SubscriptionFactPart>& factParts() const { return m_facts; }
    QRgb dotColor() const { return m_mark->color(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Top of the first line: the lines are centred as a group.
    qreal top() const;
    qreal factsHeight() const;
    void placeMark();
    // The lines as they fit the width, cut once per change rather than in every paint:
    // over the home video the block is painted again with every frame.
    const QStringList& shownLines(qreal textWidth) const;
    void paintLines(QPainter& painter) const;

    StatusMark* m_mark;
    mutable QStringList m_shown;
    mutable qreal m_shownWidth = -1;
    QString m_status;
    QString m_servers;
    std::optional<QString> m_session;
    QList<SubscriptionFactPart> m_facts;
    // Counts the changes of the lines, for their layer.
    quint64 m_linesRevision = 0;
    CachedLayer<quint64> m_lines;
};
