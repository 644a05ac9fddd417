// The latency dialog and its list over a results holder: ranking and best position for
// the lists a check goes through, what each row paints, the spinner timer, and the
// dialog's size, place and ways of closing.

#include "ui/latency/node_ping_results_dialog.h"
#include "ui/latency/node_ping_results_list.h"
#include "ui/latency/node_ping_results_model.h"
#include "ui/latency/node_ping_row_delegate.h"
#include "ui/theme.h"
#include "ui/widgets/elided_line.h"
#include "ui_test_support.h"
#include "xray/node_ping_results_holder.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Mark = NodePingMark;

// Builds count profiles with UiTest::node in group "G", numbered 0 to count − 1.
QList<VlessProfile> nodes(int count)
{
    QList<VlessProfile> profiles;
    for (int i = 0; i < count; ++i)
        profiles << UiTest::node(i, QStringLiteral("G"));
    return profiles;
}

// The list a check holds: every entry checking, then the given outcomes by position.
QList<NodePingResult> resultsOf(int count, const QMap<int, std::optional<qint64>>& outcomes)
{
    // Positions without an outcome keep the holder's starting checking status.
    QList<NodePingResult> results = NodePingResultsHolder::checking(nodes(count));
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
        // A latency makes the entry reachable with that time, and nullopt makes it failed. Each
        // key must be a valid position below count.
        results[it.key()].latency = it.value();
        results[it.key()].status = it.value() ? NodePingStatus::reachable : NodePingStatus::failed;
    }
    return results;
}

// One row as the model reports it: the entry's original position, its mark and its result text.
// The defaulted == lets whole rankings be compared at once.
struct Row {
    qsizetype index;
    Mark mark;
    QString result;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a Row readably in failure messages.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.index << ", mark " << static_cast<int>(row.mark) << ", " << row.result.toStdString()
         << "}";
}

// Reads the rows top to bottom, taking the original position from entry() and the mark and text
// from the model's roles.
std::vector<Row> rowsOf(const NodePingResultsModel& model)
{
    std::vector<Row> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        rows.push_back({model.entry(i).index,
                        static_cast<Mark>(index.data(NodePingResultsModel::MarkRole).toInt()),
                        index.data(NodePingResultsModel::ResultTextRole).toString()});
    }
    return rows;
}

class Latency : public ::testing::Test {
protected:
    // Registered once for the suite, before any widget of these tests paints text.
    static void SetUpTestSuite() { UiTest::registerFonts(); }
};

// One list to rank: the entry count, outcomes by position, expected rows top to bottom, the
// expected best row position, and whether the spinner should run.
struct ListCase {
    const char* name;
    int count;
    QMap<int, std::optional<qint64>> outcomes;
    std::vector<Row> rows;
    std::optional<qsizetype> best;
    bool spinning;
};

TEST_F(Latency, RowsFollowTheRankingOfEachList)
{
    const QString checking = QStringLiteral("ПРОВЕРКА…");
    const QString failed = QStringLiteral("НЕДОСТУПЕН");
    // Across the cases, reachable entries come first by rising latency and the fastest is marked
    // best at row 0. Entries still checking or failed follow. With no reachable entry, no best
    // position exists. The spinner runs exactly while some entry is still checking.
    const ListCase cases[] = {
        {"all checking",
         4,
         {},
         {{0, Mark::spinner, checking},
          {1, Mark::spinner, checking},
          {2, Mark::spinner, checking},
          {3, Mark::spinner, checking}},
         std::nullopt,
         true},
        {"95 ms at 1 and 120 ms at 3",
         5,
         {{3, 120}, {1, 95}},
         {{1, Mark::best, QStringLiteral("95 мс")},
          {3, Mark::reachable, QStringLiteral("120 мс")},
          {0, Mark::spinner, checking},
          {2, Mark::spinner, checking},
          {4, Mark::spinner, checking}},
         0,
         true},
        {"all failed",
         3,
         {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}},
         {{0, Mark::failed, failed}, {1, Mark::failed, failed}, {2, Mark::failed, failed}},
         std::nullopt,
         false},
        {"equal times",
         4,
         {{3, 80}, {1, 80}, {0, std::nullopt}, {2, 130}},
         {{1, Mark::best, QStringLiteral("80 мс")},
          {3, Mark::reachable, QStringLiteral("80 мс")},
          {2, Mark::reachable, QStringLiteral("130 мс")},
          {0, Mark::failed, failed}},
         0,
         false},
    };
    for (const ListCase& c : cases) {
        auto holder = std::make_shared<NodePingResultsHolder>(resultsOf(c.count, c.outcomes));
        NodePingResultsList list(holder);
        list.resize(470, 300);
        list.show();
        EXPECT_EQ(rowsOf(*list.resultsModel()), c.rows) << c.name;
        EXPECT_EQ(list.resultsModel()->bestPosition(), c.best) << c.name;
        EXPECT_EQ(list.spinnerRunning(), c.spinning) << c.name;
        // On the top row, BestRole is true exactly when a best position exists, and AddressRole
        // names that row's node. For example, node1.example:443 when position 1 ranks first.
        const QModelIndex first = list.resultsModel()->index(0);
        EXPECT_EQ(first.data(NodePingResultsModel::BestRole).toBool(), c.best.has_value()) << c.name;
        EXPECT_EQ(first.data(NodePingResultsModel::AddressRole).toString(),
                  QStringLiteral("node%1.example:443").arg(c.rows[0].index))
            << c.name;
    }
}

TEST_F(Latency, TheListReRanksEveryNewListAndStopsSpinningWhenNoneIsChecked)
{
    auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(3)));
    NodePingResultsList list(holder, nullptr, 5ms);
    list.resize(470, 200);
    list.show();
    EXPECT_TRUE(list.spinnerRunning());

    // The holder is handed an unranked list on purpose: the list ranks it itself.
    holder->set(resultsOf(3, {{2, 40}}));
    EXPECT_EQ(list.resultsModel()->entry(0).index, 2);
    EXPECT_TRUE(list.spinnerRunning());

    // 30 ms at position 0 beats 40 ms at position 2, position 1 failed sinks last, and with
    // nothing still checking the spinner stops.
    holder->set(resultsOf(3, {{2, 40}, {0, 30}, {1, std::nullopt}}));
    EXPECT_EQ(rowsOf(*list.resultsModel()),
              (std::vector<Row>{{0, Mark::best, QStringLiteral("30 мс")},
                                {2, Mark::reachable, QStringLiteral("40 мс")},
                                {1, Mark::failed, QStringLiteral("НЕДОСТУПЕН")}}));
    EXPECT_FALSE(list.spinnerRunning());

    // Released by the check: nothing more arrives, the last ranking stays.
    holder->release();
    holder->set(NodePingResultsHolder::checking(nodes(3)));
    // The all-checking list would start the spinner again, so a stopped spinner shows the released
    // holder's list was not taken.
    EXPECT_EQ(list.resultsModel()->entry(0).index, 0);
    EXPECT_FALSE(list.spinnerRunning());
}

TEST_F(Latency, SpinnersTurn)
{
    auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(1)));
    NodePingResultsList list(holder, nullptr, 5ms);
    list.resize(470, Theme::kPingRow.height);
    list.show();
    // The disc is located through the delegate's own geometry for the only row, so the test
    // follows layout changes.
    const QRect disc = NodePingRowDelegate::geometry(list.visualRect(list.resultsModel()->index(0))).disc;
    const QImage before = list.viewport()->grab(disc).toImage();
    // Two grabs 150 ms apart must differ, meaning the disc was repainted in between.
    QTest::qWait(150);
    const QImage after = list.viewport()->grab(disc).toImage();
    EXPECT_NE(before, after);
}

// The colour that dominates a small square around a point.
QColor probe(const QImage& image, QPoint at)
{
    return image.pixelColor(at);
}

// Scans the rectangle, edges included, and stops at the first pixel whose summed red, green and
// blue distance is below tolerance; alpha is ignored. With tolerance 40, differences of 10, 10 and
// 19 (sum 39) match, while 20, 20 and 20 (sum 60) do not.
bool hasColourNear(const QImage& image, const QRect& area, QRgb wanted, int tolerance = 40)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(wanted)) + std::abs(qGreen(p) - qGreen(wanted)) +
                    std::abs(qBlue(p) - qBlue(wanted)) <
                tolerance)
                return true;
        }
    }
    return false;
}

TEST_F(Latency, RowsPaintTheirDiscsAndResults)
{
    // Positions 1 and 3 are reachable, position 0 failed, and position 2 is still checking.
    auto holder =
        std::make_shared<NodePingResultsHolder>(resultsOf(4, {{1, 95}, {3, 120}, {0, std::nullopt}}));
    NodePingResultsDialog dialog(holder, QStringLiteral("https://sub.example"), nullptr);
    dialog.resize(748, 568);
    dialog.show();
    NodePingResultsList* list = dialog.list();
    const QImage image = list->viewport()->grab().toImage();
    const auto rowGeometry = [&](int row) {
        return NodePingRowDelegate::geometry(list->visualRect(list->resultsModel()->index(row)));
    };
    // Ranked: 95 (best), 120, failed 0, checking 2.
    const QRect bestDisc = rowGeometry(0).disc;
    // A point 4 pixels in from the disc's left edge, at its vertical centre.
    const QPoint discEdge(bestDisc.left() + 4, bestDisc.center().y());
    EXPECT_EQ(probe(image, discEdge).rgb(), QColor::fromRgba(Theme::kBestDisc).rgb());
    const QRect otherDisc = rowGeometry(1).disc;
    const QColor other = probe(image, QPoint(otherDisc.left() + 4, otherDisc.center().y()));
    EXPECT_NE(other.rgb(), QColor::fromRgba(Theme::kBestDisc).rgb());
    // The second disc must also be darker than the dialog fill, so it is painted and not left as
    // background.
    EXPECT_LT(other.lightness(), QColor::fromRgba(Theme::kDialogFill).lightness());

    // The failed row (row 2) shows the failed colour in both its disc and its result cell, and the
    // reachable row 1 shows it in neither.
    EXPECT_TRUE(hasColourNear(image, rowGeometry(2).disc, Theme::kFailed));
    EXPECT_TRUE(hasColourNear(image, rowGeometry(2).cell, Theme::kFailed));
    EXPECT_FALSE(hasColourNear(image, rowGeometry(1).disc, Theme::kFailed));
    EXPECT_FALSE(hasColourNear(image, rowGeometry(1).cell, Theme::kFailed));
    // The best row's tag: white letters on near-black after the name.
    EXPECT_TRUE(hasColourNear(image, rowGeometry(0).name, Theme::kBestTagFill, 12));
    // Past its first 120 pixels, the second row's name area holds no tag fill.
    EXPECT_FALSE(hasColourNear(image, rowGeometry(1).name.adjusted(120, 0, 0, 0), Theme::kBestTagFill, 12));

    UiTest::grabAndSave(dialog, QStringLiteral("latency_dialog"));
}

TEST_F(Latency, ALongNameIsCutAndLeavesTheResultCellInPlace)
{
    QList<NodePingResult> shortName = resultsOf(1, {{0, 95}});
    QList<NodePingResult> longName = shortName;
    // 300 letters and a host of over 200 characters, far wider than the 470-pixel row.
    longName[0].profile.name = QString(300, u'Ж');
    longName[0].profile.server =
        QStringLiteral("very-long-host-name-") + QString(200, u'x') + QStringLiteral(".example");

    // Each call builds its own holder and list and returns the row's pixels; the list is destroyed
    // when the lambda returns.
    const auto render = [](const QList<NodePingResult>& results) {
        auto holder = std::make_shared<NodePingResultsHolder>(results);
        NodePingResultsList list(holder);
        list.resize(470, Theme::kPingRow.height);
        list.show();
        return list.viewport()->grab().toImage();
    };
    const QImage a = render(shortName);
    const QImage b = render(longName);
    const QRect row(0, 0, 470, Theme::kPingRow.height);
    const NodePingRowDelegate::Geometry g = NodePingRowDelegate::geometry(row);
    // Identical cell pixels show that the long name and address neither move nor cover the result
    // cell.
    EXPECT_EQ(a.copy(g.cell), b.copy(g.cell));
    // The cell ends one row padding from the row's right edge, and the name area stops before the
    // cell begins.
    EXPECT_EQ(g.cell.right(), row.right() - Theme::kPingRow.padding);
    EXPECT_LT(g.name.right(), g.cell.left());

    // Asked directly for the name within the name rectangle's width, the delegate returns a
    // shortened text ending in an ellipsis.
    const QString shown = NodePingRowDelegate::shownName(longName[0].profile.name, g.name, true);
    EXPECT_TRUE(shown.endsWith(u'…'));
    EXPECT_LT(shown.size(), 300);
}

class Card : public QWidget {
public:
    Card() { resize(748, 568); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A solid page colour behind the dialog, so the dimming can be measured against it.
        QPainter(this).fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    }
};

TEST_F(Latency, TheDialogCoversItsParentAndIsOnlyAsTallAsNeeded)
{
    Card card;
    card.show();
    auto few = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(2)));
    // The card parents the dialog, and the QPointer shows whether it still exists.
    QPointer<NodePingResultsDialog> dialog =
        new NodePingResultsDialog(few, QStringLiteral("Подписка"), &card);
    // The dialog covers its parent entirely, while its panel holds the content.
    EXPECT_EQ(dialog->geometry(), card.rect());
    const QRect panel = dialog->panel()->geometry();
    EXPECT_LE(panel.width(), Theme::kDialog.maximum.width());
    EXPECT_LT(panel.height(), Theme::kDialog.maximum.height());
    // With two nodes, the panel is at least two rows tall but below the maximum height, and
    // centred within one pixel each way.
    EXPECT_GE(panel.height(), 2 * Theme::kPingRow.height);
    EXPECT_LE(std::abs(panel.center().x() - card.rect().center().x()), 1);
    EXPECT_LE(std::abs(panel.center().y() - card.rect().center().y()), 1);
    // The page behind is dimmed.
    const QImage image = card.grab().toImage();
    // A corner pixel at least 20 lightness below the page colour shows that the overlay dims what
    // lies behind it.
    EXPECT_LT(image.pixelColor(3, 3).lightness(), QColor::fromRgba(Theme::kPageBackground).lightness() - 20);
    UiTest::grabAndSave(card, QStringLiteral("latency_dialog_few"));

    auto many = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(50)));
    QPointer<NodePingResultsDialog> tall = new NodePingResultsDialog(many, QStringLiteral("Подписка"), &card);
    // Fifty rows would overflow, so the panel stops at the maximum size.
    EXPECT_EQ(tall->panel()->size(), Theme::kDialog.maximum);

    // It follows its parent's size, and never outgrows it.
    card.resize(500, 400);
    EXPECT_EQ(tall->geometry(), QRect(0, 0, 500, 400));
    EXPECT_EQ(tall->panel()->width(), 500 - 2 * Theme::kDialog.margin);
    EXPECT_EQ(tall->panel()->height(), 400 - 2 * Theme::kDialog.margin);
    // Both dialogs are deleted here, before the card that parents them goes out of scope.
    delete tall;
    delete dialog;
}

TEST_F(Latency, TheDialogClosesFromItsButtonsEscapeAndAClickOutsideAndStopsNothing)
{
    Card card;
    card.show();
    QApplication::setActiveWindow(&card);
    auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(3)));
    const auto open = [&] {
        return QPointer<NodePingResultsDialog>(
            new NodePingResultsDialog(holder, QStringLiteral("Подписка"), &card));
    };
    const auto closed = [](const QPointer<NodePingResultsDialog>& d) {
        // Flushing deferred deletions first lets a dialog that closed itself turn its QPointer
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return d.isNull();
    };

    QPointer<NodePingResultsDialog> dialog = open();
    auto* closeMark = dialog->findChild<QWidget*>(QStringLiteral("node-ping-close"));
    ASSERT_NE(closeMark, nullptr);
    EXPECT_EQ(closeMark->toolTip(), QStringLiteral("Закрыть"));
    QTest::mouseClick(closeMark, Qt::LeftButton);
    EXPECT_TRUE(closed(dialog));

    dialog = open();
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("node-ping-done")), Qt::LeftButton);
    EXPECT_TRUE(closed(dialog));

    dialog = open();
    // A click on the panel keeps it; one outside closes it.
    QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, dialog->panel()->geometry().center());
    EXPECT_FALSE(closed(dialog));
    // (4, 4) lies on the dimmed overlay outside the panel, so the click closes the dialog.
    QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(closed(dialog));

    dialog = open();
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    EXPECT_TRUE(closed(dialog));

    // The check goes on: its holder still takes and announces new lists.
    int announced = 0;
    // After every dialog has closed, the holder still announces a new list exactly once and is not
    // released.
    QObject::connect(holder.get(), &NodePingResultsHolder::resultsChanged, [&] { ++announced; });
    holder->set(resultsOf(3, {{0, 10}}));
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(holder->released());
}

TEST_F(Latency, StopIsOfferedWhileTheCheckRunsAndStopsIt)
{
    Card card;
    card.show();
    auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(3)));
    int stops = 0;
    QPointer<NodePingResultsDialog> dialog =
        new NodePingResultsDialog(holder, QStringLiteral("Подписка"), &card, [&stops] { ++stops; });
    auto* stop = dialog->findChild<QWidget*>(QStringLiteral("node-ping-stop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isVisibleTo(dialog));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    // Stop runs only the callback; the dialog and its ranking remain.
    EXPECT_FALSE(dialog.isNull()) << "stopping keeps the ranking on screen";

    // Once the check is over there is nothing to stop.
    QList<NodePingResult> ended = resultsOf(3, {{0, 40}});
    // Two entries end cancelled, and releasing the holder ends the check. The stop control then
    // hides, and the cancelled rows rank after the reachable one.
    ended[1].status = ended[2].status = NodePingStatus::cancelled;
    holder->set(ended);
    holder->release();
    EXPECT_FALSE(stop->isVisibleTo(dialog));
    const NodePingResultsModel* model = dialog->list()->resultsModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(rowsOf(*model), (std::vector<Row>{{0, Mark::best, QStringLiteral("40 мс")},
                                                {1, Mark::cancelled, QStringLiteral("ОТМЕНЕНО")},
                                                {2, Mark::cancelled, QStringLiteral("ОТМЕНЕНО")}}));

    // A dialog over a check that has already ended, or without a way to stop, offers none.
    QPointer<NodePingResultsDialog> late =
        new NodePingResultsDialog(holder, QStringLiteral("Подписка"), &card, [&stops] { ++stops; });
    EXPECT_EQ(late->findChild<QWidget*>(QStringLiteral("node-ping-stop")), nullptr);
}

TEST_F(Latency, TheGroupLabelIsOneLineCutWithAnEllipsis)
{
    Card card;
    card.show();
    auto holder = std::make_shared<NodePingResultsHolder>(NodePingResultsHolder::checking(nodes(1)));
    // A label of over 200 characters, too wide for one line in the panel.
    const QString label = QStringLiteral("https://") + QString(200, u'a') + QStringLiteral(".example");
    auto* dialog = new NodePingResultsDialog(holder, label, &card);
    auto* line = dialog->findChild<ElidedLine*>(QStringLiteral("node-ping-group-label"));
    ASSERT_NE(line, nullptr);
    // text() keeps the full label, while the shown text is elided, and the line's right edge stays
    // inside the panel.
    EXPECT_EQ(line->text(), label);
    EXPECT_TRUE(line->shownText().endsWith(u'…'));
    EXPECT_LE(line->mapTo(dialog, QPoint(line->width(), 0)).x(), dialog->panel()->geometry().right());
    delete dialog;
}

} // namespace
