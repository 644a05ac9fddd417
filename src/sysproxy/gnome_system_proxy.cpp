/*
 * Maps each setting name used by the shared desktop code onto a gsettings schema and key, and runs
 * gsettings get, set and reset to read and write it as GVariant text. Every setting-level call
 * resolves its name through one static table. The table's order is the order in which settings are
 * read and backed up, and a name outside the table throws StateError. The client's values are
 * written in text forms that gsettings accepts. Comparisons parse that text, so a value read back
 * in another spelling still counts as the one written.
 */
#include "sysproxy/gnome_system_proxy.h"

#include "platform/errors.h"
#include "platform/system_proxy_facility.h"
#include "sysproxy/gvariant_text.h"

namespace {

// One setting: where it lives and its GVariant type, which the backup keeps as "type".
struct Setting {
    QString name;
    QString schema;
    QString key;
    QString type;
};

const QString kProxy = QStringLiteral("org.gnome.system.proxy");

const QList<Setting>& settings()
{
    // A function-local static gives the entries fixed addresses for the whole run, which is what
    // lets settingNamed hand out pointers into it.
    static const QList<Setting> all{
        {QStringLiteral("mode"), kProxy, QStringLiteral("mode"), QStringLiteral("s")},
        {QStringLiteral("autoconfig-url"), kProxy, QStringLiteral("autoconfig-url"), QStringLiteral("s")},
        {QStringLiteral("ignore-hosts"), kProxy, QStringLiteral("ignore-hosts"), QStringLiteral("as")},
        {QStringLiteral("http.host"), kProxy + QStringLiteral(".http"), QStringLiteral("host"),
         QStringLiteral("s")},
        {QStringLiteral("http.port"), kProxy + QStringLiteral(".http"), QStringLiteral("port"),
         QStringLiteral("i")},
        {QStringLiteral("https.host"), kProxy + QStringLiteral(".https"), QStringLiteral("host"),
         QStringLiteral("s")},
        {QStringLiteral("https.port"), kProxy + QStringLiteral(".https"), QStringLiteral("port"),
         QStringLiteral("i")},
        {QStringLiteral("socks.host"), kProxy + QStringLiteral(".socks"), QStringLiteral("host"),
         QStringLiteral("s")},
        {QStringLiteral("socks.port"), kProxy + QStringLiteral(".socks"), QStringLiteral("port"),
         QStringLiteral("i")},
    };
    return all;
}

const Setting* settingNamed(const QString& name)
{
    // A linear search over the table that returns nullptr for a name it lacks; sameValue relies on
    // that to avoid throwing.
    for (const Setting& setting : settings()) {
        if (setting.name == name)
            return &setting;
    }
    return nullptr;
}

const Setting& knownSetting(const QString& name)
{
    const Setting* setting = settingNamed(name);
    if (!setting)
        throw StateError(QStringLiteral("Неизвестная настройка системного proxy: ") + name);
    return *setting;
}

ProxyValue value(const QString& name, const QString& text)
{
    // The GVariant type comes from the table, so an unknown name throws here through knownSetting.
    return ProxyValue{.type = knownSetting(name).type, .data = text};
}

// The argument lists are built outside the coroutines: GCC 12 miscompiles
// QStringLiteral inside a braced list in a coroutine body.
QStringList getArguments(const Setting& setting)
{
    return {QStringLiteral("get"), setting.schema, setting.key};
}

// A missing value goes back to the schema's default.
QStringList writeArguments(const Setting& setting, const std::optional<ProxyValue>& value)
{
    if (!value)
        return {QStringLiteral("reset"), setting.schema, setting.key};
    // value->data is passed verbatim as one argument, so it must already be in GVariant text form,
    // for example 'manual' with its quotes.
    return {QStringLiteral("set"), setting.schema, setting.key, value->data};
}

} // namespace

QStringList GnomeSystemProxy::settingNames() const
{
    QStringList names;
    for (const Setting& setting : settings())
        names.append(setting.name);
    return names;
}

QStringList GnomeSystemProxy::markerNames() const
{
    return {QStringLiteral("http.host"), QStringLiteral("http.port")};
}

std::vector<ProxyState::Entry> GnomeSystemProxy::clientValues(const ProxyState& user) const
{
    // The user's own direct hosts come first; text that does not parse as a string list yields
    // none, which leaves only kDirectHosts.
    QStringList direct;
    if (const ProxyValue* own = user.find(QStringLiteral("ignore-hosts")))
        direct = GVariantText::parseStringList(own->data).value_or(QStringList{});
    // Each of kDirectHosts is added once, after the user's hosts: a host the user already listed
    // keeps its place and is not repeated.
    for (const QString& host : kDirectHosts) {
        if (!direct.contains(host))
            direct.append(host);
    }
    // Ports are written as bare digits, which gsettings reads as integers, while hosts need
    // quoting as strings. The two markers, http.host and http.port, lead the list.
    const QString loopback = GVariantText::formatString(QStringLiteral("127.0.0.1"));
    // The mode goes last: the proxy takes effect once everything it needs is in place.
    return {
        {QStringLiteral("http.host"), value(QStringLiteral("http.host"), loopback)},
        {QStringLiteral("http.port"), value(QStringLiteral("http.port"), QStringLiteral("17809"))},
        {QStringLiteral("https.host"), value(QStringLiteral("https.host"), loopback)},
        {QStringLiteral("https.port"), value(QStringLiteral("https.port"), QStringLiteral("17809"))},
        {QStringLiteral("socks.host"), value(QStringLiteral("socks.host"), loopback)},
        {QStringLiteral("socks.port"), value(QStringLiteral("socks.port"), QStringLiteral("17808"))},
        {QStringLiteral("ignore-hosts"),
         value(QStringLiteral("ignore-hosts"), GVariantText::formatStringList(direct))},
        {QStringLiteral("mode"),
         value(QStringLiteral("mode"), GVariantText::formatString(QStringLiteral("manual")))},
    };
}

QCoro::Task<std::optional<ProxyValue>> GnomeSystemProxy::readSetting(QString name)
{
    const Setting& setting = knownSetting(name);
    const ProcessResult result = co_await runTool(Platform::gsettingsProgram(), getArguments(setting));
    // gsettings fails only for a schema or key that this system lacks.
    if (result.crashed || result.exitCode != 0)
        co_return std::nullopt;
    // gsettings ends its output with a line feed; only that one character is removed, so the rest
    // stays exactly as printed, for example 'manual'.
    QString text = QString::fromUtf8(result.standardOutput);
    if (text.endsWith(u'\n'))
        text.chop(1);
    co_return ProxyValue{.type = setting.type, .data = text};
}

QCoro::Task<> GnomeSystemProxy::writeSetting(QString name, std::optional<ProxyValue> value)
{
    const Setting& setting = knownSetting(name);
    const ProcessResult result =
        co_await runTool(Platform::gsettingsProgram(), writeArguments(setting, value));
    // A crash or a non-zero exit throws StateError here, whereas readSetting treats the same
    // outcome as an absent value.
    if (result.crashed || result.exitCode != 0)
        throw StateError(QStringLiteral("Не удалось записать настройку системного proxy."));
}

QCoro::Task<> GnomeSystemProxy::announceChange()
{
    // GSettings tells every program that watches the schema by itself.
    co_return;
}

bool GnomeSystemProxy::sameValue(const QString& name, const ProxyValue& a, const ProxyValue& b) const
{
    // gsettings may print a value in another form than it was written in (quotes,
    // escapes, "@as []"), so values are compared by what they mean.
    const Setting* setting = settingNamed(name);
    // settingNamed is used rather than knownSetting, so an unknown name gets an empty type and
    // falls through to a plain text comparison instead of throwing.
    const QString type = setting ? setting->type : QString();
    // For example, 'manual' and "manual" are equal as strings, 8080 and int32 8080 are equal as
    // integers, and @as [] and [] are equal as empty lists.
    if (type == u"s") {
        const auto left = GVariantText::parseString(a.data);
        const auto right = GVariantText::parseString(b.data);
        if (left && right)
            return *left == *right;
    } else if (type == u"i") {
        const auto left = GVariantText::parseInteger(a.data);
        const auto right = GVariantText::parseInteger(b.data);
        if (left && right)
            return *left == *right;
    } else if (type == u"as") {
        const auto left = GVariantText::parseStringList(a.data);
        const auto right = GVariantText::parseStringList(b.data);
        if (left && right)
            return *left == *right;
    }
    // Reached when the type is unknown or either side does not parse; then only identical text
    // counts as the same.
    return a.data == b.data;
}
