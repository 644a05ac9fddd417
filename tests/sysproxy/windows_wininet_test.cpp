// The system's own WinINet (wine's, in the cross build's tests): what the client switches
// is what WinINet and the Internet Settings key then show, and what it puts back is what
// was there. Wine keeps only the LAN's flags and server, in that key.

#include "model/store.h"
#include "platform/system_proxy_facility.h"
#include "run_task.h"
#include "sysproxy/windows_system_proxy.h"
#include "temp_data_dir.h"

#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

namespace {

using TestSupport::runTask;

const QString kInternetSettings =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// The LAN's server as WinINet itself answers, and whether its proxy is on.
std::pair<QString, bool> lanServer()
{
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof(list);
    EXPECT_TRUE(::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size));
    QString server;
    if (options[1].Value.pszValue) {
        server = QString::fromWCharArray(options[1].Value.pszValue);
        ::GlobalFree(options[1].Value.pszValue);
    }
    return {server, (options[0].Value.dwValue & PROXY_TYPE_PROXY) != 0};
}

class RealWinInet : public ::testing::Test {
protected:
    RealWinInet()
    {
        // The user's own proxy, switched off, as a company's laptop may have it at home.
        QSettings key(kInternetSettings, QSettings::NativeFormat);
        key.setValue("ProxyServer", "proxy.corp:3128");
        key.setValue("ProxyOverride", "*.corp;<local>");
        key.setValue("ProxyEnable", 0);
        key.sync();
    }
    ~RealWinInet() override { Platform::overrideSystemProxyFacility(std::nullopt); }

    static QVariant registryValue(const char* name)
    {
        return QSettings(kInternetSettings, QSettings::NativeFormat).value(name);
    }

    TempDataDir data;
};

TEST_F(RealWinInet, EnableShowsTheClientsServerAndRestorePutsTheUsersBack)
{
    ASSERT_EQ(Platform::systemProxyFacility(), Platform::SystemProxyFacility::windowsRegistry);
    ASSERT_EQ(lanServer(), std::pair(QString("proxy.corp:3128"), false));

    const ProxyState before = runTask(WindowsSystemProxy::enable());
    EXPECT_EQ(lanServer(), std::pair(QString("127.0.0.1:17809"), true));
    EXPECT_EQ(registryValue("ProxyServer").toString(), "127.0.0.1:17809");
    EXPECT_EQ(registryValue("ProxyEnable").toInt(), 1);
    // The bypass list is not checked here: wine's WinINet does not store a bypass list set
    // per connection (the stand-in tests cover it).

    runTask(WindowsSystemProxy::restore(before));
    EXPECT_EQ(lanServer(), std::pair(QString("proxy.corp:3128"), false));
    EXPECT_EQ(registryValue("ProxyServer").toString(), "proxy.corp:3128");
    EXPECT_EQ(registryValue("ProxyEnable").toInt(), 0);
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}

TEST_F(RealWinInet, AClientKilledWhileConnectedIsRepairedAtTheNextStart)
{
    QProcess client;
    client.start(qEnvironmentVariable("ZYKVORN_TEST_BIN") + "/sysproxy_crash_client", {"windows"});
    ASSERT_TRUE(client.waitForReadyRead(30000));
    ASSERT_EQ(client.readLine().trimmed(), "enabled");
    client.kill();
    ASSERT_TRUE(client.waitForFinished(10000));
    EXPECT_EQ(lanServer(), std::pair(QString("127.0.0.1:17809"), true)) << "left behind by the crash";
    ASSERT_TRUE(QFile::exists(Store::proxyBackupFile()));

    runTask(WindowsSystemProxy::recoverInterruptedSession());
    EXPECT_EQ(lanServer(), std::pair(QString("proxy.corp:3128"), false));
    EXPECT_EQ(registryValue("ProxyServer").toString(), "proxy.corp:3128");
    EXPECT_FALSE(QFile::exists(Store::proxyBackupFile()));
}

TEST_F(RealWinInet, AMachineWidePolicyLeavesTheProxyAlone)
{
    const QString policy = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    {
        QSettings key(policy, QSettings::NativeFormat);
        key.setValue("ProxySettingsPerUser", 0);
        key.sync();
        ASSERT_EQ(key.status(), QSettings::NoError) << "the test may not write the machine's policy";
    }
    EXPECT_EQ(Platform::systemProxyFacility(), Platform::SystemProxyFacility::windowsMachinePolicy);
    EXPECT_EQ(Platform::systemProxyName(), QStringLiteral("прокси Windows задан политикой компьютера"));
    {
        QSettings key(policy, QSettings::NativeFormat);
        key.setValue("ProxySettingsPerUser", 1);
    }
    EXPECT_EQ(Platform::systemProxyFacility(), Platform::SystemProxyFacility::windowsRegistry);
    QSettings(policy, QSettings::NativeFormat).remove("ProxySettingsPerUser");
}

} // namespace
