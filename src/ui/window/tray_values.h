#pragma once

// What the tray icon shows of the session, as plain values with ==: the state its mark
// draws, the tooltip, and the menu's entries.

#include <QList>
#include <QString>

enum class TrayStatus { Disconnected, Busy, Connected, Failed };

// One group of the menu's group submenu.
struct TrayGroupItem {
    QString id;
    QString label;
    bool active = false;
    bool operator==(const TrayGroupItem&) const = default;
};

struct TrayValues {
    TrayStatus status = TrayStatus::Disconnected;
    QString tooltip;
    // "Подключить" or "Отключить", and whether a press does anything now, as the pill.
    QString powerLabel;
    bool powerEnabled = true;
    bool pingEnabled = true;
    // The submenu's title names the active group.
    QString groupsTitle;
    QList<TrayGroupItem> groups;
    bool operator==(const TrayValues&) const = default;
};
