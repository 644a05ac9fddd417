#pragma once

// What the window says about a subscription from its provider's facts: the traffic left
// ("Осталось 37,2 ГБ из 100 ГБ", "Без ограничения трафика", "Трафик исчерпан") and its end
// ("до 15 января 2027", "осталось 3 дня", "Подписка истекла"), the ones that call for the
// user's attention marked as warnings; and how such parts are drawn on one line.

#include "model/subscription_facts.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct AppSettings;
class QFont;
class QPainter;
class QRectF;

struct SubscriptionFactPart {
    QString text;
    // Drawn in the warning colour.
    bool warning = false;
    bool operator==(const SubscriptionFactPart&) const = default;
};

namespace SubscriptionFactsText {

// Under this much time left, the end is said as a count of days, as a warning.
inline constexpr qint64 kEndWarningSeconds = 7 * 24 * 3600;

// A count of bytes in 1024-based Russian units, one decimal where it is not ",0":
// "512 Б", "1,5 КБ", "37,2 ГБ", "100 ГБ"; beyond that, terabytes.
QString bytes(qint64 count);
// The traffic part.
SubscriptionFactPart traffic(const SubscriptionUsage& usage);
// The end part, in the local calendar; none for a subscription without an end.
std::optional<SubscriptionFactPart> end(const SubscriptionUsage& usage, const QDateTime& now);
// The traffic part, then the end part when there is one.
QList<SubscriptionFactPart> parts(const SubscriptionUsage& usage, const QDateTime& now);
// The parts for a group of the settings; none when its provider said nothing of traffic
// or end.
QList<SubscriptionFactPart> ofGroup(const AppSettings& settings, const QString& groupId,
                                    const QDateTime& now);
// The parts as one text, " · " between them.
QString joined(const QList<SubscriptionFactPart>& parts);

// Draws the parts on one line in the rectangle, left-aligned and vertically centred,
// " · " between them in the normal colour. The first part is cut with an ellipsis when
// it is too wide; a later part that does not fit whole is left out with the rest.
void draw(QPainter& painter, const QRectF& rect, const QFont& font, const QList<SubscriptionFactPart>& parts,
          QColor normal, QColor warning);

} // namespace SubscriptionFactsText
