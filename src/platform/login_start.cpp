/*
 * Turns log-in start on and off through a Windows Run-key value or an XDG autostart file. Both
 * name the running program followed by hiddenArgument. enabled() rereads the stored entry each
 * time and compares it with the exact text this program would write, so the writer and the reader
 * must build that text the same way. forPlatform keeps one instance for the process.
 */
#include "platform/login_start.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

RunKeyLoginStart::RunKeyLoginStart(QString key, QString valueName, QString program)
    : m_key(std::move(key))
    , m_valueName(std::move(valueName))
    , m_program(std::move(program))
{
}

QString RunKeyLoginStart::commandLine(const QString& program)
{
    // E.g. the program C:/Apps/Zykvorn.exe gives C:\Apps\Zykvorn.exe in double quotes, then a
    // blank and --hidden.
    return u'"' + QDir::toNativeSeparators(program) + QStringLiteral("\" ") + hiddenArgument;
}

bool RunKeyLoginStart::enabled() const
{
    // A fresh reader each time: what is in the key now, not what this run wrote.
    const QSettings key(m_key, QSettings::NativeFormat);
    return key.value(m_valueName).toString() == commandLine(m_program);
}

void RunKeyLoginStart::setEnabled(bool on)
{
    QSettings key(m_key, QSettings::NativeFormat);
    if (on)
        key.setValue(m_valueName, commandLine(m_program));
    else
        key.remove(m_valueName);
    // sync() writes at once, so status() reports a failed write here rather than later.
    key.sync();
    if (key.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("Не удалось записать автозапуск в реестр (") + m_key + u')');
}

XdgLoginStart::XdgLoginStart(QString folder, QString program)
    : m_folder(std::move(folder))
    , m_program(std::move(program))
{
}

QString XdgLoginStart::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules ignore a relative path here.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

QString XdgLoginStart::execValue(const QString& program)
{
    if (program.contains(u'\n') || program.contains(u'\r'))
        throw PlatformError(
            QStringLiteral("Путь программы с переводом строки нельзя записать в автозапуск: ") + program);
    // Inside double quotes the format escapes ", `, $ and \ with a backslash; the value
    // as a whole escapes every backslash once more, and a field code's % is doubled.
    QString quoted;
    for (const QChar c : program) {
        // E.g. a$b becomes a\\$b, and a backslash becomes four backslashes, because each of the
        // two escaping levels doubles it.
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + QStringLiteral("\" ") + hiddenArgument;
}

QString XdgLoginStart::entryFile() const
{
    return QDir(m_folder).filePath(entryName);
}

bool XdgLoginStart::enabled() const
{
    QFile file(entryFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    bool startsThisProgram = false;
    // Built once per read; execValue throws for a path with a line break, so enabled() can throw
    // too.
    const QString exec = execValue(m_program);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Only keys inside [Desktop Entry] count; any other group header leaves it.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // A line without '=' gives -1, so the whole line becomes both its key and its value.
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // What the desktops' own autostart settings write to turn an entry off.
        if ((key == u"Hidden" && value == u"true") ||
            (key == u"X-GNOME-Autostart-enabled" && value == u"false"))
            return false;
        if (key == u"Exec")
            startsThisProgram = value == exec;
    }
    // A missing file, or an entry without a matching Exec, reads as off.
    return startsThisProgram;
}

void XdgLoginStart::setEnabled(bool on)
{
    if (!on) {
        QFile file(entryFile());
        // A missing file already means off, so there being nothing to remove is not an error.
        if (file.exists() && !file.remove())
            throw PlatformError(file.errorString() + QStringLiteral(": ") +
                                QDir::toNativeSeparators(entryFile()));
        return;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Zykvorn\n"
                                         "Comment=Клиент VLESS\n"
                                         "Exec=") +
                          execValue(m_program) +
                          QStringLiteral("\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n");
    // Written atomically, so a desktop never reads a half-written entry; missing folders are
    // created.
    AtomicFile::write(entryFile(), entry.toUtf8());
}

LoginStart& LoginStart::forPlatform()
{
    const QString program = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    // A static local: the first call fixes the program and folder for the process, and later calls
    // return the same object.
    static RunKeyLoginStart system(RunKeyLoginStart::currentUserRunKey, RunKeyLoginStart::defaultValueName,
                                   program);
#else
    static XdgLoginStart system(XdgLoginStart::defaultFolder(), program);
#endif
    return system;
}
