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

class Cancellation;

// A finished test run of the core: its exit code (-1 when it crashed) and both
// outputs as text, decoded as the UTF-8 that the core writes.
struct XrayCheckResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// The core a run uses and the folder of its data files (geoip.dat, geosite.dat).
struct CoreLocation {
    QString program;
    QString dataFolder;
    bool operator==(const CoreLocation&) const = default;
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

    // The environment of a core the client starts: the client's own, with
    // XRAY_LOCATION_ASSET naming the folder of the data files found for it. The core looks
    // for geoip.dat and geosite.dat there rather than in its working folder.
    static QProcessEnvironment coreEnvironment(const CoreLocation& core);

    // Deletes what a crash left behind: the temporary files of interrupted writes in
    // the runtime folder and the probe folders in the system's temporary folder, each
    // only when older than minimumAge, as another running client may be using it.
    static void sweepLeftovers(std::chrono::seconds minimumAge);

    // Finds the core to run, in this order: the custom path when it names a file, the
    // built-in core (copied with its data files into the runtime folder), then a core the
    // system provides. Its data files are those beside it, else the built-in ones, else a
    // system-wide Xray's. Throws StateError with a message that says what to do when
    // there is no core or no data files at all. Creates the runtime folder, every run's
    // working folder.
    static CoreLocation locateCore(const AppSettings& settings);

    // The core locateCore() would run, without copying or creating anything: the built-in
    // core is named where its copy would be. Throws StateError as locateCore() does.
    static CoreLocation findCore(const AppSettings& settings);

    // What locateCore() would say is missing, without copying or creating anything.
    static std::optional<QString> coreProblem(const AppSettings& settings);

    // The program of locateCore().
    static QCoro::Task<QString> resolveExecutable(const AppSettings& settings);

    // The version the core reports ("25.2.21" of "Xray 25.2.21 (Xray, …) …"), or the first
    // line of what it said when that has no version. Empty when it says nothing in time.
    static QCoro::Task<QString> reportedVersion(CoreLocation core);

    // What the user is told when there is no core at all, and when the custom core path
    // names no file.
    static QString missingCoreMessage();
    static QString missingCustomCoreMessage();

    // Runs "run -test -config FILE" in the runtime folder and returns the finished run.
    // Throws PlatformError when the core cannot be copied out or started, or does not
    // end within the timeout.
    static QCoro::Task<XrayCheckResult> checkDesktop(const AppSettings& settings, QString configFile,
                                                     std::chrono::milliseconds timeout = checkTimeout);

    // Starts "run -config FILE" in the runtime folder and returns the running process
    // with both outputs piped; the caller reads them and kills it.
    static QCoro::Task<std::unique_ptr<QProcess>> startDesktop(const AppSettings& settings,
                                                               QString configFile);

    // A port on 127.0.0.1 that the core could not take, and why.
    struct UnavailablePort {
        quint16 port = 0;
        // Refused by the system rather than held by a program: Windows keeps port ranges
        // for Hyper-V, WSL and Docker, and binding inside one is an access error.
        bool reserved = false;
    };
    // The first of the ports on 127.0.0.1 that cannot be listened on.
    static std::optional<UnavailablePort> unavailablePort(const QList<quint16>& ports);

    // The core of a session is noted in the data folder while it runs (its process id and
    // program), so that a start after a crash of the client can end a core left running.
    static void noteSessionCore(qint64 processId, const QString& program);
    static void forgetSessionCore();
    // Ends the noted core when that process still runs the noted program, and forgets it.
    // Returns whether a core was ended.
    static bool endLeftoverSessionCore();

    // Times one HTTPS request to the check address through the core's HTTP inbound.
    // Throws StateError unless curl ends with 0 and the status 204.
    // maxTimeSeconds bounds curl's whole request.
    static QCoro::Task<qint64> verifyTunnel(quint16 httpPort = 17809,
                                            int maxTimeSeconds = tunnelCheckMaxTimeSeconds);

    // Measures one server through its own short-lived core; none when it cannot be
    // measured. Never throws. A cancellation ends the probe at once: its core and curl
    // are killed, and nothing more is started.
    static QCoro::Task<std::optional<qint64>>
    probeNode(AppSettings settings, VlessProfile profile, ProbeTimings timings = {},
              std::shared_ptr<const Cancellation> cancellation = {});

private:
    struct ProbeResources;

    // prepare: copy the built-in files and create the runtime folder; otherwise only look.
    static CoreLocation locate(const AppSettings& settings, bool prepare);
    static QString copyAssetBinary(const QString& assetKey, const QString& fileName);
    static QCoro::Task<std::pair<std::unique_ptr<QTcpServer>, quint16>> reservePortPair();
    static QCoro::Task<std::optional<qint64>> measureNode(ProbeResources& resources, AppSettings& settings,
                                                          const VlessProfile& profile,
                                                          const ProbeTimings& timings,
                                                          const Cancellation* cancellation);
    static QCoro::Task<> releaseProbe(ProbeResources& resources, const ProbeTimings& timings);
};
