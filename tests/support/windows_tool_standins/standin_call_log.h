#pragma once

// The record the stand-ins keep of every call: one line per call, a compact JSON array
// of the program's name and its arguments, appended to the file that
// ZYKVORN_FAKE_CALL_LOG names.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

namespace StandinCallLog {

inline QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

inline void append(const QString& program, const QStringList& arguments)
{
    const QString path = qEnvironmentVariable("ZYKVORN_FAKE_CALL_LOG");
    if (path.isEmpty())
        return;
    QJsonArray call{program};
    for (const QString& argument : arguments)
        call.append(argument);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
}

// How many calls of this program the log holds.
inline int count(const QString& program)
{
    QFile file(qEnvironmentVariable("ZYKVORN_FAKE_CALL_LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int calls = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonArray call = QJsonDocument::fromJson(line).array();
        if (!call.isEmpty() && call.first().toString() == program)
            ++calls;
    }
    return calls;
}

} // namespace StandinCallLog
