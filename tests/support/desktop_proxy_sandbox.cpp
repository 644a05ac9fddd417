/*
 * Sets up and tears down the desktop proxy sandbox. The constructor points XDG_CONFIG_HOME, the
 * GSettings backend and the session bus address into a temporary folder. setVariable records each
 * variable's earlier state the first time it is touched, and the destructor kills the bus and
 * monitor processes, then restores the facility override and those variables. The GNOME and KDE
 * accessors run gsettings, kreadconfig5 and kwriteconfig5 through runTool, which fails the test on
 * a timeout or a non-zero exit. kioNoticesSeen counts nothing until startSessionBus has started
 * the monitor. ReadOnlyFolder removes write permission, marks the folder immutable when running as
 * root, and undoes both when destroyed.
 */
#include "desktop_proxy_sandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString kGroup = QStringLiteral("Proxy Settings");
// Passed to kreadconfig5 as the default, so a missing key can be told from one whose value is
// empty; the control characters keep it from matching a real setting.
const QString kAbsent = QStringLiteral("\x01missing\x01");

QString schemaId(const QString& schema)
{
    return schema.isEmpty() ? QStringLiteral("org.gnome.system.proxy")
                            : QStringLiteral("org.gnome.system.proxy.") + schema;
}

// Runs a tool to its end; the output without its final line feed.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // These are EXPECTs, not ASSERTs, so a failing tool does not end the test: whatever output it
    // gave is still returned.
    EXPECT_TRUE(process.waitForFinished(15000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ' ' << arguments.join(u' ').toStdString()
                                     << ": " << process.readAllStandardError().toStdString();
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Only one final line feed is removed; gsettings output keeps its own quoting, such as 'none'.
    if (output.endsWith(u'\n'))
        output.chop(1);
    return output;
}

} // namespace

DesktopProxySandbox::DesktopProxySandbox(Platform::SystemProxyFacility facility)
    : m_savedFacility(Platform::systemProxyFacilityOverride())
{
    EXPECT_TRUE(m_config.isValid());
    Platform::overrideSystemProxyFacility(facility);
    // encodeName gives the path in the file system's encoding, as the environment needs it.
    setVariable("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    setVariable("GSETTINGS_BACKEND", "keyfile");
    // kwriteconfig5 and kreadconfig5, even where Plasma 6's tools are installed too.
    setVariable("KDE_SESSION_VERSION", "5");
    // Without a bus of their own, the tools must not find the machine's.
    setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_config.filePath("no-bus")));
}

DesktopProxySandbox::~DesktopProxySandbox()
{
    // Each process is killed and reaped for up to 3 s before the environment is put back; a
    // pointer is null if startSessionBus never got that far.
    for (auto* process : {m_monitor.get(), m_bus.get()}) {
        if (process) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    Platform::overrideSystemProxyFacility(m_savedFacility);
    // A variable that was unset before is unset again rather than left empty; the bool in m_saved
    // tells the two cases apart.
    for (const auto& [name, previous] : m_saved) {
        if (previous.first)
            qputenv(name.constData(), previous.second);
        else
            qunsetenv(name.constData());
    }
}

void DesktopProxySandbox::setVariable(const char* name, const QByteArray& value)
{
    // Only the first call for a name saves the original, so DBUS_SESSION_BUS_ADDRESS, set in the
    // constructor and again by startSessionBus, is restored to its value from before the sandbox.
    if (m_saved.find(name) == m_saved.end())
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

QString DesktopProxySandbox::gsettingsFolder() const
{
    // With the keyfile backend, gsettings keeps its file below XDG_CONFIG_HOME in this folder.
    return m_config.filePath(QStringLiteral("glib-2.0/settings"));
}

QString DesktopProxySandbox::gnomeGet(const QString& schema, const QString& key) const
{
    return runTool(QStringLiteral("gsettings"), {QStringLiteral("get"), schemaId(schema), key});
}

void DesktopProxySandbox::gnomeSet(const QString& schema, const QString& key, const QString& value) const
{
    runTool(QStringLiteral("gsettings"), {QStringLiteral("set"), schemaId(schema), key, value});
}

std::optional<QString> DesktopProxySandbox::kdeRead(const QString& key) const
{
    const QString value =
        runTool(QStringLiteral("kreadconfig5"),
                {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"), kGroup,
                 QStringLiteral("--key"), key, QStringLiteral("--default"), kAbsent});
    if (value == kAbsent)
        return std::nullopt;
    return value;
}

void DesktopProxySandbox::kdeWrite(const QString& key, const std::optional<QString>& value) const
{
    QStringList arguments{QStringLiteral("--file"),  QStringLiteral("kioslaverc"),
                          QStringLiteral("--group"), kGroup,
                          QStringLiteral("--key"),   key};
    // "--" ends option parsing, so a value that begins with "-" is written as data; with no value
    // the key is deleted.
    if (value)
        arguments << QStringLiteral("--") << *value;
    else
        arguments << QStringLiteral("--delete");
    runTool(QStringLiteral("kwriteconfig5"), arguments);
}

bool DesktopProxySandbox::startSessionBus()
{
    // Once a bus exists, later calls return true at once.
    if (m_bus)
        return true;
    m_bus = std::make_unique<QProcess>();
    // --print-address=1 writes the bus address as one line to standard output, which is read
    // below.
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!m_bus->waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    // Waits up to 10 s, in 100 ms steps, for that line.
    while (!m_bus->canReadLine() && !deadline.hasExpired())
        m_bus->waitForReadyRead(100);
    const QByteArray address = m_bus->readLine().trimmed();
    if (address.isEmpty())
        return false;
    // From here on, tools and the monitor started by the test connect to this private bus instead
    // of the dead address set in the constructor.
    setVariable("DBUS_SESSION_BUS_ADDRESS", address);

    m_monitor = std::make_unique<QProcess>();
    // The match rule lets through only KIO's reparseSlaveConfiguration signal, which
    // kioNoticesSeen counts.
    m_monitor->start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"),
         QStringLiteral(
             "type='signal',interface='org.kde.KIO.Scheduler',member='reparseSlaveConfiguration'")});
    if (!m_monitor->waitForStarted(5000))
        return false;
    // The monitor is ready once the bus has told it its own name.
    const QDeadlineTimer ready(10000);
    while (!m_monitorOutput.contains("NameAcquired") && !ready.hasExpired()) {
        m_monitor->waitForReadyRead(100);
        // Output read while waiting is kept in m_monitorOutput, so later counts include it.
        m_monitorOutput += m_monitor->readAllStandardOutput();
    }
    return m_monitorOutput.contains("NameAcquired");
}

int DesktopProxySandbox::kioNoticesSeen()
{
    if (!m_monitor)
        return 0;
    // A signal sent just now may still be on its way to the monitor.
    m_monitor->waitForReadyRead(300);
    m_monitorOutput += m_monitor->readAllStandardOutput();
    // Counts over all output since the monitor started, so the number never goes down between
    // calls.
    return static_cast<int>(m_monitorOutput.count("member=reparseSlaveConfiguration"));
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder)
    : m_folder(folder)
{
    // Owner and group keep read and search permission; write permission is removed for everyone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // File modes do not stop root, so only with effective user id 0 is the immutable flag tried as
    // well; other users stop after the mode change.
    if (::geteuid() != 0)
        return;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        // m_immutable records whether the flag was set, so the destructor clears only a flag this
        // object set.
        m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_immutable) {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Sets owner read, write and search whatever the mode was before, so the folder and its
    // contents can be removed afterwards.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ReadOnlyFolder::works() const
{
    QFile probe(QDir(m_folder).filePath(QStringLiteral("write-probe")));
    // If the probe cannot be opened for writing, the folder is read-only and works() is true; a
    // probe that could be written is removed again and works() is false.
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    probe.remove();
    return false;
}
