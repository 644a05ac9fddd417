#pragma once

// What the settings page shows of the settings (SettingsValues), derived without side
// effects beyond those of AppSettings::profile().

#include "ui/window/shell_inputs.h"

#include <QString>

struct AppSettings;

// The values that come from the settings alone; the window adds the rest.
SettingsValues settingsValuesOf(const AppSettings& settings);

// The system proxy backend the client drives, as the settings page's footer names it.
inline const QString kSystemProxyBackendName = QStringLiteral("Windows system proxy");

// The footer line: the backend's name, then the core in use ("Xray core 25.2.21", or that
// none was found; "Xray core …" while it is being looked for) and the missing catalogue.
QString settingsFooterText(const QString& proxyBackendName, const QString& coreLine);
