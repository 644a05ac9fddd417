/*
 * Turns a subscription's usage into short Russian phrases, each flagged as a warning or not. parts
 * always puts the traffic phrase first and adds the end phrase when usage has an end. ofGroup
 * finds a group's usage through the settings. joined gives the phrases as one accessible text, and
 * draw lays them out on a single line, stopping at the first later phrase that does not fit.
 */
#include "ui/subscription_facts_text.h"

#include "model/app_settings.h"
#include "platform/russian_plural.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <array>
#include <cmath>

namespace SubscriptionFactsText {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QString oneDecimal(double value)
{
    // The Russian locale writes a decimal comma, and without group separators a value such as
    // 1023,5 is written with no space inside it.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = russian.toString(value, 'f', 1);
    // A whole value loses its ",0": 100.0 becomes "100".
    if (text.endsWith(QStringLiteral(",0")))
        text.chop(2);
    return text;
}

QString longDate(const QDate& date)
{
    static const std::array<QString, 12> months{
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    return QString::number(date.day()) + u' ' + months[static_cast<std::size_t>(date.month() - 1)] + u' ' +
           QString::number(date.year());
}

} // namespace

QString bytes(qint64 count)
{
    static const std::array<QString, 5> units{QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                              QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    // Negative counts are treated as 0 bytes.
    count = std::max<qint64>(0, count);
    if (count < 1024)
        return QString::number(count) + u' ' + units[0];
    double value = static_cast<double>(count);
    std::size_t unit = 0;
    // A value that rounds up to 1024 of a unit is said in the next one: "1 МБ", not
    // "1024 КБ".
    while (unit + 1 < units.size() && std::round(value * 10) / 10 >= 1024) {
        value /= 1024;
        ++unit;
    }
    return oneDecimal(value) + u' ' + units[unit];
}

SubscriptionFactPart traffic(const SubscriptionUsage& usage)
{
    if (!usage.limited())
        return {QStringLiteral("Без ограничения трафика"), false};
    if (usage.exhausted())
        return {QStringLiteral("Трафик исчерпан"), true};
    return {QStringLiteral("Осталось ") + bytes(usage.remaining()) + QStringLiteral(" из ") +
                bytes(usage.total),
            false};
}

std::optional<SubscriptionFactPart> end(const SubscriptionUsage& usage, const QDateTime& now)
{
    const std::optional<QDateTime> moment = usage.end();
    if (!moment)
        return std::nullopt;
    if (usage.expiredAt(now))
        return SubscriptionFactPart{QStringLiteral("Подписка истекла"), true};
    const qint64 left = now.secsTo(*moment);
    if (left < kEndWarningSeconds) {
        // The day under way counts: half a day left is "1 день".
        const qint64 days = (left + 24 * 3600 - 1) / (24 * 3600);
        return SubscriptionFactPart{QStringLiteral("осталось ") +
                                        RussianPlural::count(days, QStringLiteral("день"),
                                                             QStringLiteral("дня"), QStringLiteral("дней")),
                                    true};
    }
    // The end moment is converted to local time before its date is taken, so the date shown is the
    // user's calendar day.
    return SubscriptionFactPart{QStringLiteral("до ") + longDate(moment->toLocalTime().date()), false};
}

QList<SubscriptionFactPart> parts(const SubscriptionUsage& usage, const QDateTime& now)
{
    QList<SubscriptionFactPart> all{traffic(usage)};
    if (std::optional<SubscriptionFactPart> ending = end(usage, now))
        all.append(std::move(*ending));
    return all;
}

QList<SubscriptionFactPart> ofGroup(const AppSettings& settings, const QString& groupId, const QDateTime& now)
{
    const SubscriptionSource* source = settings.sourceOf(groupId);
    if (!source || !source->facts.usage)
        return {};
    return parts(*source->facts.usage, now);
}

QString joined(const QList<SubscriptionFactPart>& parts)
{
    QStringList texts;
    for (const SubscriptionFactPart& part : parts)
        texts << part.text;
    return texts.join(kSeparator);
}

void draw(QPainter& painter, const QRectF& rect, const QFont& font, const QList<SubscriptionFactPart>& parts,
          QColor normal, QColor warning)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    qreal x = rect.left();
    // Each piece is drawn from the current x to the rectangle's right edge, and x then advances by
    // the piece's width.
    const auto piece = [&](const QString& text, QColor color) {
        painter.setPen(color);
        painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text);
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const SubscriptionFactPart& part = parts[i];
        const QColor color = part.warning ? warning : normal;
        if (i == 0) {
            // The first part is always drawn, cut to the full width when it is too long.
            piece(metrics.elidedText(part.text, Qt::ElideRight, rect.width()), color);
            continue;
        }
        // A later part is shown whole or not at all: a cut date says less than none.
        if (x + metrics.horizontalAdvance(kSeparator + part.text) > rect.right())
            return;
        piece(kSeparator, normal);
        piece(part.text, color);
    }
}

} // namespace SubscriptionFactsText
