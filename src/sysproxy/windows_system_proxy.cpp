#include "sysproxy/windows_system_proxy.h"

#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "sysproxy/reg_query_output.h"
#include "sysproxy/wininet_refresh.h"

#include <QFile>
#include <exception>

const QString WindowsSystemProxy::kRegistryKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

const QStringList WindowsSystemProxy::kValueNames{
    QStringLiteral("ProxyEnable"), QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride"),
    QStringLiteral("AutoConfigURL")};

const QString WindowsSystemProxy::kClientProxyServer = QStringLiteral("127.0.0.1:17809");

namespace {

// The argument lists are built outside the coroutines: GCC 12 miscompiles
// QStringLiteral inside a braced list in a coroutine body.
QStringList queryArguments(const QString& key, const QString& name)
{
    return {QStringLiteral("query"), key, QStringLiteral("/v"), name};
}

QStringList addArguments(const QString& key, const QString& name, const ProxyValue& pair)
{
    return {QStringLiteral("add"), key,       QStringLiteral("/v"), name, QStringLiteral("/t"), pair.type,
            QStringLiteral("/d"),  pair.data, QStringLiteral("/f")};
}

QStringList deleteArguments(const QString& key, const QString& name)
{
    return {QStringLiteral("delete"), key, QStringLiteral("/v"), name, QStringLiteral("/f")};
}

// What the client writes, in the order it writes it. ProxyServer goes first: it is what
// the next start looks at to tell the client's proxy from the user's, so every change
// the client makes, even one that a crash cuts short, is recognisable as its own.
// AutoConfigURL is deleted after, since a PAC address would take precedence over the
// proxy server.
std::vector<ProxyState::Entry> clientValues(const QString& proxyServer)
{
    return {
        {QStringLiteral("ProxyServer"), ProxyValue{.type = QStringLiteral("REG_SZ"), .data = proxyServer}},
        {QStringLiteral("ProxyEnable"),
         ProxyValue{.type = QStringLiteral("REG_DWORD"), .data = QStringLiteral("1")}},
        {QStringLiteral("ProxyOverride"),
         ProxyValue{.type = QStringLiteral("REG_SZ"), .data = QStringLiteral("<local>;127.*;localhost")}}};
}

// Restoring puts ProxyServer back last, for the same reason: until the very last write,
// a restore cut short by a crash or a failure still shows the client's ProxyServer, and
// the next start finishes it from the backup.
const QStringList kRestoreOrder{QStringLiteral("ProxyEnable"), QStringLiteral("ProxyOverride"),
                                QStringLiteral("AutoConfigURL"), QStringLiteral("ProxyServer")};

const QString kAutoConfigUrl = QStringLiteral("AutoConfigURL");

// The saved state, or nothing when the file cannot be read or decoded.
std::optional<ProxyState> readBackup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> document = JsonText::parse(file.readAll());
    if (!document)
        return std::nullopt;
    return ProxyState::fromJson(*document);
}
const QString kProxyServer = QStringLiteral("ProxyServer");

} // namespace

QCoro::Task<ProxyState> WindowsSystemProxy::readState()
{
    ProxyState state;
    for (const QString& name : kValueNames) {
        const ProcessResult result =
            co_await ProcessRunner::run(Platform::regProgram(), queryArguments(kRegistryKey, name));
        // reg.exe exits non-zero when the value does not exist.
        if (result.crashed || result.exitCode != 0)
            continue;
        if (const std::optional<ProxyValue> value = RegQueryOutput::parseValue(name, result.standardOutput))
            state.set(name, *value);
    }
    co_return state;
}

QCoro::Task<> WindowsSystemProxy::writeValue(QString name, ProxyValue pair)
{
    const ProcessResult result =
        co_await ProcessRunner::run(Platform::regProgram(), addArguments(kRegistryKey, name, pair));
    if (result.crashed || result.exitCode != 0)
        throw StateError(QStringLiteral("Не удалось записать настройку системного proxy."));
}

QCoro::Task<> WindowsSystemProxy::deleteValue(QString name)
{
    // Deleting a value that does not exist fails in reg.exe and is exactly what we want,
    // so the exit code says nothing useful.
    co_await ProcessRunner::run(Platform::regProgram(), deleteArguments(kRegistryKey, name));
}

QCoro::Task<ProxyState> WindowsSystemProxy::enable()
{
    const ProxyState before = co_await readState();
    // The backup reaches the disk before the registry changes, so a crash from here on
    // leaves something for the next start to repair.
    AtomicFile::write(Store::proxyBackupFile(), JsonText::compact(before.toJson()));

    std::exception_ptr failure;
    try {
        for (const auto& [name, value] : clientValues(kClientProxyServer))
            co_await writeValue(name, value);
        co_await deleteValue(kAutoConfigUrl);
        co_await WinInetRefresh::refreshWindowsProxy();
        co_return before;
    } catch (...) {
        failure = std::current_exception();
    }

    // The caller learns why switching failed; a rollback that fails as well keeps the
    // backup file, and the next start repairs the proxy from it.
    try {
        co_await restore(before);
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> WindowsSystemProxy::restore(ProxyState state)
{
    for (const QString& name : kRestoreOrder) {
        if (const ProxyValue* value = state.find(name))
            co_await writeValue(name, *value);
        else
            co_await deleteValue(name);
    }
    co_await WinInetRefresh::refreshWindowsProxy();
    const QString backup = Store::proxyBackupFile();
    if (QFile::exists(backup))
        QFile::remove(backup);
}

QCoro::Task<> WindowsSystemProxy::recoverInterruptedSession()
{
    const QString backup = Store::proxyBackupFile();
    if (!QFile::exists(backup))
        co_return;
    std::optional<ProxyState> saved = readBackup(backup);
    if (!saved) {
        // Nothing in it can be put back.
        QFile::remove(backup);
        co_return;
    }
    try {
        const ProxyState current = co_await readState();
        const ProxyValue* server = current.find(kProxyServer);
        // Anything else in ProxyServer means someone changed the proxy since the crash;
        // their setting wins over our old backup.
        if (!server || server->data != kClientProxyServer) {
            QFile::remove(backup);
            co_return;
        }
        co_await restore(*saved);
    } catch (...) {
        // The registry could not be read or put back: the backup stays, and the next
        // start tries again. Start-up goes on either way.
    }
}
