#pragma once

// The controller's values as the window shows them, gathered into plain structs with ==,
// so the root view can compare a rebuild with the last one and touch only what changed.

#include "ui/settings/settings_values.h"

#include <QColor>
#include <QString>
#include <optional>

// What the home screen shows.
struct HomeValues {
    bool connected = false;
    bool busy = false;
    bool pinging = false;
    std::optional<qint64> lastRttMs;
    QString sessionClock = QStringLiteral("00:00:00");
    // Usable profiles of the active group.
    qsizetype usableNodeCount = 0;

    bool operator==(const HomeValues&) const = default;
};

struct ShellInputs {
    // 0: the home screen, 1: the settings page.
    int pageIndex = 0;
    // The accent of the stored accent index, clamped into the palette.
    QRgb accent = 0;
    HomeValues home;
    // Filled only while the settings page is shown; the home screen needs none of it.
    SettingsValues settings;

    bool operator==(const ShellInputs&) const = default;
};
