// Zykvorn: a desktop client for VLESS proxy servers.

#include "app/main_shell_state.h"
#include "app/main_window_control.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zykvorn"));

    MainWindow window;
    window.applyWindowOptions();
    window.present();

    MainWindowControl control(window);
    MainShellState state(&control);
    control.attach(state);
    QObject::connect(&state, &MainShellState::changed, &window, qOverload<>(&QWidget::update));

    return QApplication::exec();
}
