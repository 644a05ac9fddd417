#pragma once

// The proxy of GNOME and the desktops that read its settings (Cinnamon, MATE, most
// browsers and GLib programs): the org.gnome.system.proxy schema through gsettings.
// Switched on it is "manual", with HTTP and HTTPS at 127.0.0.1:17809 and SOCKS at
// 127.0.0.1:17808; values are kept in the text form gsettings prints and reads.

#include "sysproxy/desktop_system_proxy.h"

class GnomeSystemProxy final : public DesktopSystemProxy {
public:
    using DesktopSystemProxy::DesktopSystemProxy;

    Platform::SystemProxyFacility facility() const override
    {
        return Platform::SystemProxyFacility::gnomeSettings;
    }
    QString backendName() const override { return QStringLiteral("gnome"); }
    std::vector<ProxyState::Entry> clientValues(const ProxyState& user) const override;

protected:
    QStringList settingNames() const override;
    QStringList markerNames() const override;
    QCoro::Task<std::optional<ProxyValue>> readSetting(QString name) override;
    QCoro::Task<> writeSetting(QString name, std::optional<ProxyValue> value) override;
    QCoro::Task<> announceChange() override;
    bool sameValue(const QString& name, const ProxyValue& a, const ProxyValue& b) const override;
};
