/*
 * Turns one connection's proxy options into JSON and back, and picks the WinINet object the rest
 * of the code talks to. toJson writes every field, with unset texts as null. fromJson needs a text
 * connection name and flags that fit in 32 bits, and rejects any text field that is present but
 * not a string. current() hands out the object given to replaceForTests while there is one;
 * otherwise it returns the Windows build's system options, or throws PlatformError elsewhere.
 */
#include "sysproxy/wininet_options.h"

#include "platform/errors.h"

namespace {

// While non-null, current() returns this object instead of the system's options;
// replaceForTests(nullptr) resets it.
WinInetOptions* g_replacement = nullptr;

Json optionalText(const std::optional<QString>& text)
{
    return text ? JsonText::fromQString(*text) : Json(nullptr);
}

// Nothing for null; a member of another type than text makes the whole record unreadable.
bool readOptionalText(const Json& document, const char* key, std::optional<QString>& text)
{
    const Json* value = JsonText::member(document, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    // A present string sets the text even when it is empty, so an empty value survives a round
    // trip as set and empty.
    text = JsonText::textOf(*value);
    return true;
}

} // namespace

Json ConnectionProxy::toJson() const
{
    Json document = Json::object();
    document["connection"] = JsonText::fromQString(connection);
    document["flags"] = flags;
    document["server"] = optionalText(server);
    document["bypass"] = optionalText(bypass);
    document["autoConfigUrl"] = optionalText(autoConfigUrl);
    return document;
}

std::optional<ConnectionProxy> ConnectionProxy::fromJson(const Json& document)
{
    if (!document.is_object())
        return std::nullopt;
    const Json* connection = JsonText::member(document, "connection");
    const Json* flags = JsonText::member(document, "flags");
    // Flags must be a non-negative integer no larger than 0xffffffff: 3 (kDirect | kProxy) passes,
    // while 4294967296 and -1 make the whole record unreadable rather than being cut down.
    if (!connection || !connection->is_string() || !flags || !flags->is_number_unsigned() ||
        flags->get<std::uint64_t>() > 0xffffffffu)
        return std::nullopt;
    ConnectionProxy proxy;
    proxy.connection = JsonText::textOf(*connection);
    proxy.flags = static_cast<quint32>(flags->get<std::uint64_t>());
    if (!readOptionalText(document, "server", proxy.server) ||
        !readOptionalText(document, "bypass", proxy.bypass) ||
        !readOptionalText(document, "autoConfigUrl", proxy.autoConfigUrl))
        return std::nullopt;
    return proxy;
}

WinInetOptions& WinInetOptions::current()
{
    if (g_replacement)
        return *g_replacement;
#ifdef Q_OS_WIN
    return system();
#else
    throw PlatformError(QStringLiteral("WinINet есть только в Windows."));
#endif
}

void WinInetOptions::replaceForTests(WinInetOptions* options)
{
    g_replacement = options;
}
