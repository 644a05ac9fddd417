// Zykvorn: a desktop client for VLESS proxy servers.

#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "ui/app_theme.h"
#include "ui/fonts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zykvorn"));
    Fonts::registerAll();
    AppTheme::apply(application);

    // The controller reads the settings before the window first shows, so the window opens
    // where it was left.
    MainShell shell;
    MainShellState state(&shell);
    shell.attach(state);
    shell.window().applyWindowOptions(state.settings().windowGeometry);
    shell.window().present();

    return QApplication::exec();
}
