#include "sysproxy/desktop_system_proxy.h"

#include "model/store.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QFile>
#include <QProcessEnvironment>
#include <exception>

const QStringList DesktopSystemProxy::kDirectHosts{
    QStringLiteral("localhost"),      QStringLiteral("127.0.0.0/8"),   QStringLiteral("::1"),
    QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
    QStringLiteral("169.254.0.0/16"), QStringLiteral("fc00::/7"),      QStringLiteral("fe80::/10")};

namespace {

const QString kWriteFailed = QStringLiteral("Не удалось записать настройку системного proxy.");

Json backupDocument(const QString& backend, const ProxyState& state)
{
    Json document = Json::object();
    document["backend"] = JsonText::fromQString(backend);
    document["values"] = state.toJson();
    return document;
}

struct Backup {
    QString backend;
    ProxyState values;
};

std::optional<Backup> readBackup(const QString& path)
{
    const std::optional<Json> document = readBackupDocument(path);
    if (!document)
        return std::nullopt;
    const Json* backend = JsonText::member(*document, "backend");
    const Json* values = JsonText::member(*document, "values");
    if (!backend || !backend->is_string() || !values)
        return std::nullopt;
    std::optional<ProxyState> state = ProxyState::fromJson(*values);
    if (!state)
        return std::nullopt;
    return Backup{.backend = JsonText::textOf(*backend), .values = std::move(*state)};
}

DesktopSystemProxy* backendNamed(const QString& name)
{
    for (const auto facility :
         {Platform::SystemProxyFacility::gnomeSettings, Platform::SystemProxyFacility::kdeSettings}) {
        auto* desktop = dynamic_cast<DesktopSystemProxy*>(&SystemProxy::forFacility(facility));
        if (desktop && desktop->backendName() == name)
            return desktop;
    }
    return nullptr;
}

} // namespace

DesktopSystemProxy::DesktopSystemProxy(std::chrono::milliseconds toolTimeout)
    : m_toolTimeout(toolTimeout)
{
}

bool DesktopSystemProxy::sameValue(const QString&, const ProxyValue& a, const ProxyValue& b) const
{
    return a.data == b.data;
}

bool DesktopSystemProxy::same(const QString& name, const ProxyValue* a, const ProxyValue* b) const
{
    if (!a || !b)
        return !a && !b;
    return sameValue(name, *a, *b);
}

QStringList DesktopSystemProxy::restoreOrder() const
{
    // The markers go back last: until the final write, what is left of the client's
    // change still shows in them.
    QStringList order;
    const QStringList markers = markerNames();
    for (const QString& name : settingNames()) {
        if (!markers.contains(name))
            order.append(name);
    }
    return order + markers;
}

QCoro::Task<ProcessResult> DesktopSystemProxy::runTool(QString program, QStringList arguments) const
{
    // The tools print in the locale's encoding, and GLib's would turn every letter
    // outside it into "?": UTF-8 keeps the user's values exactly as they are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    co_return co_await ProcessRunner::run(program, arguments, {}, m_toolTimeout, environment);
}

QCoro::Task<ProxyState> DesktopSystemProxy::readState()
{
    ProxyState state;
    for (const QString& name : settingNames()) {
        if (const std::optional<ProxyValue> value = co_await readSetting(name))
            state.set(name, *value);
    }
    co_return state;
}

QCoro::Task<> DesktopSystemProxy::writeChecked(QString name, std::optional<ProxyValue> value)
{
    co_await writeSetting(name, value);
    // Some tools report success for a write that never reached the disk (a settings
    // store that cannot be written, say); only reading it back tells.
    const std::optional<ProxyValue> written = co_await readSetting(name);
    if (!same(name, written ? &*written : nullptr, value ? &*value : nullptr))
        throw StateError(kWriteFailed);
}

QCoro::Task<ProxyState> DesktopSystemProxy::enable()
{
    const ProxyState before = co_await readState();
    // The backup reaches the disk before the desktop changes, so a crash from here on
    // leaves something for the next start to repair.
    AtomicFile::write(Store::desktopProxyBackupFile(),
                      JsonText::compact(backupDocument(backendName(), before)));

    std::exception_ptr failure;
    try {
        for (const auto& [name, value] : clientValues(before)) {
            std::optional<ProxyValue> wanted = value;
            co_await writeChecked(name, std::move(wanted));
        }
        co_await announceChange();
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

QCoro::Task<> DesktopSystemProxy::restore(ProxyState state)
{
    // Only what differs is written: settings the client never touched, or that already
    // hold the user's value, stay exactly as they are.
    bool changed = false;
    for (const QString& name : restoreOrder()) {
        const std::optional<ProxyValue> current = co_await readSetting(name);
        // Built outside the co_await: GCC 12 destroys a temporary of a conditional
        // expression twice when it is the argument of an awaited coroutine.
        std::optional<ProxyValue> wanted;
        if (const ProxyValue* saved = state.find(name))
            wanted = *saved;
        if (same(name, current ? &*current : nullptr, wanted ? &*wanted : nullptr))
            continue;
        co_await writeChecked(name, std::move(wanted));
        changed = true;
    }
    if (changed)
        co_await announceChange();
    const QString backup = Store::desktopProxyBackupFile();
    if (QFile::exists(backup))
        QFile::remove(backup);
}

bool DesktopSystemProxy::pointsAtClient(const ProxyState& current, const ProxyState& user) const
{
    bool clientMarker = false;
    const QStringList markers = markerNames();
    for (const auto& [name, client] : clientValues(user)) {
        const ProxyValue* now = current.find(name);
        const bool isClients = same(name, now, &client);
        const bool isUsers = same(name, now, user.find(name));
        if (!isClients && !isUsers)
            return false; // changed by someone else since: the user turned the proxy off, say
        if (markers.contains(name) && isClients && !isUsers)
            clientMarker = true;
    }
    return clientMarker;
}

QCoro::Task<> DesktopSystemProxy::recoverInterruptedSession()
{
    return recoverBackup();
}

QCoro::Task<> DesktopSystemProxy::recoverBackup()
{
    const QString path = Store::desktopProxyBackupFile();
    if (!QFile::exists(path))
        co_return;
    std::optional<Backup> backup = readBackup(path);
    DesktopSystemProxy* desktop = nullptr;
    if (backup)
        desktop = backendNamed(backup->backend);
    if (!desktop) {
        // Nothing in it can be put back.
        QFile::remove(path);
        co_return;
    }
    try {
        const ProxyState current = co_await desktop->readState();
        if (!desktop->pointsAtClient(current, backup->values)) {
            // The user has set the proxy since; their setting wins over our old backup.
            QFile::remove(path);
            co_return;
        }
        co_await desktop->restore(backup->values);
    } catch (...) {
        // The desktop could not be read or put back: the backup stays, and the next
        // start tries again. Start-up goes on either way.
    }
}
