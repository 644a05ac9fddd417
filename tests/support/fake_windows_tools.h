#pragma once

// The stand-in reg.exe and powershell.exe for one test: their folder goes first on
// PATH, the simulated registry and the call record live in a fresh temporary folder,
// the session uses the Windows registry as its system proxy on any machine, and the
// environment is put back afterwards.

#include "platform/system_proxy_facility.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <ostream>

class FakeWindowsTools {
public:
    // One value of the simulated Internet Settings key, as stored.
    struct Value {
        QString name;
        QString type;
        QString data;
        friend bool operator==(const Value&, const Value&) = default;
    };

    FakeWindowsTools();
    ~FakeWindowsTools();
    FakeWindowsTools(const FakeWindowsTools&) = delete;
    FakeWindowsTools& operator=(const FakeWindowsTools&) = delete;

    // The folder of the stand-ins, below ZYKVORN_TEST_BIN.
    static QString standinFolder();

    void setRegistry(const QList<Value>& values);
    QList<Value> registry() const;

    // Rules for reg.exe failures: "op:Name" or "op:Name=Data", separated by "|".
    void setRegistryFailures(const QString& rules);
    // PowerShell's exit codes, one per call in turn, the last repeating: "1" or "1,0".
    void setPowershellExitCodes(const QString& codes);

    // Holds reg.exe calls that match the rule (as for failures) in flight until
    // releaseHeldCall(), so that a test can kill the client in between.
    void setRegistryHold(const QString& rule);
    // Wait (blocking, at most the timeout) until a held call has begun / has finished
    // its work after the release.
    bool waitUntilHeld(int timeoutMs = 15000) const;
    void releaseHeldCall();
    bool waitUntilHeldCallFinished(int timeoutMs = 15000) const;

    // Every call so far: the program's name, then its arguments.
    QList<QStringList> calls() const;
    void clearCalls();

private:
    void setVariable(const char* name, const QByteArray& value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
    std::optional<Platform::SystemProxyFacility> m_savedFacility;
};

void PrintTo(const FakeWindowsTools::Value& value, std::ostream* out);
