/*
 * Implements WinInetOptions over files in a single folder: connections.json holds every
 * connection's settings, calls.txt logs each operation, failures.txt and hold.txt hold the rules,
 * and empty marker files named held, release and finished carry a hold across processes. The
 * owning constructor creates the folder, publishes it in ZYKVORN_FAKE_WININET, seeds one default
 * LAN entry and installs itself. installFromEnvironment builds a non-owning instance on the same
 * folder inside a client program. Every read, write and announce is logged first, then passed
 * through intercept, which may throw StateError or block, before any data is touched. setRegistry
 * and registry translate between the four Internet Settings values and the first connection.
 */
#include "fake_wininet.h"

#include "platform/errors.h"
#include "temp_data_dir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr char kVariable[] = "ZYKVORN_FAKE_WININET";

bool waitForFile(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool ruleMatches(const QString& rule, const QString& operation, const QString& connection,
                 const std::optional<QString>& server)
{
    QString rest = rule.trimmed();
    std::optional<QString> wantedServer;
    if (const qsizetype equals = rest.indexOf(u'='); equals >= 0) {
        wantedServer = rest.mid(equals + 1);
        rest.truncate(equals);
    }
    std::optional<QString> wantedConnection;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        wantedConnection = rest.mid(at + 1);
        rest.truncate(at);
    }
    return rest == operation && (!wantedConnection || *wantedConnection == connection) &&
           (!wantedServer || (server && *server == *wantedServer));
}

// Keeps the instance made by installFromEnvironment reachable; it is never deleted.
FakeWinInet* g_fromEnvironment = nullptr;

} // namespace

FakeWinInet::FakeWinInet()
    : m_dir(std::in_place)
    , m_folder(m_dir->path())
    , m_owner(true)
    , m_savedFacility(Platform::systemProxyFacilityOverride())
{
    EXPECT_TRUE(m_dir->isValid());
    setVariable(kVariable, QFile::encodeName(m_folder));
    // Starts with a single default connection, the LAN, so that reads and setRegistry find an
    // entry.
    setConnections({ConnectionProxy{}});
    Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    // Makes this object the WinInetOptions used by the code under test until the destructor passes
    // nullptr.
    WinInetOptions::replaceForTests(this);
}

FakeWinInet::FakeWinInet(const QString& folder)
    : m_folder(folder)
    , m_owner(false)
{
    Platform::overrideSystemProxyFacility(Platform::SystemProxyFacility::windowsRegistry);
    WinInetOptions::replaceForTests(this);
}

FakeWinInet::~FakeWinInet()
{
    WinInetOptions::replaceForTests(nullptr);
    // A non-owning instance created no folder and set no variable, so it only unregisters itself.
    if (!m_owner)
        return;
    Platform::overrideSystemProxyFacility(m_savedFacility);
    // If the variable was unset before, or nothing was saved, it is unset again.
    if (m_savedVariable && m_savedVariable->first)
        qputenv(kVariable, m_savedVariable->second);
    else
        qunsetenv(kVariable);
}

bool FakeWinInet::installFromEnvironment()
{
    const QString folder = qEnvironmentVariable(kVariable);
    // Unset or empty means the program was not started by such a test, so nothing is installed.
    if (folder.isEmpty())
        return false;
    // Lives as long as the program.
    g_fromEnvironment = new FakeWinInet(folder);
    return true;
}

QString FakeWinInet::file(const char* name) const
{
    return m_folder + u'/' + QLatin1StringView(name);
}

void FakeWinInet::setVariable(const char* name, const QByteArray& value)
{
    // Only one earlier value is kept whatever the name, which fits the single variable it is used
    // for.
    if (!m_savedVariable)
        m_savedVariable = std::pair{qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

void FakeWinInet::setConnections(const QList<ConnectionProxy>& connections)
{
    Json list = Json::array();
    for (const ConnectionProxy& connection : connections)
        list.push_back(connection.toJson());
    writeFileBytes(file("connections.json"), JsonText::compact(list));
}

QList<ConnectionProxy> FakeWinInet::allConnections() const
{
    QList<ConnectionProxy> connections;
    const std::optional<Json> list = JsonText::parse(readFileBytes(file("connections.json")));
    // A missing or unparsable file fails the test and gives no connections.
    EXPECT_TRUE(list && list->is_array());
    if (!list || !list->is_array())
        return connections;
    for (const Json& item : *list) {
        // Entries that fromJson rejects are skipped.
        if (std::optional<ConnectionProxy> connection = ConnectionProxy::fromJson(item))
            connections.append(*connection);
    }
    return connections;
}

void FakeWinInet::setRegistry(const QList<Value>& values)
{
    ConnectionProxy lan;
    for (const Value& value : values) {
        // toUInt with base 0 accepts "0x1" and "1" alike; any non-zero value sets the proxy flag.
        // The LAN is built from a default ConnectionProxy, so anything the four values do not give
        // is reset.
        if (value.name == u"ProxyEnable" && value.data.toUInt(nullptr, 0) != 0)
            lan.flags |= ConnectionProxy::kProxy;
        else if (value.name == u"ProxyServer")
            lan.server = value.data;
        else if (value.name == u"ProxyOverride")
            lan.bypass = value.data;
        else if (value.name == u"AutoConfigURL") {
            lan.autoConfigUrl = value.data;
            lan.flags |= ConnectionProxy::kAutoProxyUrl;
        }
    }
    QList<ConnectionProxy> connections = allConnections();
    if (connections.isEmpty())
        connections.append(lan);
    else
        connections.first() = lan;
    setConnections(connections);
}

QList<FakeWinInet::Value> FakeWinInet::registry() const
{
    const QList<ConnectionProxy> connections = allConnections();
    // value(0) gives a default connection when the list is empty.
    const ConnectionProxy lan = connections.value(0);
    const QString sz = QStringLiteral("REG_SZ");
    QList<Value> values{
        {QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"),
         (lan.flags & ConnectionProxy::kProxy) ? QStringLiteral("0x1") : QStringLiteral("0x0")}};
    if (lan.server)
        values.append({QStringLiteral("ProxyServer"), sz, *lan.server});
    if (lan.bypass)
        values.append({QStringLiteral("ProxyOverride"), sz, *lan.bypass});
    // Windows keeps the script's address while the box is unticked, but shows it no longer.
    if (lan.autoConfigUrl && (lan.flags & ConnectionProxy::kAutoProxyUrl))
        values.append({QStringLiteral("AutoConfigURL"), sz, *lan.autoConfigUrl});
    return values;
}

void FakeWinInet::setFailures(const QString& rules)
{
    // Replaces earlier rules; an empty string leaves no rules, since empty parts are skipped when
    // splitting.
    writeFileBytes(file("failures.txt"), rules.toUtf8());
}

void FakeWinInet::setHold(const QString& rule)
{
    // An empty rule never matches, because its operation part is empty and no operation name is.
    writeFileBytes(file("hold.txt"), rule.toUtf8());
}

bool FakeWinInet::waitUntilHeld(int timeoutMs) const
{
    return waitForFile(file("held"), timeoutMs);
}

void FakeWinInet::releaseHeldCall()
{
    writeFileBytes(file("release"), {});
}

bool FakeWinInet::waitUntilHeldCallFinished(int timeoutMs) const
{
    return waitForFile(file("finished"), timeoutMs);
}

QList<QStringList> FakeWinInet::calls() const
{
    QList<QStringList> result;
    QFile log(file("calls.txt"));
    // No log file yet means no calls.
    if (!log.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList call;
        for (const auto& item : QJsonDocument::fromJson(line).array())
            call << item.toString();
        result.append(call);
    }
    return result;
}

void FakeWinInet::clearCalls()
{
    QFile::remove(file("calls.txt"));
}

void FakeWinInet::record(const QStringList& call) const
{
    QFile log(file("calls.txt"));
    if (log.open(QIODevice::Append))
        log.write(QJsonDocument(QJsonArray::fromStringList(call)).toJson(QJsonDocument::Compact) + '\n');
}

void FakeWinInet::intercept(const QString& operation, const QString& connection,
                            const std::optional<QString>& server)
{
    QFile failures(file("failures.txt"));
    if (failures.open(QIODevice::ReadOnly)) {
        // Rules are checked in order, and the first match throws before the call touches any data.
        for (const QString& rule : QString::fromUtf8(failures.readAll()).split(u'|', Qt::SkipEmptyParts)) {
            if (ruleMatches(rule, operation, connection, server))
                throw StateError(QStringLiteral("WinINet отказал: ") + operation);
        }
    }
    QFile hold(file("hold.txt"));
    // Holds only while no held marker exists, so only the first matching call is held; later ones
    // pass straight through.
    if (!QFile::exists(file("held")) && hold.open(QIODevice::ReadOnly) &&
        ruleMatches(QString::fromUtf8(hold.readAll()), operation, connection, server)) {
        writeFileBytes(file("held"), {});
        // Blocks for up to 60 s for the release file, then goes on whether or not it appeared.
        waitForFile(file("release"), 60000);
    }
}

QStringList FakeWinInet::connections()
{
    QStringList names;
    for (const ConnectionProxy& connection : allConnections())
        names.append(connection.connection);
    return names;
}

ConnectionProxy FakeWinInet::read(const QString& connection)
{
    // Logged before intercept, so a call that fails or is held still shows in calls().
    record({QStringLiteral("read"), connection});
    intercept(QStringLiteral("read"), connection, std::nullopt);
    for (const ConnectionProxy& proxy : allConnections()) {
        if (proxy.connection == connection)
            return proxy;
    }
    // An unknown connection name throws StateError instead of returning defaults.
    throw StateError(QStringLiteral("WinINet не знает подключения ") + connection);
}

void FakeWinInet::write(const ConnectionProxy& proxy)
{
    record({QStringLiteral("write"), proxy.connection, QString::fromUtf8(JsonText::compact(proxy.toJson()))});
    // Notes whether a hold was already in progress before this call; if this write is the one
    // being held, the held marker appears only inside intercept.
    const bool holding = QFile::exists(file("held")) && !QFile::exists(file("finished"));
    intercept(QStringLiteral("write"), proxy.connection, proxy.server);
    QList<ConnectionProxy> connections = allConnections();
    bool found = false;
    for (ConnectionProxy& connection : connections) {
        if (connection.connection == proxy.connection) {
            // Every entry with that name is replaced.
            connection = proxy;
            found = true;
        }
    }
    if (!found)
        throw StateError(QStringLiteral("WinINet не знает подключения ") + proxy.connection);
    setConnections(connections);
    // Only the write that was itself held marks finished, and only after its data is saved; that
    // marker is what waitUntilHeldCallFinished waits for.
    if (!holding && QFile::exists(file("held")) && !QFile::exists(file("finished")))
        writeFileBytes(file("finished"), {});
}

void FakeWinInet::announceChange()
{
    record({QStringLiteral("announce")});
    // The call has no connection name and no server, so a rule with "=" never matches it.
    intercept(QStringLiteral("announce"), QString(), std::nullopt);
}

void PrintTo(const FakeWinInet::Value& value, std::ostream* out)
{
    *out << '{' << value.name.toStdString() << ", " << value.type.toStdString() << ", "
         << value.data.toStdString() << '}';
}

void PrintTo(const ConnectionProxy& proxy, std::ostream* out)
{
    *out << JsonText::compact(proxy.toJson()).toStdString();
}
