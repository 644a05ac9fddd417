#pragma once

// The proxy of KDE Plasma 5 and 6: the "Proxy Settings" group of kioslaverc through
// kwriteconfig and kreadconfig, followed by the D-Bus signal that makes running KDE
// programs re-read it. Switched on it is a manual proxy (ProxyType 1) with HTTP and
// HTTPS at 127.0.0.1:17809 and SOCKS at 127.0.0.1:17808, in the "scheme://host port"
// form that Plasma's own settings module writes.

#include "sysproxy/desktop_system_proxy.h"

class KdeSystemProxy final : public DesktopSystemProxy {
public:
    using DesktopSystemProxy::DesktopSystemProxy;

    static const QString kConfigFile;
    static const QString kGroup;

    Platform::SystemProxyFacility facility() const override
    {
        return Platform::SystemProxyFacility::kdeSettings;
    }
    QString backendName() const override { return QStringLiteral("kde"); }
    std::vector<ProxyState::Entry> clientValues(const ProxyState& user) const override;

protected:
    QStringList settingNames() const override;
    QStringList markerNames() const override;
    QCoro::Task<std::optional<ProxyValue>> readSetting(QString name) override;
    QCoro::Task<> writeSetting(QString name, std::optional<ProxyValue> value) override;
    QCoro::Task<> announceChange() override;

private:
    QCoro::Task<std::optional<QString>> readWithDefault(QString name, QString fallback);
};
