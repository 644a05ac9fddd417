/*
 * Turns the holder's results into the dialog's rows. The free functions give a result's cell text,
 * address and disc mark; the model keeps the ranked list, the best position and the count of
 * checking entries. setResults ranks each new list with NodePingScanner::sorted, then emits
 * dataChanged when the count is unchanged or resets the model when it differs. The delegate reads
 * entry and isBest directly, and data exposes the same values through roles.
 */
#include "ui/latency/node_ping_results_model.h"

#include "xray/node_ping_scanner.h"

QString nodePingResultText(const NodePingResult& result)
{
    // Status is tested before latency, so a checking or cancelled entry shows its word even with a
    // time present, and a reachable entry without a time reads "НЕДОСТУПЕН".
    if (result.status == NodePingStatus::checking)
        return QStringLiteral("ПРОВЕРКА…");
    if (result.status == NodePingStatus::cancelled)
        return QStringLiteral("ОТМЕНЕНО");
    if (result.status == NodePingStatus::failed || !result.latency)
        return QStringLiteral("НЕДОСТУПЕН");
    return QString::number(*result.latency) + QStringLiteral(" мс");
}

QString nodePingAddress(const NodePingResult& result)
{
    return result.profile.server + u':' + QString::number(result.profile.port);
}

NodePingMark nodePingMark(const NodePingResult& result, bool best)
{
    if (result.status == NodePingStatus::checking)
        return NodePingMark::spinner;
    if (result.status == NodePingStatus::cancelled)
        return NodePingMark::cancelled;
    if (result.status == NodePingStatus::failed || !result.latency)
        return NodePingMark::failed;
    // Whether the entry is best comes from the caller's ranked position, not from the result
    // itself.
    return best ? NodePingMark::best : NodePingMark::reachable;
}

NodePingResultsModel::NodePingResultsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void NodePingResultsModel::setResults(const QList<NodePingResult>& results)
{
    // Read through a const reference: the ranked list usually shares the holder's data, and
    // a non-const access would copy every record.
    QList<NodePingResult> ranked = NodePingScanner::sorted(results);
    const QList<NodePingResult>& view = ranked;
    std::optional<qsizetype> best;
    qsizetype checking = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        // The best position is the first ranked entry with any latency, whatever its status.
        if (!best && view[i].latency)
            best = i;
        if (view[i].status == NodePingStatus::checking)
            ++checking;
    }
    m_best = best;
    m_checking = checking;
    // An equal count resets nothing, so the scroll position survives updates; with both lists
    // empty no signal is sent.
    if (ranked.size() == m_rows.size()) {
        // A check keeps its number of entries: the rows change in place, and the view
        // repaints what it shows instead of laying out again.
        m_rows = std::move(ranked);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
        return;
    }
    // A changed count resets the whole model, and the view lays its rows out anew.
    beginResetModel();
    m_rows = std::move(ranked);
    endResetModel();
}

int NodePingResultsModel::rowCount(const QModelIndex& parent) const
{
    // Child indexes have no rows, so the list stays flat.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant NodePingResultsModel::data(const QModelIndex& index, int role) const
{
    // An index past the end, such as a stale one, gives an empty variant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NodePingResult& result = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return result.profile.name;
    case Qt::AccessibleTextRole:
        return result.profile.name + QStringLiteral(" · ") + nodePingResultText(result);
    case AddressRole:
        return nodePingAddress(result);
    case ResultTextRole:
        return nodePingResultText(result);
    case MarkRole:
        return static_cast<int>(nodePingMark(result, isBest(index.row())));
    case BestRole:
        return isBest(index.row());
    default:
        return {};
    }
}
