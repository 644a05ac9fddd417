#pragma once

// The client's contact with the Xray core as a program: the private copy of the
// built-in core in a versioned runtime folder, test runs and service runs of it, the
// check that traffic passes through it, and the latency probe of one server.

#include "model/app_settings.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

// A finished test run of the core: its exit code (-1 when it crashed) and both
// outputs as text, decoded as the UTF-8 that the core writes.
struct XrayCheckResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// The time limits of one probe. The defaults are the product's; tests shorten them.
struct ProbeTimings {
    std::chrono::milliseconds readinessDeadline{4000};
    std::chrono::milliseconds exitCheck{1};
    std::chrono::milliseconds refusedPause{80};
    int curlConnectTimeoutSeconds = 5;
    int curlMaxTimeSeconds = 10;
    std::chrono::milliseconds curlKillAfter{11000};
    std::chrono::milliseconds curlExitWait{12000};
    std::chrono::milliseconds outputWait{1000};
    std::chrono::milliseconds killWait{2000};
};

class XrayRuntime {
public:
    // Names the built-in core; a build with another core gets a fresh runtime folder.
    static inline const QString coreVersion = QStringLiteral("26.3.27");
    static constexpr int tunnelCheckMaxTimeSeconds = 10;
    static constexpr int probePortAttempts = 12;
    static inline const QString probeFolderPrefix = QStringLiteral("zykvorn-rtt-");
    static inline const QString probeConfigName = QStringLiteral("node.json");
    // A test run of a healthy core ends within seconds; a core that hangs must not hold
    // the connect sequence or the configuration check forever.
    static constexpr std::chrono::milliseconds checkTimeout{60000};

    // The data folder's "runtime" folder, then "xray-" and the core version. Not created.
    static QString runtimeDir();

    // The environment of every core the client starts: the client's own, with
    // XRAY_LOCATION_ASSET naming the runtime folder. The core looks for geoip.dat and
    // geosite.dat there rather than in its working folder, and a custom core kept
    // elsewhere has no data files of its own beside it.
    static QProcessEnvironment coreEnvironment();

    // Deletes what a crash left behind: the temporary files of interrupted writes in
    // the runtime folder and the probe folders in the system's temporary folder, each
    // only when older than minimumAge, as another running client may be using it.
    static void sweepLeftovers(std::chrono::seconds minimumAge);

    // Makes sure the built-in core and its data files are in the runtime folder, then
    // returns the trimmed custom core path when that file exists, else the built-in
    // copy. The settings are read before the task first suspends.
    static QCoro::Task<QString> resolveExecutable(const AppSettings& settings);

    // Runs "run -test -config FILE" in the runtime folder and returns the finished run.
    // Throws PlatformError when the core cannot be copied out or started, or does not
    // end within the timeout.
    static QCoro::Task<XrayCheckResult> checkDesktop(const AppSettings& settings, QString configFile,
                                                     std::chrono::milliseconds timeout = checkTimeout);

    // Starts "run -config FILE" in the runtime folder and returns the running process
    // with both outputs piped; the caller reads them and kills it.
    static QCoro::Task<std::unique_ptr<QProcess>> startDesktop(const AppSettings& settings,
                                                               QString configFile);

    // Times one HTTPS request to the check address through the core's HTTP inbound.
    // Throws StateError unless curl ends with 0 and the status 204.
    static QCoro::Task<qint64> verifyTunnel(quint16 httpPort = 17809);

    // Measures one server through its own short-lived core; none when it cannot be
    // measured. Never throws.
    static QCoro::Task<std::optional<qint64>> probeNode(AppSettings settings, VlessProfile profile,
                                                        ProbeTimings timings = {});

private:
    struct ProbeResources;

    static QString copyAssetBinary(const QString& assetKey, const QString& fileName);
    static QCoro::Task<std::pair<std::unique_ptr<QTcpServer>, quint16>> reservePortPair();
    static QCoro::Task<std::optional<qint64>> measureNode(ProbeResources& resources, AppSettings& settings,
                                                          const VlessProfile& profile,
                                                          const ProbeTimings& timings);
    static QCoro::Task<> releaseProbe(ProbeResources& resources, const ProbeTimings& timings);
};
