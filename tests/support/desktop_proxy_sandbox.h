#pragma once

// The Linux desktops' proxy settings for one test, with the real tools: gsettings on its
// keyfile backend and kwriteconfig5 / kreadconfig5 on kioslaverc, both in a fresh
// configuration folder (XDG_CONFIG_HOME), and a private D-Bus session bus for the
// notice that KDE programs listen to. The session uses the chosen facility on any
// machine; the environment is put back afterwards.

#include "platform/system_proxy_facility.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>

class DesktopProxySandbox {
public:
    explicit DesktopProxySandbox(Platform::SystemProxyFacility facility);
    ~DesktopProxySandbox();
    DesktopProxySandbox(const DesktopProxySandbox&) = delete;
    DesktopProxySandbox& operator=(const DesktopProxySandbox&) = delete;

    // The configuration folder, and the folders each tool writes into.
    QString configHome() const { return m_config.path(); }
    QString gsettingsFolder() const;
    QString kdeFolder() const { return configHome(); }

    // A value of the GNOME proxy schema, as gsettings prints it ("org.gnome.system.proxy.http
    // port" is schema "http", key "port"; an empty schema is the main one).
    QString gnomeGet(const QString& schema, const QString& key) const;
    void gnomeSet(const QString& schema, const QString& key, const QString& value) const;
    // A key of kioslaverc's "Proxy Settings"; nothing when the key is missing.
    std::optional<QString> kdeRead(const QString& key) const;
    void kdeWrite(const QString& key, const std::optional<QString>& value) const;

    // Starts the private session bus (once) and the monitor of KIO's re-read signal;
    // how many such signals it has seen so far.
    bool startSessionBus();
    int kioNoticesSeen();

private:
    void setVariable(const char* name, const QByteArray& value);

    QTemporaryDir m_config;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
    std::optional<Platform::SystemProxyFacility> m_savedFacility;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_monitor;
    QByteArray m_monitorOutput;
};

// Makes a folder read-only for the test's lifetime, for root as well (whom file modes do
// not stop: the folder is also marked immutable). works() says whether it took.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool works() const;

private:
    QString m_folder;
    bool m_immutable = false;
};
