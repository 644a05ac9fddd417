#pragma once

// The controller's values as the window shows them, gathered into plain structs with ==,
// so the root view can compare a rebuild with the last one and touch only what changed.

#include "ui/subscription_facts_text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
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
    // What the active group's provider says of its traffic and end; empty when nothing.
    QList<SubscriptionFactPart> subscriptionFacts;

    bool operator==(const HomeValues&) const = default;
};

// One entry of the subscription group picker.
struct GroupEntry {
    QString id;
    QString text;
    // The group's name alone: its provider's title, else its source, else "Подписка · "
    // and the id's start.
    QString label;
    // The group was made from a subscription address and can be fetched again.
    bool refreshable = false;
    // "обновлено 3 ч назад", for a refreshable group whose last fetch is known.
    QString refreshedText;
    // What its provider says of its traffic and end; empty when nothing.
    QList<SubscriptionFactPart> facts;
    bool operator==(const GroupEntry&) const = default;
};

// What the settings page shows.
struct SettingsValues {
    QList<GroupEntry> groups;
    // The group the picker shows: the active one when it exists, else the last group.
    QString pickerValue;
    // "host:port · VLESS TCP REALITY", or empty while the active profile has no server.
    QString activeServerLine;
    QStringList directDomains;
    // The footer, naming the system proxy and the core in use.
    QString footer;
    // The import: running, and what the last one said.
    bool importing = false;
    std::optional<QString> importError;
    std::optional<QString> importSummary;
    // The "Система" switches.
    bool closeToTray = false;
    bool loginStart = false;
    bool connectAtStart = false;
    bool russianSitesDirect = false;

    bool operator==(const SettingsValues&) const = default;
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
