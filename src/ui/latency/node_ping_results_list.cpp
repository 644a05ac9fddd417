/*
 * Shows the ranked latency rows in a list view fed by the holder. Each resultsChanged list goes
 * through the model, which ranks it again; then the spinner timer is started or stopped, and a
 * change in row count updates the size hints and emits contentHeightChanged. The list owns the
 * model that keeps the rows and the delegate that paints them. The timer runs only while some row
 * is checking and the list is visible; each tick sets one angle from a running clock and repaints
 * just the discs of checking rows in view.
 */
#include "ui/latency/node_ping_results_list.h"

#include "ui/latency/node_ping_results_model.h"
#include "ui/latency/node_ping_row_delegate.h"
#include "ui/theme.h"
#include "ui/widgets/scroll_style.h"
#include "xray/node_ping_results_holder.h"

#include <QScrollBar>

NodePingResultsList::NodePingResultsList(std::shared_ptr<NodePingResultsHolder> results, QWidget* parent,
                                         std::chrono::milliseconds spinnerFrame)
    : QListView(parent)
    , m_results(std::move(results))
    , m_model(new NodePingResultsModel(this))
    , m_delegate(new NodePingRowDelegate(this))
{
    setObjectName(QStringLiteral("node-ping-results-list"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A wheel or arrow step is a third of a row; with per-pixel scrolling the view can rest
    // between rows.
    verticalScrollBar()->setSingleStep(Theme::kPingRow.height / 3);
    setMouseTracking(false);
    setStyleSheet(ScrollStyle::thinScrollBar());
    // The rows lie on the panel's own fill; an opaque viewport repaints alone, without the
    // dimmed page and the panel behind it.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, QColor::fromRgba(Theme::kDialogFill));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);

    m_spinner.setInterval(spinnerFrame);
    connect(&m_spinner, &QTimer::timeout, this, &NodePingResultsList::turnSpinners);
    // The clock starts once and the angle comes from elapsed time, so late or missed ticks do not
    // slow the spinner.
    m_clock.start();

    if (m_results) {
        connect(m_results.get(), &NodePingResultsHolder::resultsChanged, this,
                [this](const QList<NodePingResult>& list) { showResults(list); });
        // The current list is shown at once, so a dialog opened over a running or finished check
        // starts filled.
        showResults(m_results->results());
    }
}

NodePingResultsList::~NodePingResultsList() = default;

void NodePingResultsList::showResults(const QList<NodePingResult>& results)
{
    const int rowsBefore = m_model->rowCount();
    m_model->setResults(results);
    updateSpinner();
    // Only a change in count changes the wanted height; updates of the same rows skip the
    // relayout.
    if (m_model->rowCount() != rowsBefore) {
        updateGeometry();
        emit contentHeightChanged();
    }
}

int NodePingResultsList::contentHeight() const
{
    return m_model->rowCount() * Theme::kPingRow.height;
}

QSize NodePingResultsList::sizeHint() const
{
    return {300, contentHeight()};
}

QSize NodePingResultsList::minimumSizeHint() const
{
    // At most one row tall, and zero with no rows.
    return {100, qMin(contentHeight(), Theme::kPingRow.height)};
}

void NodePingResultsList::updateSpinner()
{
    // isVisible stops a hidden list from ticking; the show and hide events call this again.
    const bool wanted = m_model->checkingCount() > 0 && isVisible();
    if (wanted && !m_spinner.isActive())
        m_spinner.start();
    else if (!wanted && m_spinner.isActive())
        m_spinner.stop();
}

void NodePingResultsList::turnSpinners()
{
    const qreal turn = static_cast<qreal>(Theme::kSpinnerTurn.count());
    // Example: with a turn of 1000 ms and 2250 ms elapsed, fmod leaves 250 and the angle is 90
    // degrees.
    m_delegate->setSpinnerAngle(std::fmod(static_cast<qreal>(m_clock.elapsed()), turn) / turn * 360.0);
    // Only the discs of checking rows in view change.
    const QRect visible = viewport()->rect();
    // indexAt gives row -1 when no row lies under the top left, as with an empty list; qMax turns
    // that into 0.
    const int first = qMax(0, indexAt(visible.topLeft()).row());
    QRegion dirty;
    for (int row = first; row < m_model->rowCount(); ++row) {
        const QRect rowRect = visualRect(m_model->index(row));
        // The first row below the viewport ends the walk, so the cost stays bounded by the rows in
        // view.
        if (rowRect.top() > visible.bottom())
            break;
        if (m_model->entry(row).status == NodePingStatus::checking)
            dirty += NodePingRowDelegate::geometry(rowRect).disc;
    }
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

void NodePingResultsList::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    updateSpinner();
}

void NodePingResultsList::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    updateSpinner();
}
