// Zykvorn: a desktop client for VLESS proxy servers.

#include "app/desktop_tray.h"
#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "app/session_texts.h"
#include "app/single_instance.h"
#include "app/termination_watch.h"
#include "model/store.h"
#include "platform/login_start.h"
#include "ui/app_theme.h"
#include "ui/fonts.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <memory>

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // Pictures of a window's size (layers drawn once, a shadow, a poster) are made and let
    // go of now and then; left to itself the allocator raises the size it maps on its own
    // past theirs and keeps them in the heap, which then stays megabytes larger than what
    // is in use. Mapped on their own, they go back to the system when let go of.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zykvorn"));

    // One client at a time: a second start brings the first window forward and leaves
    // before it touches the proxy, the core's ports or the settings.
    SingleInstance instance(Store::dir());
    switch (instance.claim()) {
    case SingleInstance::Claim::Ours:
        break;
    case SingleInstance::Claim::AnotherRuns:
        return 0;
    case SingleInstance::Claim::Failed:
        // Without the lock a second client could end this one's core and overwrite its
        // settings, so the client does not run; it says why instead of vanishing.
        QMessageBox::critical(nullptr, SessionTexts::cannotStartTitle(), instance.failure());
        return 1;
    }
    TerminationWatch termination;

    Fonts::registerAll();
    AppTheme::apply(application);

    // The controller reads the settings before the window first shows, so the window opens
    // where it was left.
    MainShell shell;
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().applyWindowOptions(state.settings().windowGeometry);
    // Where the desktop has a tray the client has its icon there; elsewhere nothing
    // changes.
    std::unique_ptr<DesktopTray> tray;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray = std::make_unique<DesktopTray>(state, shell);
    shell.window().present();
    // Started at log-in: the client waits in the tray, where there is one.
    if (tray && QCoreApplication::arguments().contains(LoginStart::hiddenArgument))
        shell.window().hide();
    state.shutdownOn(termination);
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell.window(),
                     [&shell] { shell.bringToFront(); });

    return QApplication::exec();
}
