// The window as Windows itself sees it: run on the windows platform (under wine in the
// cross build).

#include "ui/window/main_window.h"
#include "ui/window/window_exposure.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(WindowsFrame, TheFramelessWindowKeepsTheFrameStylesWithoutAFrameOrAnOffset)
{
    MainWindow window;
    window.applyWindowOptions();
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto handle = reinterpret_cast<HWND>(window.winId());
    ASSERT_TRUE(::IsWindow(handle));

    // The styles Windows snaps by (Win+arrows, a drag to a screen edge) and draws the
    // shadow for.
    const LONG_PTR style = ::GetWindowLongPtrW(handle, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);

    // ...and still no frame: the whole window is client area, exactly where Qt put it.
    RECT outer{};
    RECT client{};
    ASSERT_TRUE(::GetWindowRect(handle, &outer));
    ASSERT_TRUE(::GetClientRect(handle, &client));
    EXPECT_EQ(client.right - client.left, outer.right - outer.left);
    EXPECT_EQ(client.bottom - client.top, outer.bottom - outer.top);
    EXPECT_EQ(QRect(QPoint(outer.left, outer.top), QPoint(outer.right - 1, outer.bottom - 1)),
              window.geometry());
    EXPECT_EQ(window.frameGeometry(), window.geometry());
    EXPECT_EQ(window.size(), QSize(760, 580));
}

TEST(WindowsExposure, ACloakedOrMinimisedWindowIsNotSeen)
{
    QWidget window;
    window.resize(200, 150);
    WindowExposure exposure(&window);
    QSignalSpy changes(&exposure, &WindowExposure::exposedChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exposure.exposed(); }, 10000));
    const auto handle = reinterpret_cast<HWND>(window.winId());

    // What Windows tells when the user switches to another virtual desktop, and back.
    ::NotifyWinEvent(EVENT_OBJECT_CLOAKED, handle, OBJID_WINDOW, CHILDID_SELF);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exposure.exposed(); }, 5000)) << "cloaked";
    ::NotifyWinEvent(EVENT_OBJECT_UNCLOAKED, handle, OBJID_WINDOW, CHILDID_SELF);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exposure.exposed(); }, 5000)) << "back on the user's desktop";

    window.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exposure.exposed(); }, 5000)) << "minimised";
    window.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return exposure.exposed(); }, 5000)) << "restored";
    EXPECT_GE(changes.count(), 4);
}

} // namespace

// Windows' own platform, whatever the environment says: wine passes no QT_ variables on.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
