// WinINet's own per-connection options, for the Windows build only.

#include "sysproxy/wininet_options.h"

#ifdef Q_OS_WIN

#include "platform/errors.h"

#include <array>
#include <ras.h>
#include <raserror.h>
#include <vector>
#include <windows.h>
#include <wininet.h>

namespace {

const QString kReadFailed = QStringLiteral("Не удалось прочитать настройки системного proxy.");
const QString kWriteFailed = QStringLiteral("Не удалось записать настройку системного proxy.");

// Takes ownership of a string WinINet allocated for the caller and frees it after copying. A null
// pointer means the option is unset, which stays apart from an empty but set value.
std::optional<QString> takeText(wchar_t* text)
{
    if (!text)
        return std::nullopt;
    QString value = QString::fromWCharArray(text);
    ::GlobalFree(text);
    return value;
}

// The user's dial-up, PPPoE and VPN entries; none on a machine without the remote access
// service. Asked once for the size, then for all of them.
std::vector<RASENTRYNAMEW> dialUpEntries()
{
    RASENTRYNAMEW first{};
    first.dwSize = sizeof(RASENTRYNAMEW);
    DWORD bytes = sizeof(RASENTRYNAMEW);
    DWORD count = 0;
    // The first call has room for a single entry: success means zero or one entry, and
    // ERROR_BUFFER_TOO_SMALL puts the needed size into bytes.
    const DWORD result = ::RasEnumEntriesW(nullptr, nullptr, &first, &bytes, &count);
    if (result == ERROR_SUCCESS)
        return count > 0 ? std::vector<RASENTRYNAMEW>{first} : std::vector<RASENTRYNAMEW>{};
    // Any other error, such as a missing remote access service, counts as having no entries.
    if (result != ERROR_BUFFER_TOO_SMALL)
        return {};
    // One spare element is added; a need of three entries' bytes gives four elements. Every
    // element carries dwSize, because the call checks the size of the structure it is given.
    std::vector<RASENTRYNAMEW> entries(bytes / sizeof(RASENTRYNAMEW) + 1);
    for (RASENTRYNAMEW& entry : entries)
        entry.dwSize = sizeof(RASENTRYNAMEW);
    bytes = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEW));
    if (::RasEnumEntriesW(nullptr, nullptr, entries.data(), &bytes, &count) != ERROR_SUCCESS)
        return {};
    std::vector<RASENTRYNAMEW> listed;
    // The count is capped at the vector's size, so a larger count never indexes past the buffer.
    for (DWORD i = 0; i < count && i < entries.size(); ++i)
        listed.push_back(entries[i]);
    return listed;
}

class SystemWinInetOptions final : public WinInetOptions {
public:
    QStringList connections() override
    {
        // The LAN comes first under an empty name; empty and repeated entry names are skipped, so
        // each connection is listed once.
        QStringList names{QString()};
        for (const RASENTRYNAMEW& entry : dialUpEntries()) {
            const QString name = QString::fromWCharArray(entry.szEntryName);
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return names;
    }

    ConnectionProxy read(const QString& connection) override
    {
        // The flags as the settings dialog shows them, automatic detection included,
        // which the plain flags may leave out; systems that lack them answer the plain ones.
        for (const DWORD flagsOption : {DWORD(INTERNET_PER_CONN_FLAGS_UI), DWORD(INTERNET_PER_CONN_FLAGS)}) {
            std::array<INTERNET_PER_CONN_OPTIONW, 4> options{};
            options[0].dwOption = flagsOption;
            options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
            options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
            options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
            std::wstring name = connection.toStdWString();
            INTERNET_PER_CONN_OPTION_LISTW list{};
            list.dwSize = sizeof(list);
            // A null connection name selects the LAN; name lives until the end of the loop body,
            // past the query that uses its buffer.
            list.pszConnection = connection.isEmpty() ? nullptr : name.data();
            list.dwOptionCount = static_cast<DWORD>(options.size());
            list.pOptions = options.data();
            DWORD size = sizeof(list);
            // A failure with the UI flags moves on to the plain flags; only when both fail does
            // read throw.
            if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
                continue;
            ConnectionProxy proxy;
            proxy.connection = connection;
            // Under the UI option these flags can include kAutoDetect, which the plain flags may
            // leave out.
            proxy.flags = options[0].Value.dwValue;
            proxy.server = takeText(options[1].Value.pszValue);
            proxy.bypass = takeText(options[2].Value.pszValue);
            proxy.autoConfigUrl = takeText(options[3].Value.pszValue);
            return proxy;
        }
        throw StateError(kReadFailed);
    }

    void write(const ConnectionProxy& proxy) override
    {
        std::wstring name = proxy.connection.toStdWString();
        // These strings keep their buffers alive until InternetSetOptionW returns. An unset text
        // is passed as a null pointer and an empty one as an empty string, so the two stay
        // distinct when written.
        std::wstring server = proxy.server.value_or(QString()).toStdWString();
        std::wstring bypass = proxy.bypass.value_or(QString()).toStdWString();
        std::wstring autoConfigUrl = proxy.autoConfigUrl.value_or(QString()).toStdWString();
        std::array<INTERNET_PER_CONN_OPTIONW, 4> options{};
        // Flags are always written through the plain option, whichever option read them.
        options[0].dwOption = INTERNET_PER_CONN_FLAGS;
        options[0].Value.dwValue = proxy.flags;
        options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
        options[1].Value.pszValue = proxy.server ? server.data() : nullptr;
        options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
        options[2].Value.pszValue = proxy.bypass ? bypass.data() : nullptr;
        options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
        options[3].Value.pszValue = proxy.autoConfigUrl ? autoConfigUrl.data() : nullptr;
        INTERNET_PER_CONN_OPTION_LISTW list{};
        list.dwSize = sizeof(list);
        list.pszConnection = proxy.connection.isEmpty() ? nullptr : name.data();
        list.dwOptionCount = static_cast<DWORD>(options.size());
        list.pOptions = options.data();
        // All four options go in one call; a refusal throws and none of the remaining steps run.
        if (!::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)))
            throw StateError(kWriteFailed);
    }

    void announceChange() override
    {
        // What the two calls answer says nothing about the settings, which are written
        // already: a WinINet that cannot notify (wine's, for one) must not fail a connect.
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    }
};

} // namespace

WinInetOptions& WinInetOptions::system()
{
    // Created on the first call and kept for the rest of the program, so every caller shares one
    // object.
    static SystemWinInetOptions options;
    return options;
}

#endif
