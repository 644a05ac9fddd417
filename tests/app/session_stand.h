#pragma once

// What the session tests share: the controller against the stand-in core, the real curl
// and the HTTPS check endpoint, with the data folder in a temporary directory.

#include "app/main_shell_state.h"
#include "fake_window.h"
#include "fake_wininet.h"
#include "model/store.h"
#include "run_task.h"
#include "temp_data_dir.h"
#include "xray/config_builder.h"
#include "xray_test_stand.h"

#include <QTest>
#include <gtest/gtest.h>

namespace SessionTest {

using TestSupport::runTask;
using Value = FakeWinInet::Value;

inline const QList<Value> kUserProxy{{"ProxyEnable", "REG_DWORD", "0x0"},
                                     {"ProxyServer", "REG_SZ", "proxy.corp:3128"},
                                     {"ProxyOverride", "REG_SZ", "<local>"}};

inline VlessProfile node(const QString& name, const QString& server)
{
    return VlessProfile{.name = name,
                        .server = server,
                        .port = 443,
                        .uuid = QStringLiteral("11111111-2222-3333-4444-555555555555"),
                        .network = QStringLiteral("tcp"),
                        .realityEnabled = false,
                        .tlsEnabled = false,
                        .subscriptionGroupId = QStringLiteral("group-1")};
}

inline QStringList logLines(const MainShellState& state)
{
    QStringList lines;
    for (const QString& line : state.log().split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.mid(8)); // drop "[HH:MM] "
    return lines;
}

// The controller, the core's stand and the window; each kind of system proxy adds its own.
class SessionStand : public ::testing::Test {
protected:
    SessionStand()
        : stand(ConfigBuilder::connectivityCheckUrl)
    {
    }

    // Stores the profiles before the controller starts, so that it loads them.
    std::unique_ptr<MainShellState> start(const QList<VlessProfile>& profiles)
    {
        AppSettings settings;
        settings.profiles = profiles;
        Store::saveNow(settings);
        auto state = std::make_unique<MainShellState>(&window, [this] { return now; });
        state->setSettleTime(std::chrono::milliseconds(400));
        QCoreApplication::processEvents();
        return state;
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    QDateTime now{QDate(2026, 12, 16), QTime(9, 5, 59)};
    TempDataDir data;
    XrayTestStand stand;
    FakeWindow window;
};

// The Windows registry's stand-ins as the system proxy, with a proxy of the user's own.
class Session : public SessionStand {
protected:
    Session() { tools.setRegistry(kUserProxy); }

    FakeWinInet tools;
};

} // namespace SessionTest
