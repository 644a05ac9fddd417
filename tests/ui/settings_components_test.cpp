// The settings page's small components: the action's hover, the chip's remove mark, the
// flow of chips and the inputs' focus border.

#include "ui/icons.h"
#include "ui/settings/domain_chip.h"
#include "ui/settings/flow_layout.h"
#include "ui/settings/small_action.h"
#include "ui/theme.h"
#include "ui/widgets/input_frame.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Fixture shared by the four tests; it exists so the fonts are registered before any widget
// measures or paints text.
class SettingsComponents : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every size hint and grab below is measured with
    // the same registered fonts.
    static void SetUpTestSuite() { UiTest::registerFonts(); }
};

TEST_F(SettingsComponents, SmallActionTintsWhileHoveredAndTriggersOnAClick)
{
    int pressed = 0;
    // The callback only counts calls, so the click further down can be checked through the
    // counter.
    SmallAction action(
        QStringLiteral("ИМПОРТИРОВАТЬ"), Icons::kArrowDownward, QColor::fromRgba(Theme::kPrimary),
        [&] { ++pressed; }, nullptr, 20ms);
    action.show();
    // Grabbed before any hover event so it serves as the untinted reference for the pixel
    // comparison.
    const QImage idle = action.grab().toImage();

    // Sending the enter event directly makes the hover independent of where a real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&action, &enter);
    EXPECT_TRUE(action.hovered());
    // hovered() changes at once while hoverValue() moves over time; ASSERT ends the test if it
    // never reaches exactly 1.0 within waitFor's 5000 ms, since the pixel comparison would mean
    // nothing.
    ASSERT_TRUE(UiTest::waitFor([&] { return action.hoverValue() == 1.0; }));
    const QImage hovered = action.grab().toImage();
    // The middle of the box, between icon and label edge, is tinted only while hovered.
    const QPoint inside(action.width() - 6, action.height() / 2);
    EXPECT_LT(hovered.pixelColor(inside).lightness(), idle.pixelColor(inside).lightness());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&action, &leave);
    EXPECT_FALSE(action.hovered());
    // Leaving must bring the value all the way back to exactly 0.0.
    EXPECT_TRUE(UiTest::waitFor([&] { return action.hoverValue() == 0.0; }));

    // One click inside the action's right edge must call the callback exactly once and leave the
    // action enabled.
    QTest::mouseClick(&action, Qt::LeftButton, {}, QPoint(action.width() - 4, 4));
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(action.isEnabled());

    // A shorter label must give a narrower size hint, so the hint follows the text.
    const int wide = action.sizeHint().width();
    action.setLabel(QStringLiteral("ЗАГРУЖАЮ…"));
    EXPECT_LT(action.sizeHint().width(), wide);
    // Assistive tools read the label as the button's name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&action)->text(QAccessible::Name),
              QStringLiteral("ЗАГРУЖАЮ…"));
}

TEST_F(SettingsComponents, ChipRemovesOnlyThroughItsMark)
{
    int removed = 0;
    DomainChip chip(QStringLiteral("example.com"), QColor::fromRgba(Theme::kPrimary), [&] { ++removed; });
    // Sized to its own hint so the mark sits where removeMarkRect places it.
    chip.resize(chip.sizeHint());
    chip.show();
    // x = 14 lies near the chip's start, on the text, so this click must not remove.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(14, chip.height() / 2));
    EXPECT_EQ(removed, 0);
    // The mark is a button of its own, at the chip's end, named after the domain it removes.
    QAbstractButton* mark = chip.removeMark();
    // The mark's real geometry must equal the rect the chip reports, keeping the clickable area
    // and the drawn mark together.
    EXPECT_EQ(mark->geometry(), chip.removeMarkRect());
    EXPECT_EQ(mark->accessibleName(), QStringLiteral("Удалить example.com"));
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST_F(SettingsComponents, FlowLayoutStartsANewRowWhenTheNextItemDoesNotFit)
{
    QWidget container;
    // As the arithmetic below shows, 8 is the gap between items in a row and 6 the gap between
    // rows.
    auto* flow = new FlowLayout(8, 6, &container);
    QList<QWidget*> items;
    for (int i = 0; i < 5; ++i) {
        auto* item = new QWidget(&container);
        // Fixed 100 x 20 items make every row's width and height predictable.
        item->setFixedSize(100, 20);
        flow->addWidget(item);
        items << item;
    }
    // 100 + 8 + 100 + 8 + 100 = 316: three to a row at 320, two at 300.
    EXPECT_EQ(flow->heightForWidth(320), 20 + 6 + 20);
    // At 300 the third item would end at 316, so rows hold two each: 2 + 2 + 1 items, 20 + 6 + 20
    // + 6 + 20 = 72.
    EXPECT_EQ(flow->heightForWidth(300), 20 + 6 + 20 + 6 + 20);
    // 46 is exactly the two-row height found for width 320.
    flow->setGeometry(QRect(0, 0, 320, 46));
    // The third item starts at 100 + 8 + 100 + 8 = 216 on the first row.
    EXPECT_EQ(items[2]->geometry().topLeft(), QPoint(216, 0));
    // The fourth wraps to x 0 at y 20 + 6 = 26.
    EXPECT_EQ(items[3]->geometry().topLeft(), QPoint(0, 26));
}

TEST_F(SettingsComponents, InputBorderTurnsDarkWithTheFocus)
{
    QWidget window;
    // A second editor gives the focus somewhere else to be, so the frame can be probed unfocused
    // first.
    auto* other = new QLineEdit(&window);
    auto* editor = new QLineEdit;
    InputFrame* frame = inputDecoration(editor, QStringLiteral("example.com"));
    frame->setParent(&window);
    // The probe (100, 0) below is in the frame's own coordinates, on its top border.
    frame->setGeometry(0, 40, 200, Theme::kInput.height);
    window.resize(220, 100);
    window.show();
    // Focus moves only inside the active window, so the window is activated before any setFocus.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("example.com"));

    other->setFocus();
    ASSERT_TRUE(UiTest::waitFor([&] { return other->hasFocus(); }));
    const QPoint edge(100, 0);
    const QColor light = frame->grab().toImage().pixelColor(edge);
    editor->setFocus();
    // Waits on the frame's own flag, because the border is drawn from the frame's state rather
    // than the editor's.
    ASSERT_TRUE(UiTest::waitFor([&] { return frame->focused(); }));
    const QColor dark = frame->grab().toImage().pixelColor(edge);
    // The wide gap between 180 and 90 keeps the check clear of anti-aliasing on the border.
    EXPECT_GT(light.lightness(), 180);
    EXPECT_LT(dark.lightness(), 90);
}

} // namespace
