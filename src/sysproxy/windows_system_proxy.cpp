#include "sysproxy/windows_system_proxy.h"

#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QFile>
#include <exception>

const QString WindowsSystemProxy::kClientProxyServer = QStringLiteral("127.0.0.1:17809");
const QString WindowsSystemProxy::kClientBypass = QStringLiteral("<local>;127.*;localhost");

namespace {

const QString kStateType = QStringLiteral("wininet");

QByteArray backupBytes(const std::vector<ConnectionProxy>& connections)
{
    Json list = Json::array();
    for (const ConnectionProxy& connection : connections)
        list.push_back(connection.toJson());
    Json document = Json::object();
    document["connections"] = std::move(list);
    return JsonText::compact(document);
}

// A backup of the form earlier versions wrote: the four values of the Internet Settings
// key as reg.exe printed them, which are the LAN's settings.
ConnectionProxy lanFromRegistryValues(const ProxyState& values)
{
    ConnectionProxy lan;
    if (const ProxyValue* enable = values.find(QStringLiteral("ProxyEnable"))) {
        bool ok = false;
        if (enable->data.toUInt(&ok, 0) != 0 && ok)
            lan.flags |= ConnectionProxy::kProxy;
    }
    if (const ProxyValue* server = values.find(QStringLiteral("ProxyServer")))
        lan.server = server->data;
    if (const ProxyValue* bypass = values.find(QStringLiteral("ProxyOverride")))
        lan.bypass = bypass->data;
    if (const ProxyValue* script = values.find(QStringLiteral("AutoConfigURL"))) {
        lan.autoConfigUrl = script->data;
        lan.flags |= ConnectionProxy::kAutoProxyUrl;
    }
    return lan;
}

// The saved connections, or nothing when the file cannot be read or decoded.
std::optional<std::vector<ConnectionProxy>> readBackup(const QString& path)
{
    const std::optional<Json> document = readBackupDocument(path);
    if (!document)
        return std::nullopt;
    const Json* list = JsonText::member(*document, "connections");
    if (!list) {
        const std::optional<ProxyState> values = ProxyState::fromJson(*document);
        if (!values)
            return std::nullopt;
        return std::vector<ConnectionProxy>{lanFromRegistryValues(*values)};
    }
    if (!list->is_array())
        return std::nullopt;
    std::vector<ConnectionProxy> connections;
    for (const Json& item : *list) {
        std::optional<ConnectionProxy> connection = ConnectionProxy::fromJson(item);
        if (!connection)
            return std::nullopt;
        connections.push_back(std::move(*connection));
    }
    return connections;
}

void removeBackup()
{
    const QString backup = Store::proxyBackupFile();
    if (QFile::exists(backup))
        QFile::remove(backup);
}

// The connection's options now, or nothing for a dial-up or VPN entry that is gone.
std::optional<ConnectionProxy> readIfPresent(WinInetOptions& options, const QString& connection)
{
    try {
        return options.read(connection);
    } catch (const StateError&) {
        if (connection.isEmpty())
            throw;
        return std::nullopt;
    }
}

std::vector<ConnectionProxy> readAll(WinInetOptions& options)
{
    std::vector<ConnectionProxy> connections;
    for (const QString& name : options.connections())
        connections.push_back(options.read(name));
    return connections;
}

std::vector<ConnectionProxy> decodeState(const ProxyState& state)
{
    std::optional<std::vector<ConnectionProxy>> connections = WindowsSystemProxy::fromState(state);
    if (!connections)
        throw StateError(QStringLiteral("Не удалось записать настройку системного proxy."));
    return std::move(*connections);
}

void restoreConnections(WinInetOptions& options, const std::vector<ConnectionProxy>& saved)
{
    for (const ConnectionProxy& user : saved) {
        const std::optional<ConnectionProxy> current = readIfPresent(options, user.connection);
        if (!current)
            continue;
        const ConnectionProxy restored = WindowsSystemProxy::restoredOptions(user, *current);
        if (restored != *current)
            options.write(restored);
    }
    options.announceChange();
}

} // namespace

ConnectionProxy WindowsSystemProxy::clientOptions(const ConnectionProxy& user)
{
    ConnectionProxy client = user;
    // A setup script or an address found by automatic detection would take precedence
    // over the proxy server; the script's address itself is kept for the way back.
    client.flags = (user.flags & ~(ConnectionProxy::kAutoProxyUrl | ConnectionProxy::kAutoDetect)) |
                   ConnectionProxy::kDirect | ConnectionProxy::kProxy;
    client.server = kClientProxyServer;
    client.bypass = kClientBypass;
    return client;
}

ConnectionProxy WindowsSystemProxy::restoredOptions(const ConnectionProxy& user,
                                                    const ConnectionProxy& current)
{
    const ConnectionProxy client = clientOptions(user);
    const bool serverIsOurs = current.server == client.server;
    ConnectionProxy restored = current;
    if (serverIsOurs)
        restored.server = user.server;
    if (current.bypass == client.bypass)
        restored.bypass = user.bypass;
    // The flags that turned the client's server on, also as an earlier version left them
    // (it switched the proxy on without touching the rest).
    if (current.flags == client.flags || (serverIsOurs && (current.flags & ConnectionProxy::kProxy)))
        restored.flags = user.flags;
    // Earlier versions deleted the setup script's address while connected.
    if (!current.autoConfigUrl || current.autoConfigUrl == user.autoConfigUrl)
        restored.autoConfigUrl = user.autoConfigUrl;
    return restored;
}

ProxyState WindowsSystemProxy::toState(const std::vector<ConnectionProxy>& connections)
{
    ProxyState state;
    for (const ConnectionProxy& connection : connections)
        state.set(connection.connection,
                  ProxyValue{.type = kStateType,
                             .data = QString::fromUtf8(JsonText::compact(connection.toJson()))});
    return state;
}

std::optional<std::vector<ConnectionProxy>> WindowsSystemProxy::fromState(const ProxyState& state)
{
    std::vector<ConnectionProxy> connections;
    for (const auto& [name, value] : state.entries()) {
        if (value.type != kStateType)
            return std::nullopt;
        const std::optional<Json> document = JsonText::parse(value.data.toUtf8());
        std::optional<ConnectionProxy> connection =
            document ? ConnectionProxy::fromJson(*document) : std::nullopt;
        if (!connection || connection->connection != name)
            return std::nullopt;
        connections.push_back(std::move(*connection));
    }
    return connections;
}

QCoro::Task<ProxyState> WindowsSystemProxy::readState()
{
    co_return toState(readAll(WinInetOptions::current()));
}

QCoro::Task<ProxyState> WindowsSystemProxy::enable()
{
    WinInetOptions& options = WinInetOptions::current();
    const std::vector<ConnectionProxy> before = readAll(options);
    // The backup reaches the disk before anything changes, so a crash from here on
    // leaves something for the next start to repair.
    AtomicFile::write(Store::proxyBackupFile(), backupBytes(before));

    std::exception_ptr failure;
    try {
        for (const ConnectionProxy& connection : before)
            options.write(clientOptions(connection));
        options.announceChange();
        co_return toState(before);
    } catch (...) {
        failure = std::current_exception();
    }

    // The caller learns why switching failed; a rollback that fails as well keeps the
    // backup file, and the next start repairs the proxy from it.
    try {
        restoreConnections(options, before);
        removeBackup();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> WindowsSystemProxy::restore(ProxyState state)
{
    restoreConnections(WinInetOptions::current(), decodeState(state));
    removeBackup();
    co_return;
}

QCoro::Task<> WindowsSystemProxy::recoverInterruptedSession()
{
    const QString backup = Store::proxyBackupFile();
    if (!QFile::exists(backup))
        co_return;
    const std::optional<std::vector<ConnectionProxy>> saved = readBackup(backup);
    if (!saved) {
        // Nothing in it can be put back.
        QFile::remove(backup);
        co_return;
    }
    try {
        WinInetOptions& options = WinInetOptions::current();
        bool pointsAtClient = false;
        for (const ConnectionProxy& user : *saved) {
            const std::optional<ConnectionProxy> current = readIfPresent(options, user.connection);
            pointsAtClient = pointsAtClient || (current && current->server == kClientProxyServer);
        }
        // Anything else means someone changed the proxy since the crash; their setting
        // wins over our old backup.
        if (!pointsAtClient) {
            QFile::remove(backup);
            co_return;
        }
        restoreConnections(options, *saved);
        QFile::remove(backup);
    } catch (...) {
        // WinINet could not be read or put back: the backup stays, and the next start
        // tries again. Start-up goes on either way.
    }
}
