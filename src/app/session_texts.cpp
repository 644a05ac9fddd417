/*
 * Builds every message the session shows or logs: each function joins fixed text with the caller's
 * values (profile and file names, ports, counts, failures) and returns a new QString, keeping no
 * state. A few build on others: configRefusedWithCode goes through configRefused, and
 * connectedLine and systemProxyUnchanged add the shared ports hint when the system proxy is left
 * alone. shortFailure cuts a failure down to what the notification bar should hold. Counts go
 * through RussianPlural so that the noun agrees with the number, and leftOutLines asks
 * ConfigBuilder which selected servers the written configuration leaves out.
 */
#include "app/session_texts.h"

#include "app/core_output_lines.h"
#include "model/app_settings.h"
#include "platform/errors.h"
#include "platform/russian_plural.h"
#include "xray/config_builder.h"

namespace SessionTexts {

namespace {

// Without a system proxy to point at the core, the user is told how to reach it.
const QString kPortsHint =
    QStringLiteral("Программы могут использовать HTTP 127.0.0.1:17809 или SOCKS 127.0.0.1:17808.");

// The window's bar grows to a whole message, so a failure is cut only where the core
// would fill it with its chain of steps.
constexpr qsizetype kLongestShortFailure = 400;

} // namespace

// Rethrows the stored exception only to learn its type, so failure must hold one: rethrowing a
// null exception_ptr is undefined. Both paths cut the text with CoreOutputLines::gist to at most
// kLongestShortFailure (400) characters.
QString shortFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        // An AppError gives its own message(), not the text errorText builds for it.
        return CoreOutputLines::gist(error.message(), kLongestShortFailure);
    } catch (...) {
    }
    // The empty catch-all lets every other exception type reach this line, where errorText formats
    // it from the exception_ptr itself.
    return CoreOutputLines::gist(errorText(failure), kLongestShortFailure);
}

QString cannotStartTitle()
{
    return QStringLiteral("Zykvorn не запущен");
}

// The folders are joined with "; " in the order given. SingleInstance::claim passes every folder
// whose lock file it could not create.
QString instanceLockImpossible(const QStringList& folders)
{
    return QStringLiteral(
               "Zykvorn не может запуститься: не удалось создать файл блокировки, который "
               "не даёт двум копиям программы работать с одними настройками, ни в одной из папок: ") +
           folders.join(QStringLiteral("; ")) +
           QStringLiteral(
               ". Проверьте, что папка данных доступна для записи и на диске есть свободное место.");
}

// The lock file's path ends the text so the user can find it. The caller passes it with native
// separators.
QString instanceNotAnswering(const QString& lockFile)
{
    return QStringLiteral("Zykvorn уже запущен с этой папкой данных, но не отвечает. Закройте его окно или "
                          "завершите процесс, затем запустите программу снова. Файл блокировки: ") +
           lockFile;
}

QString leftoverCoreEnded()
{
    return QStringLiteral("Завершён Xray, оставшийся от прошлого запуска.");
}

QString settingsUnreadable(const QString& file, const QString& readFailure)
{
    return QStringLiteral("Не удалось прочитать файл настроек ") + file + QStringLiteral(" (") + readFailure +
           QStringLiteral("). Загружены настройки по умолчанию; изменения не будут сохранены, "
                          "чтобы не затереть этот файл.");
}

QString settingsDamagedCopied()
{
    return QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                          "копия файла сохранена как settings.json.damaged.");
}

QString settingsDamagedNotCopied(const QString& copyFailure)
{
    return QStringLiteral("Файл настроек повреждён: загружены настройки по умолчанию, "
                          "копию файла сохранить не удалось: ") +
           copyFailure;
}

// Starts in lower case because SettingsKeeper::saveSettingsFile passes it as the reason inside
// settingsNotSaved, after its colon.
QString settingsFileLocked(const QString& file)
{
    return QStringLiteral("файл ") + file +
           QStringLiteral(" не удалось прочитать при запуске, и он не будет перезаписан.");
}

QString settingsNotSaved(const QString& reason)
{
    // The reason is appended as given: either the locked-file text or an AppError message to which
    // the keeper has added a full stop.
    return QStringLiteral("Настройки не сохранены: ") + reason;
}

QString coreNotFound()
{
    return QStringLiteral("Xray core не найден");
}

QString coreFound(const QString& version)
{
    // An empty version gives the "version unknown" wording instead of a bare "Xray core " with
    // nothing after it.
    return QStringLiteral("Xray core ") +
           (version.isEmpty() ? QStringLiteral("(версия неизвестна)") : version);
}

QString noServer()
{
    return QStringLiteral("Добавь ссылку VLESS Reality в подключении.");
}

// SettingsKeeper::validate checks each candidate for server, then UUID, then transport, and
// returns the first of these messages that applies.
QString badServerOrPort(const QString& profile)
{
    return QStringLiteral("Профиль ") + profile + QStringLiteral(" содержит некорректный сервер или порт.");
}

QString noUuid(const QString& profile)
{
    return QStringLiteral("В профиле ") + profile + QStringLiteral(" не указан UUID.");
}

QString unsupportedTransport(const QString& profile)
{
    return QStringLiteral("Сеть/защита профиля ") + profile + QStringLiteral(" не поддерживается.");
}

// Used only when every candidate is refused. The refusal is CoreAcceptance's reason for the first
// candidate, named with it.
QString noNodeAccepted(const QString& profile, const QString& refusal)
{
    return QStringLiteral("Xray не примет ни одного узла выбранной подписки. Профиль ") + profile +
           QStringLiteral(": ") + refusal;
}

QString notADomain()
{
    return QStringLiteral("Это не домен. Введи имя вида example.com.");
}

QString domainListed(const QString& domain)
{
    return QStringLiteral("Домен ") + domain + QStringLiteral(" уже в списке.");
}

QStringList leftOutLines(const AppSettings& settings)
{
    QStringList lines;
    // One line per left-out node, its name then its reason. The list is empty when the
    // configuration keeps every selected server.
    for (const LeftOutNode& node : ConfigBuilder::leftOutNodes(settings))
        lines.append(QStringLiteral("Узел ") + node.name + QStringLiteral(" пропущен: ") + node.reason);
    return lines;
}

QString balancerChecks(qsizetype nodeCount)
{
    return QStringLiteral("Автовыбор по реальному ping: Xray проверяет ") + RussianPlural::nodes(nodeCount) +
           u'.';
}

QString portTaken(quint16 port, bool socks)
{
    return QStringLiteral("Порт 127.0.0.1:%1 (%2) занят другой программой. Закрой её или "
                          "освободи порт и подключись снова.")
        .arg(port)
        .arg(socks ? QStringLiteral("SOCKS") : QStringLiteral("HTTP"));
}

QString portReserved(quint16 port, bool socks)
{
    // Same placeholders as portTaken, with the same order of arg calls.
    return QStringLiteral(
               "Порт 127.0.0.1:%1 (%2) зарезервирован Windows (так делают Hyper-V, WSL и Docker), "
               "и Xray не может его занять. Посмотри занятые диапазоны командой «netsh interface "
               "ipv4 show excludedportrange protocol=tcp»; обычно помогает перезапуск службы winnat "
               "(«net stop winnat», затем «net start winnat» в командной строке администратора) или "
               "перезагрузка компьютера.")
        .arg(port)
        .arg(socks ? QStringLiteral("SOCKS") : QStringLiteral("HTTP"));
}

QString coreCrashedAtStart()
{
    return QStringLiteral("Xray неожиданно остановился сразу после запуска.");
}

QString coreExitedAtStart(int code)
{
    // The exit code fills %1. A crash has no code and goes to coreCrashedAtStart instead.
    return QStringLiteral("Xray завершился сразу после запуска (код %1).").arg(code);
}

QString coreExitedWhileProxyChanged()
{
    return QStringLiteral("Xray завершился во время включения системного proxy.");
}

QString connectInterrupted()
{
    return QStringLiteral("Подключение прервано.");
}

QString connectStoppedByClose()
{
    return QStringLiteral("Подключение прервано: окно закрывается.");
}

QString connectedLine(qsizetype nodeCount, qint64 tunnelMs, Platform::SystemProxyFacility facility)
{
    // The shared prefix carries the node count and the tunnel's round trip. For example, 3 nodes
    // and 142 ms give "(3 узла); HTTPS RTT 142 мс.".
    const QString connected = QStringLiteral("Xray подключён через auto leastPing (") +
                              RussianPlural::nodes(nodeCount) +
                              QStringLiteral("); HTTPS RTT %1 мс.").arg(tunnelMs);
    // Only none and windowsMachinePolicy mean the system proxy was left alone. Both append
    // kPortsHint so the user can still point programs at the core.
    switch (facility) {
    case Platform::SystemProxyFacility::none:
        return connected + QStringLiteral(" Системный proxy не изменён: на этой системе нет его настроек. ") +
               kPortsHint;
    case Platform::SystemProxyFacility::windowsMachinePolicy:
        return connected +
               QStringLiteral(
                   " Системный proxy не изменён: групповая политика задаёт его для всего компьютера "
                   "(ProxySettingsPerUser = 0), и менять его может только администратор. ") +
               kPortsHint;
    // Every other facility value is reported as the system proxy having been switched on.
    default:
        return connected + QStringLiteral(" Системный proxy включён.");
    }
}

QString systemProxyUnchanged(Platform::SystemProxyFacility facility)
{
    // Only machine policy gets its own reason. Every other facility gets the general text, and
    // both end with the ports hint.
    if (facility == Platform::SystemProxyFacility::windowsMachinePolicy)
        return QStringLiteral(
                   "Системный proxy не изменён: его задаёт для всего компьютера групповая политика. ") +
               kPortsHint;
    return QStringLiteral("Системный proxy не изменён. ") + kPortsHint;
}

QString connectFailedLog(const QString& failure)
{
    return QStringLiteral("Ошибка запуска: ") + failure;
}

QString connectFailed(const QString& shortFailure)
{
    return QStringLiteral("Не удалось подключиться: ") + shortFailure;
}

QString disconnected(bool systemProxyRestored)
{
    // The restore is mentioned only when the caller says the system proxy was put back.
    return systemProxyRestored ? QStringLiteral("Xray остановлен, системный proxy восстановлен.")
                               : QStringLiteral("Xray остановлен.");
}

QString disconnectFailedLog(const QString& failure)
{
    return QStringLiteral("Ошибка остановки: ") + failure;
}

QString disconnectFailed(const QString& shortFailure)
{
    return QStringLiteral("Не удалось отключиться: ") + shortFailure;
}

QString coreEnded(bool crashed, int code)
{
    // A crash has no exit code (see CoreExit), so the code is shown only for an ordinary exit.
    return crashed ? QStringLiteral("Xray неожиданно остановился.")
                   : QStringLiteral("Xray завершился с кодом %1.").arg(code);
}

QString coreEndedNotice(const QString& ended, bool systemProxyRestored)
{
    // ended is a finished sentence, such as one from coreEnded. The appended sentence says either
    // that the proxy was restored or that the connection was dropped.
    return ended + (systemProxyRestored ? QStringLiteral(" Системный proxy восстановлен.")
                                        : QStringLiteral(" Соединение разорвано."));
}

QString nodeFailedCoreCheck(const QString& node, const QString& gist)
{
    return QStringLiteral("Узел ") + node + QStringLiteral(" не прошёл проверку ядра: ") + gist;
}

QString closingWhileConnecting()
{
    return QStringLiteral("Подключение прерывается, окно закроется через мгновение.");
}

QString configCheckFailed(const QString& failure)
{
    return QStringLiteral("Ошибка проверки: ") + failure;
}

QString configAccepted()
{
    return QStringLiteral("Xray принял конфигурацию.");
}

QString configRefused(const QString& verdictGist)
{
    return QStringLiteral("Xray отклонил конфигурацию: ") + verdictGist;
}

QString configRefusedWithCode(int code)
{
    // The code is wrapped as the verdict, so the refusal wording lives in configRefused alone.
    // Code 1, for example, gives "Xray отклонил конфигурацию: код 1".
    return configRefused(QStringLiteral("код %1").arg(code));
}

QString latencyCheckStarted(qsizetype nodeCount)
{
    // RussianPlural::count is given three noun forms to choose from by nodeCount. The limit of
    // three processes is fixed text, not computed here.
    return QStringLiteral("HTTPS RTT: проверка ") +
           RussianPlural::count(nodeCount, QStringLiteral("узла"), QStringLiteral("узлов"),
                                QStringLiteral("узлов")) +
           QStringLiteral(", максимум 3 процесса.");
}

QString latencyBest(qint64 ms, const QString& server)
{
    // %1 takes the milliseconds and %2 the server, in that order.
    return QStringLiteral("Лучший HTTPS RTT: %1 мс · %2.").arg(ms).arg(server);
}

QString latencyStopped()
{
    return QStringLiteral("HTTPS RTT: проверка остановлена.");
}

QString latencyNoneReachable()
{
    return QStringLiteral("HTTPS RTT: узлы выбранной подписки недоступны.");
}

QString latencyFailed(const QString& failure)
{
    return QStringLiteral("Не удалось проверить соединение: ") + failure;
}

QString latencyFailedLog(const QString& failure)
{
    return QStringLiteral("Ping не прошёл: ") + failure;
}

QString importInterrupted()
{
    return QStringLiteral("Импорт прерван.");
}

QString refreshFailed(const QString& failure)
{
    return QStringLiteral("не удалось: ") + failure;
}

QString subscriptionRefreshed(const QString& label, const QString& outcome)
{
    return QStringLiteral("Обновление подписки ") + label + QStringLiteral(": ") + outcome;
}

QString dataListMissing(const QString& rule, const QString& file)
{
    // Keeps what follows the first colon of the rule: "geosite:example" gives "example". With no
    // colon, indexOf returns -1 and mid(0) keeps the whole rule.
    return QStringLiteral("В ") + file + QStringLiteral(" нет списка ") + rule.mid(rule.indexOf(u':') + 1) +
           QStringLiteral(
               ", а он нужен для «Российские сайты напрямую». Положи рядом с Xray свежие geoip.dat "
               "и geosite.dat или выключи этот переключатель в настройках.");
}

QString loginStartNotChanged(const QString& reason)
{
    return QStringLiteral("Автозапуск не изменён: ") + reason;
}

QString trayHintTitle()
{
    return QStringLiteral("Zykvorn работает в трее");
}

QString trayHintMessage()
{
    return QStringLiteral("Окно скрыто, подключение не прервано. Открыть окно — щелчок по значку, "
                          "закрыть клиент — «Выход» в его меню.");
}

QString subscriptionExpired(const QString& label)
{
    // The label is shown inside guillemets, as given, with nothing trimmed or escaped.
    return QStringLiteral("Подписка «") + label + QStringLiteral("» истекла: продлите её у провайдера.");
}

QString subscriptionTrafficUsedUp(const QString& label)
{
    return QStringLiteral("Трафик подписки «") + label +
           QStringLiteral("» исчерпан: пополните его у провайдера.");
}

} // namespace SessionTexts
