#include "sysproxy/kde_system_proxy.h"

#include "platform/errors.h"
#include "platform/system_proxy_facility.h"

const QString KdeSystemProxy::kConfigFile = QStringLiteral("kioslaverc");
const QString KdeSystemProxy::kGroup = QStringLiteral("Proxy Settings");

namespace {

const QString kType = QStringLiteral("string");

// kreadconfig prints its default for a missing key: two defaults that no value would
// hold tell a missing key from one that holds either of them.
const QString kAbsent = QStringLiteral("\x01zykvorn-absent\x01");
const QString kAbsentToo = QStringLiteral("\x02zykvorn-absent\x02");

ProxyValue text(const QString& data)
{
    return ProxyValue{.type = kType, .data = data};
}

// The argument lists are built outside the coroutines: GCC 12 miscompiles
// QStringLiteral inside a braced list in a coroutine body.
QStringList readArguments(const QString& name, const QString& fallback)
{
    return {QStringLiteral("--file"),    KdeSystemProxy::kConfigFile,
            QStringLiteral("--group"),   KdeSystemProxy::kGroup,
            QStringLiteral("--key"),     name,
            QStringLiteral("--default"), fallback};
}

// "--" ends the options, so that a value that begins with "-" stays a value.
QStringList writeArguments(const QString& name, const std::optional<ProxyValue>& value)
{
    QStringList arguments{QStringLiteral("--file"), KdeSystemProxy::kConfigFile, QStringLiteral("--group"),
                          KdeSystemProxy::kGroup,   QStringLiteral("--key"),     name};
    if (value)
        arguments << QStringLiteral("--") << value->data;
    else
        arguments << QStringLiteral("--delete");
    return arguments;
}

QStringList announceArguments()
{
    return {QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
            QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"), QStringLiteral("string:")};
}

} // namespace

QStringList KdeSystemProxy::settingNames() const
{
    return {QStringLiteral("ProxyType"),          QStringLiteral("httpProxy"),
            QStringLiteral("httpsProxy"),         QStringLiteral("socksProxy"),
            QStringLiteral("NoProxyFor"),         QStringLiteral("ReversedException"),
            QStringLiteral("Proxy Config Script")};
}

QStringList KdeSystemProxy::markerNames() const
{
    return {QStringLiteral("httpProxy")};
}

std::vector<ProxyState::Entry> KdeSystemProxy::clientValues(const ProxyState& user) const
{
    QStringList direct;
    if (const ProxyValue* own = user.find(QStringLiteral("NoProxyFor"))) {
        for (const QString& host : own->data.split(u',')) {
            if (!host.trimmed().isEmpty())
                direct.append(host.trimmed());
        }
    }
    for (const QString& host : kDirectHosts) {
        if (!direct.contains(host))
            direct.append(host);
    }
    // With ReversedException set, NoProxyFor would name the only hosts that use the
    // proxy. The type goes last: the proxy takes effect once everything is in place.
    return {
        {QStringLiteral("httpProxy"), text(QStringLiteral("http://127.0.0.1 17809"))},
        {QStringLiteral("httpsProxy"), text(QStringLiteral("http://127.0.0.1 17809"))},
        {QStringLiteral("socksProxy"), text(QStringLiteral("socks://127.0.0.1 17808"))},
        {QStringLiteral("NoProxyFor"), text(direct.join(u','))},
        {QStringLiteral("ReversedException"), text(QStringLiteral("false"))},
        {QStringLiteral("ProxyType"), text(QStringLiteral("1"))},
    };
}

QCoro::Task<std::optional<QString>> KdeSystemProxy::readWithDefault(QString name, QString fallback)
{
    const ProcessResult result =
        co_await runTool(Platform::kreadconfigProgram(), readArguments(name, fallback));
    if (result.crashed || result.exitCode != 0)
        co_return std::nullopt;
    QString data = QString::fromUtf8(result.standardOutput);
    if (data.endsWith(u'\n'))
        data.chop(1);
    co_return data;
}

QCoro::Task<std::optional<ProxyValue>> KdeSystemProxy::readSetting(QString name)
{
    const std::optional<QString> first = co_await readWithDefault(name, kAbsent);
    if (!first)
        co_return std::nullopt;
    if (*first != kAbsent)
        co_return text(*first);
    const std::optional<QString> second = co_await readWithDefault(name, kAbsentToo);
    if (!second || *second == kAbsentToo)
        co_return std::nullopt;
    co_return text(*second);
}

QCoro::Task<> KdeSystemProxy::writeSetting(QString name, std::optional<ProxyValue> value)
{
    const ProcessResult result =
        co_await runTool(Platform::kwriteconfigProgram(), writeArguments(name, value));
    if (result.crashed || result.exitCode != 0)
        throw StateError(QStringLiteral("Не удалось записать настройку системного proxy."));
}

QCoro::Task<> KdeSystemProxy::announceChange()
{
    // The signal Plasma's own proxy settings send: KIO in every running KDE program
    // re-reads kioslaverc on it.
    const ProcessResult result = co_await runTool(Platform::dbusSendProgram(), announceArguments());
    if (result.crashed || result.exitCode != 0)
        throw StateError(QStringLiteral("Не удалось обновить состояние системного proxy."));
}
