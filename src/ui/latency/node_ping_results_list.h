#pragma once

// The ranked rows of a latency check, following the results holder: every new list is
// ranked again and repainted. Rows are painted on demand, so a long list costs only the
// rows in view. While any row is being checked one timer turns the spinners.

#include "ui/theme.h"
#include "xray/node_ping_result.h"

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <chrono>
#include <memory>

class NodePingResultsHolder;
class NodePingResultsModel;
class NodePingRowDelegate;

class NodePingResultsList : public QListView {
    Q_OBJECT
public:
    explicit NodePingResultsList(std::shared_ptr<NodePingResultsHolder> results, QWidget* parent = nullptr,
                                 std::chrono::milliseconds spinnerFrame = Theme::kPingRow.spinnerFrame);
    ~NodePingResultsList() override;

    NodePingResultsModel* resultsModel() const { return m_model; }
    bool spinnerRunning() const { return m_spinner.isActive(); }
    // The height that shows every row.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The number of rows changed, and with it the height the list would like.
    void contentHeightChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showResults(const QList<NodePingResult>& results);
    void updateSpinner();
    void turnSpinners();

    std::shared_ptr<NodePingResultsHolder> m_results;
    NodePingResultsModel* m_model;
    NodePingRowDelegate* m_delegate;
    QTimer m_spinner;
    QElapsedTimer m_clock;
};
