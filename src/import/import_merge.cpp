/*
 * Applies an imported subscription to the stored profiles and words the outcome for the settings
 * page. An import appends new profiles under a group id, deduplicated by group id plus dedupeKey.
 * A refresh replaces one group's profiles in place and counts what came and went by dedupeKey
 * alone. The summary helpers put those counts into Russian phrases. importErrorText masks every
 * web address in a failure's text, then hides the token-bearing parts of the pasted address.
 */
#include "import/import_merge.h"

#include "import/subscription_import_result.h"
#include "import/vless_profile_import.h"
#include "model/app_settings.h"
#include "platform/errors.h"
#include "platform/russian_plural.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// The group id is part of the key, so the same server imported into two groups is kept in each.
QString mergeKey(const VlessProfile& profile)
{
    return profile.subscriptionGroupId + u'/' + profile.dedupeKey();
}

// Everything of a web address after its authority, and its user info: the parts that
// may carry a token.
QStringList secretParts(const QString& importedText)
{
    // Group 1 is the authority, up to the first slash, query, fragment or white space; group 2 is
    // everything after it up to the next white space.
    static const QRegularExpression address(QStringLiteral("\\A\\s*https?://([^/?#\\s]*)([^\\s]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = address.match(importedText);
    if (!match.hasMatch())
        return {};
    QStringList parts;
    const QString authority = match.captured(1);
    // The user info is whatever precedes the last "@"; an "@" in first place yields no part.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at > 0)
        parts << authority.left(at);
    const QString rest = match.captured(2);
    // A rest of only "/" is skipped. A longer rest is kept both as written and percent-decoded,
    // since either form may appear in an error text.
    if (rest.size() > 1)
        parts << rest << QUrl::fromPercentEncoding(rest.toUtf8());
    // Short pieces ("/sub") hide nothing worth hiding and would mangle ordinary words.
    parts.removeIf([](const QString& part) { return part.size() < 6; });
    parts.removeDuplicates();
    // The longest first, so a decoded form does not leave pieces of an encoded one.
    std::sort(parts.begin(), parts.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return parts;
}

QString addedText(qsizetype added)
{
    // The three forms go in the order the header's examples show: "1 новый узел добавлен" takes
    // the first and "3 новых узла добавлено" the second.
    return RussianPlural::count(added, QStringLiteral("новый узел добавлен"),
                                QStringLiteral("новых узла добавлено"),
                                QStringLiteral("новых узлов добавлено"));
}

QString skippedText(qint64 skipped)
{
    return RussianPlural::count(skipped, QStringLiteral("неподдерживаемый/повторный пропущен"),
                                QStringLiteral("неподдерживаемых/повторных пропущено"),
                                QStringLiteral("неподдерживаемых/повторных пропущено"));
}

} // namespace

MergedProfiles mergeImportedProfiles(const QList<VlessProfile>& stored, QList<VlessProfile> imported,
                                     const QString& groupId)
{
    MergedProfiles merged;
    merged.profiles.reserve(stored.size() + imported.size());
    QSet<QString> keys;
    keys.reserve(stored.size() + imported.size());
    // Unusable stored profiles are dropped here rather than carried forward, so an import also
    // clears them out of the settings.
    for (const VlessProfile& profile : stored) {
        if (!profile.isUsable())
            continue;
        merged.profiles.append(profile);
        keys.insert(mergeKey(profile));
    }
    const qsizetype oldCount = merged.profiles.size();
    for (VlessProfile& profile : imported) {
        profile.subscriptionGroupId = groupId;
        QString key = mergeKey(profile);
        // The key set already holds the stored profiles and every imported one taken so far, so a
        // duplicate within the import itself is skipped too.
        if (keys.contains(key))
            continue;
        keys.insert(std::move(key));
        merged.profiles.append(std::move(profile));
    }
    // Example: 3 usable stored profiles and 5 imported ones, 2 of which repeat stored keys, give 6
    // profiles and added = 3.
    merged.added = merged.profiles.size() - oldCount;
    return merged;
}

qsizetype applyImport(AppSettings& settings, const SubscriptionImportResult& result, const QString& groupId)
{
    MergedProfiles merged = mergeImportedProfiles(settings.profiles, result.profiles, groupId);
    settings.profiles = std::move(merged.profiles);
    // The active profile index is set to 0 only after the group has been selected.
    settings.selectSubscription(groupId);
    settings.activeProfileIndex = 0;
    return merged.added;
}

RefreshedGroup applyRefresh(AppSettings& settings, const SubscriptionImportResult& result,
                            const QString& groupId)
{
    QSet<QString> before;
    qsizetype place = -1;
    QList<VlessProfile> kept;
    kept.reserve(settings.profiles.size() + result.profiles.size());
    // Profiles of other groups are moved into kept in order. place becomes the number already kept
    // when the group's first profile is met. Example: [A g1, B g2, C g2, D g1] refreshed for g2
    // leaves [A, D] with place 1, so the fresh servers land between A and D.
    for (VlessProfile& profile : settings.profiles) {
        if (profile.subscriptionGroupId != groupId) {
            kept.append(std::move(profile));
            continue;
        }
        if (place < 0)
            place = kept.size();
        before.insert(profile.dedupeKey());
    }
    if (place < 0)
        place = kept.size();
    RefreshedGroup refreshed;
    QSet<QString> after;
    QList<VlessProfile> fresh = result.profiles;
    for (VlessProfile& profile : fresh) {
        profile.subscriptionGroupId = groupId;
        const QString key = profile.dedupeKey();
        after.insert(key);
        // A fresh server counts as added when its dedupeKey was not in the group before. The loop
        // below counts as removed each old key the fresh list lacks.
        refreshed.added += before.contains(key) ? 0 : 1;
    }
    for (const QString& key : std::as_const(before))
        refreshed.removed += after.contains(key) ? 0 : 1;
    // Default profiles open a gap of the right size at place, then the fresh ones are moved over
    // them, so the group keeps its position.
    kept.insert(place, fresh.size(), VlessProfile{});
    std::move(fresh.begin(), fresh.end(), kept.begin() + place);
    settings.profiles = std::move(kept);
    return refreshed;
}

QString refreshSummaryText(const RefreshedGroup& refreshed, qint64 skipped)
{
    return QStringLiteral("Подписка обновлена: ") + addedText(refreshed.added) + QStringLiteral(", ") +
           RussianPlural::count(refreshed.removed, QStringLiteral("узел удалён"),
                                QStringLiteral("узла удалено"), QStringLiteral("узлов удалено")) +
           QStringLiteral(" · ") + skippedText(skipped);
}

QString importSummaryText(qsizetype added, qint64 skipped)
{
    return addedText(added) + QStringLiteral(" · ") + skippedText(skipped);
}

QString importErrorText(const std::exception_ptr& failure, const QString& importedText)
{
    QString text = errorText(failure);
    // Any address in the message (the platform names the one it failed on, which may be
    // a redirect's target) becomes its label.
    static const QRegularExpression anyAddress(QStringLiteral("https?://[^\\s\"'<>]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString masked;
    qsizetype from = 0;
    // Text between matches is copied as it is, and each match is replaced by its safeSource label.
    // The tail after the last match is appended after the loop.
    for (auto it = anyAddress.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        masked += QStringView(text).sliced(from, match.capturedStart() - from);
        masked += VlessProfileImport::safeSource(match.captured());
        from = match.capturedEnd();
    }
    masked += QStringView(text).sliced(from);
    // And the pasted address's own path, query and user info, wherever else they appear.
    for (const QString& part : secretParts(importedText))
        masked.replace(part, QStringLiteral("…"));
    return masked;
}
