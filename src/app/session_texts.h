#pragma once

// What the session says to the user, in the user's words: every message of the session
// log and of the window's notification bar, in one place for the reader of the flow and
// for the translator. Each function names the moment; its text is the system's own.

#include "platform/system_proxy_facility.h"

#include <QString>
#include <QStringList>
#include <exception>

struct AppSettings;

namespace SessionTexts {

// A failure as a short message shows it: the message without the kind's prefix, and of
// the core's words only the line that matters.
QString shortFailure(const std::exception_ptr& failure);

// ---- Start-up and the settings file ----
// The title of the message box of a client that cannot start.
QString cannotStartTitle();
// No folder took the lock that keeps a second client from running beside the first.
QString instanceLockImpossible(const QStringList& folders);
// Another client holds the lock of this data folder but does not answer.
QString instanceNotAnswering(const QString& lockFile);
QString leftoverCoreEnded();
QString settingsUnreadable(const QString& file, const QString& readFailure);
QString settingsDamagedCopied();
QString settingsDamagedNotCopied(const QString& copyFailure);
QString settingsFileLocked(const QString& file);
QString settingsNotSaved(const QString& reason);
QString coreNotFound();
QString coreFound(const QString& version);

// ---- The settings' problems before a run ----
QString noServer();
QString badServerOrPort(const QString& profile);
QString noUuid(const QString& profile);
QString unsupportedTransport(const QString& profile);
QString noNodeAccepted(const QString& profile, const QString& refusal);

// ---- The direct domains ----
QString notADomain();
QString domainListed(const QString& domain);

// ---- Connect, disconnect, the end of the core ----
// One log line per selected server that the written configuration leaves out.
QStringList leftOutLines(const AppSettings& settings);
QString balancerChecks(qsizetype nodeCount);
QString portTaken(quint16 port, bool socks);
// The system itself keeps the port (Windows reserves ranges for Hyper-V, WSL, Docker).
QString portReserved(quint16 port, bool socks);
QString coreCrashedAtStart();
QString coreExitedAtStart(int code);
QString coreExitedWhileProxyChanged();
QString connectInterrupted();
QString connectStoppedByClose();
// The success line of the log; says whether the system proxy was changed.
QString connectedLine(qsizetype nodeCount, qint64 tunnelMs, Platform::SystemProxyFacility facility);
QString systemProxyUnchanged(Platform::SystemProxyFacility facility);
QString connectFailedLog(const QString& failure);
QString connectFailed(const QString& shortFailure);
QString disconnected(bool systemProxyRestored);
QString disconnectFailedLog(const QString& failure);
QString disconnectFailed(const QString& shortFailure);
QString coreEnded(bool crashed, int code);
QString coreEndedNotice(const QString& ended, bool systemProxyRestored);
QString nodeFailedCoreCheck(const QString& node, const QString& gist);
QString closingWhileConnecting();

// ---- The two checks ----
QString configCheckFailed(const QString& failure);
QString configAccepted();
QString configRefused(const QString& verdictGist);
QString configRefusedWithCode(int code);
QString latencyCheckStarted(qsizetype nodeCount);
QString latencyBest(qint64 ms, const QString& server);
QString latencyStopped();
QString latencyNoneReachable();
QString latencyFailed(const QString& failure);
QString latencyFailedLog(const QString& failure);

// ---- The subscription groups ----
QString importInterrupted();
QString refreshFailed(const QString& failure);
QString subscriptionRefreshed(const QString& label, const QString& outcome);
// The active group's subscription has ended, or its traffic is used up: said once a run.
QString subscriptionExpired(const QString& label);
QString subscriptionTrafficUsedUp(const QString& label);

// ---- The client on the desktop ----
// The core's data files lack a list that "Российские сайты напрямую" routes by.
QString dataListMissing(const QString& rule, const QString& file);
QString loginStartNotChanged(const QString& reason);
// The tray: where the window went the first time the close button hid it.
QString trayHintTitle();
QString trayHintMessage();

} // namespace SessionTexts
