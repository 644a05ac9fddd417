/*
 * Drives the reg.exe and powershell.exe programs in the standins folder through environment
 * variables and files. The constructor puts that folder first on PATH, points the programs at
 * registry.txt and calls.txt in a temporary folder, and empties the failure, exit code and hold
 * variables. A test then seeds the registry file and rules, runs the client, and reads registry()
 * and calls() back. A hold is coordinated through marker files next to registry.txt, named with
 * .held, .release and .finished endings. The destructor restores the facility override and every
 * variable it touched.
 */
#include "fake_windows_tools.h"

#include "temp_data_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace {

bool waitForFile(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 5 ms and gives up with false once the deadline has passed.
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

FakeWindowsTools::FakeWindowsTools()
    : m_savedFacility(Platform::systemProxyFacilityOverride())
{
    Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    EXPECT_TRUE(m_dir.isValid());
    // Without the built reg.exe, a PATH lookup would find the system's own program or none at all.
    EXPECT_TRUE(QFileInfo::exists(standinFolder() + QStringLiteral("/reg.exe"))) << "stand-ins not built";
    // Prepends using the platform's list separator (";" on Windows, ":" elsewhere), so these
    // programs win the PATH lookup.
    setVariable("PATH",
                QFile::encodeName(standinFolder()) + QDir::listSeparator().toLatin1() + qgetenv("PATH"));
    setVariable("ZYKVORN_FAKE_REGISTRY", QFile::encodeName(m_dir.filePath(QStringLiteral("registry.txt"))));
    setVariable("ZYKVORN_FAKE_CALL_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("calls.txt"))));
    // Set to empty so that a value already in the environment does not carry into this test; the
    // destructor restores the earlier state.
    setVariable("ZYKVORN_FAKE_REG_FAIL", {});
    setVariable("ZYKVORN_FAKE_POWERSHELL_EXIT", {});
    setVariable("ZYKVORN_FAKE_REG_HOLD", {});
}

FakeWindowsTools::~FakeWindowsTools()
{
    Platform::overrideSystemProxyFacility(m_savedFacility);
    for (const auto& [name, previous] : m_saved) {
        if (previous.first)
            qputenv(name.constData(), previous.second);
        else
            qunsetenv(name.constData());
    }
}

QString FakeWindowsTools::standinFolder()
{
    // Tests get the build's bin folder from CTest; a benchmark started by hand lives in it.
    QString bin = qEnvironmentVariable("ZYKVORN_TEST_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/standins");
}

void FakeWindowsTools::setVariable(const char* name, const QByteArray& value)
{
    // Only the first call for a name saves the original, so repeated calls from the setters still
    // restore the value from before the constructor.
    if (m_saved.find(name) == m_saved.end())
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

void FakeWindowsTools::setRegistry(const QList<Value>& values)
{
    QByteArray bytes;
    for (const Value& value : values)
        bytes += (value.name + u'\t' + value.type + u'\t' + value.data).toUtf8() + '\n';
    writeFileBytes(m_dir.filePath(QStringLiteral("registry.txt")), bytes);
}

QList<FakeWindowsTools::Value> FakeWindowsTools::registry() const
{
    QList<Value> values;
    for (const QByteArray& line : readFileBytes(m_dir.filePath(QStringLiteral("registry.txt"))).split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        // Fields from the third on are joined again, so data containing tabs survives; a missing
        // name or type reads as empty.
        values.append(Value{fields.value(0), fields.value(1), fields.mid(2).join(u'\t')});
    }
    return values;
}

void FakeWindowsTools::setRegistryFailures(const QString& rules)
{
    setVariable("ZYKVORN_FAKE_REG_FAIL", rules.toUtf8());
}

void FakeWindowsTools::setPowershellExitCodes(const QString& codes)
{
    setVariable("ZYKVORN_FAKE_POWERSHELL_EXIT", codes.toUtf8());
}

void FakeWindowsTools::setRegistryHold(const QString& rule)
{
    setVariable("ZYKVORN_FAKE_REG_HOLD", rule.toUtf8());
}

bool FakeWindowsTools::waitUntilHeld(int timeoutMs) const
{
    // The held marker appears once a matching reg.exe call is being held.
    return waitForFile(m_dir.filePath(QStringLiteral("registry.txt.held")), timeoutMs);
}

void FakeWindowsTools::releaseHeldCall()
{
    // An empty release file is the signal for the held call to go on.
    writeFileBytes(m_dir.filePath(QStringLiteral("registry.txt.release")), {});
}

bool FakeWindowsTools::waitUntilHeldCallFinished(int timeoutMs) const
{
    return waitForFile(m_dir.filePath(QStringLiteral("registry.txt.finished")), timeoutMs);
}

QList<QStringList> FakeWindowsTools::calls() const
{
    QList<QStringList> result;
    for (const QByteArray& line : readFileBytes(m_dir.filePath(QStringLiteral("calls.txt"))).split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList call;
        // Each line of calls.txt is a JSON array of strings; a line that does not parse as one
        // gives an empty call.
        for (const auto& item : QJsonDocument::fromJson(line).array())
            call << item.toString();
        result.append(call);
    }
    return result;
}

void FakeWindowsTools::clearCalls()
{
    // Removing the file empties the record of calls.
    QFile::remove(m_dir.filePath(QStringLiteral("calls.txt")));
}

void PrintTo(const FakeWindowsTools::Value& value, std::ostream* out)
{
    *out << '{' << value.name.toStdString() << ", " << value.type.toStdString() << ", "
         << value.data.toStdString() << '}';
}
