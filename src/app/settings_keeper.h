#pragma once

// The session's settings and their edits: the one AppSettings of the session, its checks
// before a run, and its saving, which says in the window why a save failed and keeps the
// change in memory until a later save succeeds.

#include "model/app_settings.h"
#include "platform/errors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRect>
#include <optional>

class SessionContext;
struct LoadedSettings;

// settings.json could not be written (or must not be): the configuration may still be.
class SettingsNotSaved : public StateError {
public:
    using StateError::StateError;
};

class SettingsKeeper : public QObject {
    Q_OBJECT
public:
    explicit SettingsKeeper(SessionContext& context, QObject* parent = nullptr);

    AppSettings& settings() { return m_settings; }
    const AppSettings& settings() const { return m_settings; }
    // The settings have been read at start.
    bool loaded() const { return m_loaded; }
    // A change of the settings is only in memory: the last save failed or was refused.
    bool unsaved() const { return m_unsaved; }

    // Takes the settings read at start; returns what the user is to be told about the
    // file, or an empty text.
    QString adopt(LoadedSettings loaded);
    // The first problem of the settings as a message, or nothing.
    std::optional<QString> validate() const;
    // settings.json, then the core's configuration. Failures go to the caller.
    QCoro::Task<> save();
    // Writes the core's configuration when what goes into it changed since it was last
    // written, or the file is gone; returns the file. The core reads only this file.
    QCoro::Task<QString> writeConfiguration();
    // Writes settings.json, or says in the window why it was not written (unless told not
    // to) and throws SettingsNotSaved.
    void saveSettingsFile(bool tell = true);
    // save() for a change the user made on the settings page: not waited for, a failure
    // said in the window by the save itself.
    void saveChange();

    // Keeps the window's place and size and saves them when they changed; not before the
    // settings have been read, so a file not yet loaded is never replaced.
    void rememberWindowGeometry(const QRect& geometry);
    // A server known to work, for the next configuration's first node and fallback.
    void rememberGoodNode(const VlessProfile& node);
    // Adds the domain as typed, cleaned as the configuration cleans it; returns why it was
    // not added (not a domain, already listed), or nothing. An empty text adds nothing and
    // says nothing.
    std::optional<QString> addDirectDomain(const QString& typed);
    // Removes the first entry equal to the domain.
    void removeDirectDomain(const QString& domain);
    // Turns one of the settings' switches on or off and saves, as a domain change does.
    void setSwitch(bool AppSettings::*member, bool on);
    // When the configuration routes by lists of the core's data files that those files
    // lack, what the user is told; nothing otherwise, or when there is no core to ask
    // (validate() says so). Finds the core as a run does, copying the built-in one out.
    std::optional<QString> dataListProblem() const;

private:
    SessionContext& m_context;
    AppSettings m_settings;
    bool m_loaded = false;
    // settings.json could not be read at start: it is never written over in this run.
    bool m_locked = false;
    bool m_unsaved = false;
    // The configuration as last written by this run; empty before the first write.
    QByteArray m_writtenConfiguration;
};
