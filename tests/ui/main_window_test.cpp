/*
 * Builds the main window, applies its window options and presents it. It then checks the size, the
 * minimum size and the title, that the window is frameless with no maximize button, that it is
 * visible, and the palette's window colour. It also checks that presenting centres the window
 * within one pixel on the primary screen's available area.
 */
#include "ui/window/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(MainWindow, OptionsAndPresentation)
{
    MainWindow window;
    window.applyWindowOptions();
    window.present();
    EXPECT_EQ(window.size(), QSize(760, 580));
    EXPECT_EQ(window.minimumSize(), QSize(700, 540));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zykvorn"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.palette().color(QPalette::Window).rgba(), 0xFFF2F2EFu);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window.geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - area.center().y()), 1);
}

} // namespace
