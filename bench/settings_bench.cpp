// The settings page and the latency dialog with 5000 servers: opening the dialog until
// its first paint, one update of the check's results ranked and repainted, and one
// rebuild of the settings page. Widgets draw on the offscreen platform.

#include "model/app_settings.h"
#include "ui/latency/node_ping_results_dialog.h"
#include "ui/latency/node_ping_results_list.h"
#include "ui/settings/quick_settings_page.h"
#include "ui/theme.h"
#include "xray/node_ping_results_holder.h"
#include "xray/node_ping_scanner.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 5000;

QList<VlessProfile> profiles(int count, const QString& group)
{
    QList<VlessProfile> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(
            VlessProfile{.name = QStringLiteral("Узел %1 · Нидерланды").arg(i),
                         .server = QStringLiteral("node-%1.example.net").arg(i),
                         .port = 443 + i % 100,
                         .uuid = QStringLiteral("5f0c1d2e-3a4b-4c5d-8e9f-%1").arg(i, 12, 10, QChar(u'0')),
                         .network = QStringLiteral("tcp"),
                         .serverName = QStringLiteral("cdn.example.com"),
                         .publicKey = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0MTIzNDU2"),
                         .shortId = QStringLiteral("0123abcd"),
                         .source = QStringLiteral("https://sub.example.com"),
                         .subscriptionGroupId = group});
    return list;
}

// A list half-way through a check: every third node measured, every seventh failed. The
// shift changes which, so consecutive lists rank differently.
QList<NodePingResult> midway(const QList<VlessProfile>& nodes, int shift)
{
    QList<NodePingResult> results = NodePingResultsHolder::checking(nodes);
    for (qsizetype i = 0; i < results.size(); ++i) {
        if ((i + shift) % 3 == 0) {
            results[i].latency = 40 + (i * 37 + shift) % 900;
            results[i].status = NodePingStatus::reachable;
        } else if ((i + shift) % 7 == 0) {
            results[i].status = NodePingStatus::failed;
        }
    }
    return NodePingScanner::sorted(results);
}

// Stands where the window's card is, and counts the paints of the widget it watches.
// Widgets repaint on the window's next update request, which the platform paces; the
// benchmarks repaint at once instead, so the painting is measured and not the pacing.
class Card : public QWidget {
public:
    Card()
    {
        resize(Theme::kWindow.design - QSize(2 * Theme::kWindow.cardInset, 2 * Theme::kWindow.cardInset));
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_LatencyDialogOpenToFirstPaint(benchmark::State& state)
{
    Card card;
    card.show();
    QCoreApplication::processEvents();
    const auto holder =
        std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(profiles(kNodes, {})));
    for (auto _ : state) {
        auto* dialog = new NodePingResultsDialog(holder, QStringLiteral("https://sub.example.com"), &card);
        dialog->list()->viewport()->installEventFilter(&card);
        const int before = card.paints;
        QCoreApplication::processEvents();
        card.repaint();
        if (card.paints == before)
            state.SkipWithError("the list was not painted");
        state.PauseTiming();
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LatencyDialogOpenToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LatencyUpdateRankedAndRepainted(benchmark::State& state)
{
    Card card;
    card.show();
    const QList<VlessProfile> nodes = profiles(kNodes, {});
    const auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes));
    auto* dialog = new NodePingResultsDialog(holder, QStringLiteral("https://sub.example.com"), &card);
    dialog->list()->viewport()->installEventFilter(&card);
    QCoreApplication::processEvents();
    const QList<NodePingResult> lists[] = {midway(nodes, 0), midway(nodes, 1)};
    int turn = 0;
    for (auto _ : state) {
        const int before = card.paints;
        holder->set(lists[turn++ % 2]);
        dialog->list()->viewport()->repaint();
        if (card.paints == before)
            state.SkipWithError("the list was not repainted");
    }
    delete dialog;
}
BENCHMARK(BM_LatencyUpdateRankedAndRepainted)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The ranking alone, for comparison: of a list in position order (what a list looks like
// before anyone ranked it), and of one the scanner already ranked.
void BM_LatencyRanking(benchmark::State& state)
{
    QList<NodePingResult> list = midway(profiles(kNodes, {}), 0);
    if (state.range(0) == 0)
        std::sort(list.begin(), list.end(),
                  [](const NodePingResult& a, const NodePingResult& b) { return a.index < b.index; });
    for (auto _ : state)
        benchmark::DoNotOptimize(NodePingScanner::sorted(list).size());
}
BENCHMARK(BM_LatencyRanking)
    ->ArgName("ranked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One rebuild with 5000 profiles in the active group: the values read from the settings
// (with AppSettings::profile()), handed to the page, and the page repainted. The active
// server changes every time, so the page really has something to update.
void BM_SettingsPageUpdate(benchmark::State& state)
{
    AppSettings settings;
    settings.profiles = profiles(kNodes, QStringLiteral("AbCdEfGhIjKlMnOpQrStUv"));
    settings.profiles += profiles(3, QStringLiteral("older"));
    settings.selectedSubscriptionId = QStringLiteral("AbCdEfGhIjKlMnOpQrStUv");
    settings.directDomains = {QStringLiteral("example.org"), QStringLiteral("corp.example"),
                              QStringLiteral("bank.example.com")};
    Card card;
    auto* page = new QuickSettingsPage({}, &card);
    page->setGeometry(0, Theme::kWindow.topBarHeight, card.width(),
                      card.height() - Theme::kWindow.topBarHeight);
    ShellInputs inputs;
    inputs.pageIndex = 1;
    inputs.settings = settingsValuesOf(settings);
    page->apply(inputs);
    card.show();
    QCoreApplication::processEvents();
    page->findChild<QWidget*>(QStringLiteral("active-server-line"))->installEventFilter(&card);
    qint64 index = 0;
    for (auto _ : state) {
        const int before = card.paints;
        settings.activeProfileIndex = (++index) % 2;
        settings.profile();
        inputs.settings = settingsValuesOf(settings);
        page->apply(inputs);
        page->repaint();
        if (card.paints == before)
            state.SkipWithError("the active server line was not repainted");
    }
}
BENCHMARK(BM_SettingsPageUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
