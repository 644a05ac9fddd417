/*
 * Builds the dock from a glass surface that fills this widget. The status block, pill and ping
 * action go into the surface's content row. Session values, the backdrop and exposure are
 * forwarded from here to the parts that use them.
 */
#include "ui/home/liquid_connection_dock.h"

#include "ui/glass/liquid_dock_glass_surface.h"
#include "ui/home/minimal_connect_control.h"
#include "ui/home/ping_action.h"
#include "ui/home/status_block.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

LiquidConnectionDock::LiquidConnectionDock(std::function<void()> onTogglePower,
                                           std::function<void()> onCheckPing, QWidget* parent,
                                           const HomeTimings& timings)
    : QWidget(parent)
    , m_surface(new LiquidDockGlassSurface(Theme::kDock.padding, Theme::kDock.radius, this))
    , m_status(new StatusBlock)
    , m_pill(new MinimalConnectControl(std::move(onTogglePower), nullptr, timings))
    , m_ping(new PingAction(std::move(onCheckPing), nullptr, timings))
{
    setObjectName(QStringLiteral("liquid-connection-dock"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);

    m_status->setFixedWidth(Theme::kDock.sideWidth);
    // The ping action sits in a box as wide as the status block, so the two stretches around the
    // pill stay equal.
    auto* pingBox = new QWidget;
    pingBox->setFixedWidth(Theme::kDock.sideWidth);
    auto* pingRow = new QHBoxLayout(pingBox);
    pingRow->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the ping action to the box's right edge.
    pingRow->addStretch(1);
    pingRow->addWidget(m_ping, 0, Qt::AlignVCenter);

    QHBoxLayout* row = m_surface->contentLayout();
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(pingBox);
}

int LiquidConnectionDock::preferredHeight()
{
    const QMargins shadow = LiquidDockGlassSurface::shadowMargins();
    // For example, a panel height of 64 with shadow margins of 8 above and 12 below gives 84.
    return Theme::kDock.height + shadow.top() + shadow.bottom();
}

QRect LiquidConnectionDock::panelRect() const
{
    // The surface's panel rectangle is in the surface's own coordinates; moving it by the
    // surface's position puts it in the dock's coordinates.
    return m_surface->panelRect().translated(m_surface->pos());
}

void LiquidConnectionDock::setValues(const HomeValues& values)
{
    m_status->setValues(values);
    m_pill->setState(values.connected, values.busy, values.pinging);
    // The ping action's first input is !busy, so it is disabled during a connect or a disconnect.
    m_ping->setInputs(!values.busy, values.pinging, values.lastRttMs);
}

void LiquidConnectionDock::setBackground(BackdropSource* background)
{
    m_surface->setBackdrop(background);
}

void LiquidConnectionDock::setExposed(bool exposed)
{
    // Only the animated parts hear of exposure; the status block gets none.
    m_pill->setExposed(exposed);
    m_ping->setExposed(exposed);
}
