#pragma once

// The home screen: one frosted-glass dock pinned near the bottom of the page area,
// stretching with the window. The page itself is transparent; the window paints the
// background behind it, which the dock blurs.

#include "ui/home/home_timings.h"
#include "ui/window/shell_page.h"

#include <functional>

class LiquidConnectionDock;

class LiquidGlassHomePage : public ShellPage {
    Q_OBJECT
public:
    LiquidGlassHomePage(std::function<void()> onTogglePower, std::function<void()> onCheckPing,
                        QWidget* parent = nullptr, const HomeTimings& timings = {});

    void apply(const ShellInputs& inputs) override;
    void setBackground(BackdropSource* background) override;
    int bottomClearance() const override;
    void setExposed(bool exposed) override;

    LiquidConnectionDock* dock() const { return m_dock; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LiquidConnectionDock* m_dock;
    HomeValues m_values;
    bool m_applied = false;
};
