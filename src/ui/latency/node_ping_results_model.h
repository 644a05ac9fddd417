#pragma once

// The rows of the latency dialog: the holder's latest list, ranked again on arrival, and
// the best position (the first ranked entry with a time). Rows are painted by
// NodePingRowDelegate straight from the entries; the roles serve tests and accessibility.

#include "xray/node_ping_result.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

// What the status disc of a row shows.
enum class NodePingMark { spinner, failed, best, reachable, cancelled };

// The result cell: "ПРОВЕРКА…", "НЕДОСТУПЕН" or the time and " мс".
QString nodePingResultText(const NodePingResult& result);
// server + ":" + port.
QString nodePingAddress(const NodePingResult& result);
NodePingMark nodePingMark(const NodePingResult& result, bool best);

class NodePingResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        AddressRole = Qt::UserRole + 1,
        ResultTextRole,
        MarkRole, // NodePingMark as an int
        BestRole,
    };

    explicit NodePingResultsModel(QObject* parent = nullptr);

    // Ranks the list with NodePingScanner::sorted and shows it.
    void setResults(const QList<NodePingResult>& results);

    const NodePingResult& entry(int row) const { return m_rows[row]; }
    const QList<NodePingResult>& rows() const { return m_rows; }
    std::optional<qsizetype> bestPosition() const { return m_best; }
    bool isBest(int row) const { return m_best && *m_best == row; }
    qsizetype checkingCount() const { return m_checking; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<NodePingResult> m_rows;
    std::optional<qsizetype> m_best;
    qsizetype m_checking = 0;
};
