#pragma once

// An asset root of its own for one test: some of the real assets copied, others left out
// or replaced by broken ones. The real root comes back when it goes.

#include "platform/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

class AssetFolder {
public:
    explicit AssetFolder(const std::vector<const char*>& copied = {})
    {
        for (const char* key : copied)
            copy(QLatin1String(key));
        Assets::setRoot(m_dir.path());
    }
    ~AssetFolder() { Assets::setRoot(QString()); }
    AssetFolder(const AssetFolder&) = delete;
    AssetFolder& operator=(const AssetFolder&) = delete;

    // The asset from beside the test program.
    void copy(const QString& key)
    {
        const QString target = m_dir.filePath(key);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(key), target);
    }

    void write(const QString& key, const QByteArray& bytes)
    {
        const QString target = m_dir.filePath(key);
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};
