/*
 * Holds the Russian messages the import shows when it refuses input, each returned as a QString
 * from an inline function. Most are whole sentences. Three begin with a space and are meant to be
 * appended after another message. Four take numbers or a reason to fill in.
 */
#pragma once

// The Russian messages with which the import refuses input. Each text is shown to the
// user exactly as written here.

#include <QString>

namespace ImportMessages {

inline QString notVlessLink()
{
    return QStringLiteral("Это некорректная ссылка VLESS.");
}

inline QString unsupportedVless()
{
    return QStringLiteral("Поддерживаются VLESS TCP с none/TLS/REALITY и XHTTP с TLS/REALITY.");
}

inline QString kwozRefused()
{
    return QStringLiteral(
        "Зашифрованные kwoz://crypt4/ и kwoz://crypt5/ ссылки требуют приватный ключ Kwoz. "
        "AES-зашифрованные тела HTTPS-подписок требуют ключ провайдера (параметр key= — только "
        "ID). Эти ключи не используются; импортируйте открытую HTTPS-подписку.");
}

inline QString crypt1Failed()
{
    // The text ends with a colon and a space, so whatever is appended to it reads as the reason.
    return QStringLiteral("Не удалось расшифровать локальную Yuxo crypt1 ссылку: ");
}

inline QString badImportWrapper()
{
    return QStringLiteral("Некорректная ссылка yuxo://import.");
}

inline QString overSizeLimit()
{
    return QStringLiteral("Подписка превышает лимит 10 МБ.");
}

inline QString httpStatus(int status)
{
    // Example: status 404 gives "Подписка ответила HTTP 404."
    return QStringLiteral("Подписка ответила HTTP ") + QString::number(status) + u'.';
}

inline QString encryptedBody()
{
    return QStringLiteral("Kwoz отправил AES-зашифрованное тело подписки (encrypt-tag). Нужен секретный ключ "
                          "провайдера; параметр key= является только идентификатором и не позволяет "
                          "расшифровать тело.");
}

inline QString noSupportedProfile()
{
    return QStringLiteral(
        "Подписка не содержит поддерживаемых профилей (0 поддержано). Принимаются VLESS TCP с "
        "none/TLS/REALITY и XHTTP с TLS/REALITY; другие протоколы пропускаются. Hysteria2, "
        "AmneziaWG, VMess, Trojan и Shadowsocks не поддерживаются.");
}

// Said after a refusal of a body: how much was read, so that a long paste that holds no
// server is not mistaken for a paste that was not read at all.
inline QString noServerAmongLines(qsizetype lines)
{
    // Example: 12 lines read gives " Прочитано строк: 12; поддерживаемых серверов среди них нет."
    return QStringLiteral(" Прочитано строк: %1; поддерживаемых серверов среди них нет.").arg(lines);
}

inline QString noServerAmongLinks(qsizetype lines, qsizetype links, const QString& firstReason)
{
    // The arguments fill %1, %2 and %3 in turn. firstReason goes in last, so any percent marker
    // inside it stays as written and is not replaced.
    return QStringLiteral(" Прочитано строк: %1, ссылок VLESS среди них: %2; ни одна не подошла. "
                          "Первая ссылка отклонена так: %3")
        .arg(lines)
        .arg(links)
        .arg(firstReason);
}

inline QString configurationServersRefused(qint64 count)
{
    // Begins with a space like the two above, so it follows a refusal; a count of 3 ends the text
    // with "отклонено: 3."
    return QStringLiteral(" Серверов в JSON-конфигурации отклонено: %1.").arg(count);
}

inline QString tooManyProfiles()
{
    return QStringLiteral("Подписка содержит более 5000 поддерживаемых узлов.");
}

inline QString linksButNoProfile()
{
    return QStringLiteral("Подписка содержит ссылки, но нет поддерживаемых VLESS Xray профилей.");
}

inline QString crypt1Prefix()
{
    return QStringLiteral("Некорректный префикс yuxo://crypt1.");
}

inline QString crypt1Size()
{
    return QStringLiteral("Некорректный размер полезной нагрузки crypt1.");
}

inline QString crypt1Data()
{
    return QStringLiteral("Некорректные данные Yuxo crypt1 (нужна версия 1 и url).");
}

} // namespace ImportMessages
