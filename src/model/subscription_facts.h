#pragma once

// What a subscription's provider tells about it in the headers of its download: the
// traffic used and allowed, when it ends, its name and how often to fetch it again.

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// From "subscription-userinfo". Every number is a non-negative count.
struct SubscriptionUsage {
    qint64 upload = 0;   // bytes
    qint64 download = 0; // bytes
    qint64 total = 0;    // bytes allowed; 0: no limit
    qint64 expire = 0;   // Unix seconds; 0: no end

    // Upload and download together, held at the largest count rather than wrapping.
    qint64 used() const;
    bool limited() const { return total > 0; }
    // Bytes left of a limited total, never below 0.
    qint64 remaining() const;
    bool exhausted() const { return limited() && used() >= total; }
    // The end as a moment; none when there is no end or it lies beyond any calendar the
    // client shows (past the year 9999), which it treats as no end.
    std::optional<QDateTime> end() const;
    bool expiredAt(const QDateTime& now) const;

    bool operator==(const SubscriptionUsage&) const = default;
};

struct SubscriptionFacts {
    std::optional<SubscriptionUsage> usage{};
    // The provider's name for the subscription, cleaned; empty when it gave none.
    QString title{};
    // Hours between fetches, 1 to 168; none: the client's own interval.
    std::optional<int> updateIntervalHours{};

    static constexpr int kMinIntervalHours = 1;
    static constexpr int kMaxIntervalHours = 168;
    // A subscription that names no interval is fetched again this long after the last fetch.
    static constexpr std::chrono::hours kDefaultInterval{12};

    std::chrono::hours refreshInterval() const
    {
        return updateIntervalHours ? std::chrono::hours(*updateIntervalHours) : kDefaultInterval;
    }
    bool empty() const { return !usage && title.isEmpty() && !updateIntervalHours; }

    bool operator==(const SubscriptionFacts&) const = default;
};
