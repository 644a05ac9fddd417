/*
 * Turns the home screen's session flags and counts into its Russian texts, colours and the pulse
 * dot's look, each function reading only its arguments and Theme constants. The order of the tests
 * in statusLine and pillLabel decides which text wins when several flags are set at once.
 */
#include "ui/home/home_texts.h"

#include "platform/russian_plural.h"
#include "ui/theme.h"

namespace HomeTexts {

QString statusLine(bool busy, bool pinging, bool connected, qsizetype usableNodeCount)
{
    // Tested first because busy alone also matches the next test: busy, connected and pinging all
    // true still give the disconnecting line.
    if (busy && connected)
        return QStringLiteral("ЗАЩИТА ОТКЛЮЧАЕТСЯ");
    if (busy)
        return QStringLiteral("АВТОПИНГ · ") + RussianPlural::nodes(usableNodeCount).toUpper();
    // Reached only when not busy, so a ping during a connect shows the autoping line instead.
    if (pinging)
        return QStringLiteral("ПРОВЕРКА ПИНГА");
    if (connected)
        return QStringLiteral("ЗАЩИТА ВКЛЮЧЕНА");
    return QStringLiteral("ГОТОВО К РАБОТЕ");
}

QRgb statusDotColor(bool connected)
{
    return connected ? Theme::kStatusConnected : Theme::kStatusIdle;
}

QString serversLine(qsizetype usableNodeCount)
{
    // Zero usable nodes gives the hint, never "AUTO · 0".
    if (usableNodeCount == 0)
        return QStringLiteral("Добавь профиль");
    return QStringLiteral("AUTO · ") + RussianPlural::nodes(usableNodeCount);
}

std::optional<QString> sessionLine(bool connected, const QString& sessionClock)
{
    if (!connected)
        return std::nullopt;
    return QStringLiteral("СЕССИЯ ") + sessionClock;
}

PillMark pillMark(bool busy)
{
    return busy ? PillMark::Spinner : PillMark::Power;
}

QString pillLabel(bool busy, bool connected)
{
    // While busy the label names the action under way: the connected flag picks its direction.
    if (busy)
        return connected ? QStringLiteral("ОТКЛЮЧЕНИЕ…") : QStringLiteral("ПОДКЛЮЧЕНИЕ…");
    return connected ? QStringLiteral("ОТКЛЮЧИТЬ") : QStringLiteral("ПОДКЛЮЧИТЬ");
}

QString pillAccessibleName(bool busy, bool connected)
{
    if (busy)
        return connected ? QStringLiteral("Отключение…") : QStringLiteral("Подключение…");
    return connected ? QStringLiteral("Отключить") : QStringLiteral("Подключить");
}

bool pillEnabled(bool busy, bool pinging)
{
    return !busy && !pinging;
}

QRgb pillInk(bool enabled)
{
    return enabled ? Theme::kPillInk : Theme::kPillInkDisabled;
}

PulseLook pulseLook(qreal v)
{
    // Values outside 0..1 are clamped, so 1.3 gives the same look as 1, namely base plus the whole
    // range.
    v = qBound<qreal>(0, v, 1);
    return {Theme::kPill.pulseOpacityBase + Theme::kPill.pulseOpacityRange * v,
            Theme::kPill.pulseScaleBase + Theme::kPill.pulseScaleRange * v};
}

QString pingLabel(bool animating)
{
    return animating ? QStringLiteral("ПРОВЕРЯЮ…") : QStringLiteral("ПРОВЕРИТЬ ПИНГ");
}

QRgb pingLabelColor(bool enabled)
{
    return enabled ? Theme::kPingLabel : Theme::kPingLabelDisabled;
}

std::optional<QString> pingResultLine(bool animating, std::optional<qint64> lastRttMs)
{
    // An engaged 0 still gives "0 мс"; only an empty optional or a running animation gives no
    // line.
    if (animating || !lastRttMs)
        return std::nullopt;
    return QString::number(*lastRttMs) + QStringLiteral(" мс");
}

} // namespace HomeTexts
