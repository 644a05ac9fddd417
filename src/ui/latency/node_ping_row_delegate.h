#pragma once

// Paints one row of the latency list: the status disc, the name with the "ЛУЧШИЙ" tag
// for the best entry, the address under it, and the fixed-width result cell at the right.

#include <QRect>
#include <QStyledItemDelegate>

class NodePingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Where a row's parts go. The result cell depends on the row's rectangle only, so no
    // name, however long, moves it.
    struct Geometry {
        QRect disc;
        QRect name; // the room for the name (and the tag, for the best row)
        QRect address;
        QRect cell;
    };
    static Geometry geometry(const QRect& row);

    // The name as drawn in the row's room, with or without the tag after it.
    static QString shownName(const QString& name, const QRect& room, bool best);

    explicit NodePingRowDelegate(QObject* parent = nullptr);

    // The spinners' angle in degrees, advanced by the list while any row is checking.
    void setSpinnerAngle(qreal degrees) { m_spinnerAngle = degrees; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    qreal m_spinnerAngle = 0;
};
