#include "app/settings_keeper.h"

#include "app/session_context.h"
#include "app/session_texts.h"
#include "model/core_acceptance.h"
#include "model/store.h"
#include "platform/detached_task.h"
#include "xray/config_builder.h"
#include "xray/geo_data_file.h"
#include "xray/xray_runtime.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

SettingsKeeper::SettingsKeeper(SessionContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

QString SettingsKeeper::adopt(LoadedSettings loaded)
{
    m_settings = std::move(loaded.settings);
    // From here on there is an active profile to read, whatever the file held.
    m_settings.ensureActiveProfile();
    m_loaded = true;
    QString said;
    if (loaded.unreadable) {
        m_locked = true;
        said = SessionTexts::settingsUnreadable(QDir::toNativeSeparators(Store::settingsFile()),
                                                loaded.readFailure);
    } else if (loaded.damaged && loaded.copyFailure.isEmpty()) {
        said = SessionTexts::settingsDamagedCopied();
    } else if (loaded.damaged) {
        said = SessionTexts::settingsDamagedNotCopied(loaded.copyFailure);
    }
    return said;
}

std::optional<QString> SettingsKeeper::validate() const
{
    const QString& customCore = m_settings.xrayPath;
    if (!customCore.trimmed().isEmpty() && !QFileInfo(customCore).isFile())
        return XrayRuntime::missingCustomCoreMessage();

    QList<VlessProfile> candidates;
    for (const VlessProfile& p : m_settings.selectedProfiles()) {
        if (!p.server.trimmed().isEmpty() || !p.uuid.trimmed().isEmpty())
            candidates.append(p);
    }
    if (candidates.isEmpty())
        return SessionTexts::noServer();

    for (const VlessProfile& p : candidates) {
        if (p.server.trimmed().isEmpty())
            return SessionTexts::badServerOrPort(p.name);
        if (p.uuid.trimmed().isEmpty())
            return SessionTexts::noUuid(p.name);
        if (p.network == u"xhttp" && p.security() == u"none")
            return SessionTexts::unsupportedTransport(p.name);
    }
    // A server the core would refuse (a port out of range, a network it does not know,
    // REALITY without its key, ...) is left out of the configuration, so that one stored
    // server never stops its group; a group left with none cannot connect. An empty short
    // id is valid.
    const auto refused = [](const VlessProfile& p) { return CoreAcceptance::refusal(p).has_value(); };
    if (std::all_of(candidates.cbegin(), candidates.cend(), refused))
        return SessionTexts::noNodeAccepted(candidates.first().name,
                                            *CoreAcceptance::refusal(candidates.first()));
    // Without a core nothing can run, and no server should look unreachable for it.
    return XrayRuntime::coreProblem(m_settings);
}

QCoro::Task<> SettingsKeeper::save()
{
    saveSettingsFile();
    co_await writeConfiguration();
}

QCoro::Task<QString> SettingsKeeper::writeConfiguration()
{
    co_return co_await ConfigBuilder::write(m_settings, &m_writtenConfiguration);
}

void SettingsKeeper::saveSettingsFile(bool tell)
{
    QString reason;
    if (m_locked) {
        reason = SessionTexts::settingsFileLocked(QDir::toNativeSeparators(Store::settingsFile()));
    } else {
        try {
            Store::saveNow(m_settings);
            m_unsaved = false;
            return;
        } catch (const AppError& error) {
            reason = error.message() + u'.';
        }
    }
    // Nothing is lost yet: the settings stay as they are in memory, and the next save
    // that succeeds writes them.
    m_unsaved = true;
    const QString message = SessionTexts::settingsNotSaved(reason);
    if (tell)
        emit m_context.notificationRequested(message);
    throw SettingsNotSaved(message);
}

void SettingsKeeper::saveChange()
{
    startDetached(save());
}

void SettingsKeeper::rememberWindowGeometry(const QRect& geometry)
{
    if (!m_loaded || m_settings.windowGeometry == geometry)
        return;
    m_settings.windowGeometry = geometry;
    // Only the place changed: settings.json alone is written, and a failure waits quietly
    // for the next save.
    try {
        saveSettingsFile(false);
    } catch (const AppError&) {
    }
}

void SettingsKeeper::rememberGoodNode(const VlessProfile& node)
{
    if (node.dedupeKey() == m_settings.goodNodeKey)
        return;
    m_settings.rememberGoodNode(node);
    try {
        saveSettingsFile(false);
    } catch (const AppError&) {
        // Kept in memory; the next save that succeeds writes it.
    }
}

std::optional<QString> SettingsKeeper::addDirectDomain(const QString& typed)
{
    const QString domain = ConfigBuilder::normalizeDomain(typed);
    if (!ConfigBuilder::validateDomain(domain)) {
        // An empty field has nothing to explain.
        if (typed.trimmed().isEmpty())
            return std::nullopt;
        return SessionTexts::notADomain();
    }
    if (m_settings.directDomains.contains(domain))
        return SessionTexts::domainListed(domain);
    m_settings.directDomains.append(domain);
    emit m_context.changed();
    saveChange();
    return std::nullopt;
}

void SettingsKeeper::removeDirectDomain(const QString& domain)
{
    if (!m_settings.directDomains.removeOne(domain))
        return;
    emit m_context.changed();
    saveChange();
}

void SettingsKeeper::setSwitch(bool AppSettings::*member, bool on)
{
    if (m_settings.*member == on)
        return;
    m_settings.*member = on;
    emit m_context.changed();
    saveChange();
}

std::optional<QString> SettingsKeeper::dataListProblem() const
{
    const QStringList lists = ConfigBuilder::dataLists(m_settings);
    if (lists.isEmpty())
        return std::nullopt;
    CoreLocation core;
    try {
        core = XrayRuntime::locateCore(m_settings);
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (const std::optional<GeoDataFile::MissingList> missing =
            GeoDataFile::firstMissing(core.dataFolder, lists))
        return SessionTexts::dataListMissing(missing->rule, missing->file);
    return std::nullopt;
}
