#pragma once

// The live result list of one latency check: the check fills it, the latency dialog
// follows it. Once the check ends it is released: no more lists arrive, and whoever
// still watches keeps the last one.

#include "xray/node_ping_result.h"

#include <QList>
#include <QObject>

class NodePingResultsHolder : public QObject {
    Q_OBJECT
public:
    explicit NodePingResultsHolder(QList<NodePingResult> initial = {}, QObject* parent = nullptr);

    const QList<NodePingResult>& results() const { return m_results; }
    bool released() const { return m_released; }

    // Replaces the list and announces it; ignored once released.
    void set(QList<NodePingResult> results);
    // Announced once, through ended().
    void release();

    // One entry per profile, in list order, each still being checked.
    static QList<NodePingResult> checking(const QList<VlessProfile>& profiles);

signals:
    void resultsChanged(const QList<NodePingResult>& results);
    // The check is over: no more lists will come.
    void ended();

private:
    QList<NodePingResult> m_results;
    bool m_released = false;
};
