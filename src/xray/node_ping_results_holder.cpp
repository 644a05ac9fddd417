/*
 * Holds one latency check's result list and announces each replacement until release(); after
 * that, set() does nothing.
 */
#include "xray/node_ping_results_holder.h"

NodePingResultsHolder::NodePingResultsHolder(QList<NodePingResult> initial, QObject* parent)
    : QObject(parent)
    , m_results(std::move(initial))
{
}

void NodePingResultsHolder::set(QList<NodePingResult> results)
{
    if (m_released)
        return;
    m_results = std::move(results);
    emit resultsChanged(m_results);
}

void NodePingResultsHolder::release()
{
    if (m_released)
        return;
    // Set before emitting, so a slot reacting to ended() already sees released() as true, and any
    // set() it makes is dropped.
    m_released = true;
    emit ended();
}

QList<NodePingResult> NodePingResultsHolder::checking(const QList<VlessProfile>& profiles)
{
    QList<NodePingResult> entries;
    entries.reserve(profiles.size());
    for (qsizetype i = 0; i < profiles.size(); ++i)
        entries.append(NodePingResult{profiles[i], i, std::nullopt, NodePingStatus::checking});
    return entries;
}
