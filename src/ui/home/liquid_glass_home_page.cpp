/*
 * The home page holds one dock, passes it the home values only when they change, and keeps it at
 * the bottom of the page on each resize.
 */
#include "ui/home/liquid_glass_home_page.h"

#include "ui/glass/liquid_dock_glass_surface.h"
#include "ui/home/liquid_connection_dock.h"

LiquidGlassHomePage::LiquidGlassHomePage(std::function<void()> onTogglePower,
                                         std::function<void()> onCheckPing, QWidget* parent,
                                         const HomeTimings& timings)
    : ShellPage(parent)
    , m_dock(new LiquidConnectionDock(std::move(onTogglePower), std::move(onCheckPing), this, timings))
{
    setObjectName(QStringLiteral("home-page"));
}

void LiquidGlassHomePage::apply(const ShellInputs& inputs)
{
    // m_applied lets the first call through even when its values equal the default-constructed
    // m_values.
    if (m_applied && inputs.home == m_values)
        return;
    m_applied = true;
    m_values = inputs.home;
    m_dock->setValues(m_values);
}

void LiquidGlassHomePage::setBackground(BackdropSource* background)
{
    m_dock->setBackground(background);
}

int LiquidGlassHomePage::bottomClearance() const
{
    // The panel's margin and height only, without the shadow's room.
    return Theme::kDock.margin + Theme::kDock.height;
}

void LiquidGlassHomePage::setExposed(bool exposed)
{
    m_dock->setExposed(exposed);
}

void LiquidGlassHomePage::resizeEvent(QResizeEvent*)
{
    // The panel keeps kDockMargin from the sides and the bottom; the dock widget reaches
    // beyond it by the room its shadow needs.
    const QMargins shadow = LiquidDockGlassSurface::shadowMargins();
    const int height = LiquidConnectionDock::preferredHeight();
    // For example, with a margin of 16, a panel height of 64, shadow margins of 10 at the sides, 8
    // above and 12 below, a 400×600 page gives x = 6, y = 512, width 388 and height 84. The panel
    // then spans y 520 to 584, 16 above the bottom.
    m_dock->setGeometry(Theme::kDock.margin - shadow.left(),
                        this->height() - Theme::kDock.margin - Theme::kDock.height - shadow.top(),
                        width() - 2 * Theme::kDock.margin + shadow.left() + shadow.right(), height);
}
