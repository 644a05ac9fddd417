/*
 * Derives the figures shown for a subscription's traffic and end from the four counts read from
 * its headers: remaining() and exhausted() build on used(), and expiredAt() builds on end().
 */
#include "model/subscription_facts.h"

#include <limits>

namespace {

// 9999-12-31T23:59:59Z: QDateTime and the Russian date both stop at four-digit years.
constexpr qint64 kLastShownSecond = 253402300799;

} // namespace

qint64 SubscriptionUsage::used() const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(upload, download, &sum))
        return std::numeric_limits<qint64>::max();
    return sum;
}

qint64 SubscriptionUsage::remaining() const
{
    return limited() ? std::max<qint64>(0, total - used()) : 0;
}

std::optional<QDateTime> SubscriptionUsage::end() const
{
    // A negative expire, or one past the last second with a four-digit year, reads as no end, the
    // same as 0.
    if (expire <= 0 || expire > kLastShownSecond)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(expire, Qt::UTC);
}

bool SubscriptionUsage::expiredAt(const QDateTime& now) const
{
    const std::optional<QDateTime> moment = end();
    // Compares raw seconds, so a now equal to the end already counts as expired; without an end it
    // never expires.
    return moment && now.toSecsSinceEpoch() >= expire;
}
