/*
 * Resolves asset keys to files under one root folder and reads them whole. The root is the
 * executable's folder until setRoot stores another; setting it to empty restores that default.
 */
#include "platform/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace Assets {

namespace {

QString& overriddenRoot()
{
    static QString folder;
    return folder;
}

} // namespace

QString root()
{
    if (!overriddenRoot().isEmpty())
        return overriddenRoot();
    return QCoreApplication::applicationDirPath();
}

void setRoot(const QString& folder)
{
    overriddenRoot() = folder;
}

QString path(const QString& key)
{
    return QDir(root()).filePath(key);
}

bool read(const QString& key, QByteArray* bytes, QString* error)
{
    QFile file(path(key));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString() + QStringLiteral(": ") + file.fileName();
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace Assets
