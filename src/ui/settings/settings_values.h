#pragma once

// What the settings page shows of the settings, derived without side effects beyond
// those of AppSettings::profile(), as values with == so an unchanged rebuild costs nothing.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct AppSettings;

// One entry of the subscription group picker.
struct GroupEntry {
    QString id;
    QString text;
    // The group's name alone: its source, or "Подписка · " and the id's start.
    QString label;
    // The group was made from a subscription address and can be fetched again.
    bool refreshable = false;
    // "обновлено 3 ч назад", for a refreshable group whose last fetch is known.
    QString refreshedText;
    bool operator==(const GroupEntry&) const = default;
};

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

    bool operator==(const SettingsValues&) const = default;
};

// The values that come from the settings alone; the window adds the rest. now: for how
// long ago each subscription was fetched.
SettingsValues settingsValuesOf(const AppSettings& settings,
                                const QDateTime& now = QDateTime::currentDateTimeUtc());

// "обновлено только что", "обновлено 5 мин назад", "обновлено 3 ч назад", "обновлено
// 2 дня назад".
QString refreshedAgoText(const QDateTime& refreshedAt, const QDateTime& now);

// The system proxy backend the client drives, as the settings page's footer names it.
inline const QString kSystemProxyBackendName = QStringLiteral("Windows system proxy");

// The footer line: the backend's name, then the core in use ("Xray core 25.2.21", or that
// none was found; "Xray core …" while it is being looked for) and the missing catalogue.
QString settingsFooterText(const QString& proxyBackendName, const QString& coreLine);
