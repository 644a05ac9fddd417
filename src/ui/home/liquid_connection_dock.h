#pragma once

// The frosted-glass dock of the home screen: the status block at the left, the connect
// pill in the middle and the ping action at the right. The two ends are equally wide
// and the space on both sides of the pill is shared equally, so the pill stays centred
// at any width.

#include "ui/home/home_timings.h"
#include "ui/window/shell_inputs.h"

#include <QWidget>
#include <functional>

class BackdropSource;
class LiquidDockGlassSurface;
class MinimalConnectControl;
class PingAction;
class StatusBlock;

class LiquidConnectionDock : public QWidget {
    Q_OBJECT
public:
    LiquidConnectionDock(std::function<void()> onTogglePower, std::function<void()> onCheckPing,
                         QWidget* parent = nullptr, const HomeTimings& timings = {});

    void setValues(const HomeValues& values);
    void setBackground(BackdropSource* background);
    void setExposed(bool exposed);

    // The glass panel inside this widget (the widget also holds the panel's shadow).
    QRect panelRect() const;
    // The height the dock needs: the panel and the room for its shadow.
    static int preferredHeight();

    LiquidDockGlassSurface* surface() const { return m_surface; }

private:
    LiquidDockGlassSurface* m_surface;
    StatusBlock* m_status;
    MinimalConnectControl* m_pill;
    PingAction* m_ping;
};
