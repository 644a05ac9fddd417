#pragma once

// The client's icon in the desktop's tray: the product's icon with a mark of the
// session's state, a tooltip, and a menu whose entries call back. It only shows the values
// it is given; what they are and what the entries do is the session's.

#include "ui/window/tray_values.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onShowWindow;
        std::function<void()> onTogglePower;
        std::function<void()> onCheckPing;
        std::function<void(const QString& groupId)> onSelectGroup;
        std::function<void()> onQuit;
    };

    TrayIcon(QImage productIcon, Actions actions, QObject* parent = nullptr);
    ~TrayIcon() override;

    void apply(const TrayValues& values);
    // A balloon or notification from the icon.
    void showMessage(const QString& title, const QString& message);
    QMenu* menu() const { return m_menu.get(); }

    // The product's icon with the state's mark in its lower right corner.
    static QImage markedIcon(const QImage& productIcon, TrayStatus status);
    static QRgb markColor(TrayStatus status);

private:
    QImage m_productIcon;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon;
    QAction* m_power;
    QAction* m_ping;
    QMenu* m_groups;
    std::optional<TrayValues> m_values;
};
