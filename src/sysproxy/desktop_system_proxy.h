#pragma once

// What the Linux desktops' proxy settings have in common: the user's values are read
// through the desktop's own tool, backed up in desktop-proxy-backup.json, pointed at the
// core one setting at a time with every write read back, and restored. A few "marker"
// settings tell the client's proxy from the user's: they are written first when
// switching on and last when restoring, so that a change cut short by a crash is still
// recognisable as the client's at the next start.

#include "platform/process_runner.h"
#include "sysproxy/system_proxy.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

class DesktopSystemProxy : public SystemProxy {
public:
    // A desktop tool that has not ended by then is taken for failed: kwriteconfig, for
    // one, waits forever on a configuration folder that it cannot lock.
    static constexpr std::chrono::milliseconds kToolTimeout{10000};

    // The addresses that always go direct, after the user's own: the machine itself and
    // the private and link-local ranges, which the core's routing sends direct as well.
    static const QStringList kDirectHosts;

    explicit DesktopSystemProxy(std::chrono::milliseconds toolTimeout = kToolTimeout);

    // The name stored in the backup file, "gnome" or "kde".
    virtual QString backendName() const = 0;

    QCoro::Task<ProxyState> readState() override;
    QCoro::Task<ProxyState> enable() override;
    QCoro::Task<> restore(ProxyState state) override;
    QCoro::Task<> recoverInterruptedSession() override;

    // The start-up repair of desktop-proxy-backup.json, by whichever desktop wrote it:
    // restores it only while the desktop's proxy still points at the client; removes it
    // when it is damaged or the user has changed the proxy since; keeps it when the
    // desktop could not be read or restored, for the next start. Never throws.
    static QCoro::Task<> recoverBackup();

    // What the client writes, in order, markers first; the user's values decide some
    // of it (the list of hosts that go direct keeps the user's own).
    virtual std::vector<ProxyState::Entry> clientValues(const ProxyState& user) const = 0;

    // True while some marker holds the client's value, and no setting that the client
    // writes holds a third value, neither the client's nor the user's: that would be a
    // change made since, which wins over the backup.
    bool pointsAtClient(const ProxyState& current, const ProxyState& user) const;

protected:
    // The settings read and backed up, in order.
    virtual QStringList settingNames() const = 0;
    // The settings that tell the client's proxy from the user's.
    virtual QStringList markerNames() const = 0;
    // Nothing when the setting is absent.
    virtual QCoro::Task<std::optional<ProxyValue>> readSetting(QString name) = 0;
    // Nothing: back to absent (or the desktop's default).
    virtual QCoro::Task<> writeSetting(QString name, std::optional<ProxyValue> value) = 0;
    // Tells running programs to re-read the settings.
    virtual QCoro::Task<> announceChange() = 0;
    // Whether two values of a setting mean the same; by default the same text.
    virtual bool sameValue(const QString& name, const ProxyValue& a, const ProxyValue& b) const;

    // Runs one of the desktop's tools with output in UTF-8 and the tool time limit.
    QCoro::Task<ProcessResult> runTool(QString program, QStringList arguments) const;

private:
    bool same(const QString& name, const ProxyValue* a, const ProxyValue* b) const;
    QStringList restoreOrder() const;
    QCoro::Task<> writeChecked(QString name, std::optional<ProxyValue> value);

    std::chrono::milliseconds m_toolTimeout;
};
