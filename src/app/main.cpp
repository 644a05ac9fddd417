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

    MainShell shell;
    shell.window().applyWindowOptions();
    shell.window().present();

    MainShellState state(&shell);
    shell.attach(state);

    return QApplication::exec();
}
