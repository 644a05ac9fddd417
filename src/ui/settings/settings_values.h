#pragma once

// What the settings page shows of the settings (SettingsValues), derived without side
// effects.

#include "ui/window/shell_inputs.h"

#include <QDateTime>
#include <QString>

struct AppSettings;

// The values that come from the settings alone; the window adds the rest. now: for how
// long ago each subscription was fetched.
SettingsValues settingsValuesOf(const AppSettings& settings,
                                const QDateTime& now = QDateTime::currentDateTimeUtc());

// "обновлено только что", "обновлено 5 мин назад", "обновлено 3 ч назад", "обновлено
// 2 дня назад".
QString refreshedAgoText(const QDateTime& refreshedAt, const QDateTime& now);

// The system proxy backend the client drives, as the settings page's footer names it.
inline const QString kSystemProxyBackendName = QStringLiteral("Системный прокси Windows");

// The footer line: the backend's name, then the core in use ("Xray core 25.2.21", or that
// none was found; "Xray core …" while it is being looked for) and the missing catalogue.
QString settingsFooterText(const QString& proxyBackendName, const QString& coreLine);
