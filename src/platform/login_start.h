#pragma once

// Starting the client when the user logs in: a value under the current user's Run key on
// Windows (no administrator rights, no scheduled task), an XDG autostart entry elsewhere.
// The entry names the running program and hiddenArgument, so that a start at log-in goes
// to the tray where there is one. Whether it is on is read from the entry itself every
// time: an entry removed by hand, or one that names another program, reads as off.

#include <QString>

class LoginStart {
public:
    // On the entry's command line: the client starts without showing its window.
    static inline const QString hiddenArgument = QStringLiteral("--hidden");

    virtual ~LoginStart() = default;
    // The entry is there, in force, and starts this program.
    virtual bool enabled() const = 0;
    // Writes or removes the entry. Throws PlatformError with the reason.
    virtual void setEnabled(bool on) = 0;

    // The system's own: the Run key on Windows, the XDG entry elsewhere, naming the
    // running program.
    static LoginStart& forPlatform();
};

// A value under a registry key, through QSettings in its native format: the registry on
// Windows. Elsewhere the native format of a path is a file, which serves the tests as the
// registry's stand-in.
class RunKeyLoginStart : public LoginStart {
public:
    static inline const QString currentUserRunKey =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    static inline const QString defaultValueName = QStringLiteral("Zykvorn");

    RunKeyLoginStart(QString key, QString valueName, QString program);

    // The value's data: the program in quotes (Windows paths hold blanks but never a
    // quote), then hiddenArgument.
    static QString commandLine(const QString& program);

    bool enabled() const override;
    void setEnabled(bool on) override;

private:
    QString m_key;
    QString m_valueName;
    QString m_program;
};

// An entry in the XDG autostart folder, which the desktops start at log-in.
class XdgLoginStart : public LoginStart {
public:
    static inline const QString entryName = QStringLiteral("zykvorn.desktop");

    XdgLoginStart(QString folder, QString program);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static QString defaultFolder();
    // The entry's Exec value: the program quoted and escaped as the Desktop Entry format
    // asks, so no character of the path can split or expand the command, then
    // hiddenArgument. Throws PlatformError for a path the format cannot carry.
    static QString execValue(const QString& program);
    QString entryFile() const;

    bool enabled() const override;
    void setEnabled(bool on) override;

private:
    QString m_folder;
    QString m_program;
};
