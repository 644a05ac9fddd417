#include "app/main_shell.h"

#include "app/main_shell_state.h"
#include "platform/detached_task.h"
#include "platform/system_proxy_facility.h"
#include "ui/background/home_video_background.h"
#include "ui/home/liquid_glass_home_page.h"
#include "ui/latency/node_ping_results_dialog.h"
#include "ui/settings/quick_settings_page.h"
#include "ui/theme.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/notification_bar.h"
#include "ui/window/shell_page.h"

#include <QVBoxLayout>

MainShell::MainShell(std::chrono::milliseconds pageTransition)
    : m_shell(new DesktopShell([this](int pageIndex, QWidget* parent) { return makePage(pageIndex, parent); },
                               {.onPageChanged =
                                    [this](int index) {
                                        if (m_controller)
                                            m_controller->setPageIndex(index);
                                    },
                                // Minimising works whatever the session does.
                                .onMinimize = [this] { minimizeWindow(); },
                                // A close request: with close interception on, the controller
                                // decides what happens.
                                .onClose = [this] { m_window.close(); }},
                               &m_window, pageTransition))
{
    auto* layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Nobody watching, nothing spent: the video and the animations wait for the window to
    // be seen.
    m_shell->setExposed(m_window.exposed());
    QObject::connect(&m_window, &MainWindow::exposedChanged, m_shell,
                     [this](bool exposed) { m_shell->setExposed(exposed); });
}

MainShell::~MainShell() = default;

ShellInputs MainShell::inputsOf(MainShellState& controller)
{
    const AppSettings& settings = controller.settings();
    ShellInputs inputs;
    inputs.pageIndex = controller.pageIndex();
    inputs.accent = Theme::accent(settings.accentIndex);
    inputs.home = {.connected = controller.connected(),
                   .busy = controller.busy(),
                   .pinging = controller.pinging(),
                   .lastRttMs = controller.lastRttMs(),
                   .sessionClock = controller.sessionClock(),
                   .usableNodeCount = settings.usableSelectedCount(),
                   .subscriptionFacts = SubscriptionFactsText::ofGroup(
                       settings, settings.activeSubscriptionId(), controller.now())};
    if (inputs.pageIndex != 0) {
        inputs.settings = settingsValuesOf(settings, controller.now().toUTC());
        inputs.settings.footer = settingsFooterText(Platform::systemProxyName(), controller.coreLine());
        inputs.settings.importing = controller.importing();
        inputs.settings.importError = controller.importError();
        inputs.settings.importSummary = controller.importSummary();
        inputs.settings.loginStart = controller.loginStart();
    }
    return inputs;
}

void MainShell::attach(MainShellState& controller)
{
    m_controller = &controller;
    QPointer<MainShellState> target(&controller);
    m_window.onCloseRequested = [target] {
        if (target)
            target->onWindowClose();
    };
    QObject::connect(&controller, &MainShellState::changed, m_shell, [this] { rebuild(); });
    // Where the user leaves the window is where it opens next time.
    QObject::connect(&m_window, &MainWindow::placementChanged, &controller, [target](const QRect& geometry) {
        if (target)
            target->rememberWindowGeometry(geometry);
    });
    QObject::connect(&controller, &MainShellState::notificationRequested, m_shell,
                     [this](const QString& message) { m_shell->notifications()->post(message); });
    // The dialog lies in the card over a dimmed page and deletes itself when closed.
    QObject::connect(&controller, &MainShellState::latencyDialogRequested, m_shell,
                     [this](std::shared_ptr<NodePingResultsHolder> results, const QString& title) {
                         new NodePingResultsDialog(std::move(results), title, m_shell->card(), [this] {
                             if (m_controller)
                                 m_controller->cancelPing();
                         });
                     });
    rebuild();
}

void MainShell::rebuild()
{
    if (!m_controller)
        return;
    ShellInputs inputs = inputsOf(*m_controller);
    if (m_last && *m_last == inputs)
        return;
    m_last = inputs;
    m_shell->apply(inputs);
}

ShellPage* MainShell::makePage(int pageIndex, QWidget* parent)
{
    if (pageIndex == 0) {
        return new LiquidGlassHomePage(
            [this] {
                if (m_controller)
                    startDetached(m_controller->togglePower());
            },
            [this] {
                if (m_controller)
                    startDetached(m_controller->checkPing());
            },
            parent);
    }
    // The page is made only once a controller is attached, and the controller outlives
    // every page of the window.
    MainShellState* controller = m_controller;
    return new QuickSettingsPage(
        {.onImport = [controller](QString text) { return controller->importServers(std::move(text)); },
         .onAddDomain = [controller](const QString& typed) { return controller->addDirectDomain(typed); },
         .onRemoveDomain = [controller](const QString& domain) { controller->removeDirectDomain(domain); },
         .onSelectGroup = [controller](const QString& id) { controller->selectSubscriptionGroup(id); },
         .onRefreshGroup =
             [controller](const QString& id) {
                 startDetached([](MainShellState* state, QString group) -> QCoro::Task<> {
                     co_await state->refreshSubscription(std::move(group));
                 }(controller, id));
             },
         .onRemoveGroup = [controller](const QString& id) { controller->removeSubscriptionGroup(id); },
         .onCheckConfig = [controller] { startDetached(controller->checkConfig()); },
         .onCloseToTray = [controller](bool on) { controller->setCloseToTray(on); },
         .onLoginStart = [controller](bool on) { controller->setLoginStart(on); },
         .onConnectAtStart = [controller](bool on) { controller->setConnectAtStart(on); },
         .onRussianSitesDirect = [controller](bool on) { controller->setRussianSitesDirect(on); }},
        parent);
}

QCoro::Task<> MainShell::setCloseInterception(bool enabled)
{
    m_window.setCloseInterception(enabled);
    co_return;
}

QCoro::Task<> MainShell::closeWindow()
{
    // A move or resize just made is kept before the window goes.
    m_window.flushPlacement();
    // The request may come from inside the window's own close event (the close sequence
    // runs to its end at once when idle), where a nested close() is ignored: close from
    // the event loop instead.
    QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
    co_return;
}

void MainShell::minimizeWindow()
{
    m_window.showMinimized();
}

void MainShell::hideWindow()
{
    // Kept for the next run as when it closes.
    m_window.flushPlacement();
    m_window.hide();
}

void MainShell::bringToFront()
{
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}
