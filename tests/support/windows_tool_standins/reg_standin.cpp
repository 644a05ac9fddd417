// A stand-in for reg.exe over a simulated per-user registry: the Internet Settings key
// only, kept in the file that ZYKVORN_FAKE_REGISTRY names, one value a line as
// "NAME<tab>TYPE<tab>DATA" in UTF-8. It answers "query", "add" and "delete" with the
// real tool's output format and exit codes, and records every call.
//
// ZYKVORN_FAKE_REG_FAIL injects failures: rules separated by "|", each "op:Name" (every
// such call fails) or "op:Name=Data" (only an add of exactly that data fails), with op
// one of query, add, delete. A failing call changes nothing and exits 1.

#include "standin_call_log.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString kLongKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QStringList kTypes{"REG_SZ",    "REG_EXPAND_SZ", "REG_MULTI_SZ", "REG_DWORD",
                         "REG_QWORD", "REG_BINARY",    "REG_NONE"};

struct Value {
    QString name;
    QString type;
    QString data;
};

struct Call {
    QString operation;
    QString key;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> data;
    bool force = false;
};

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int fail(const QString& message)
{
    write(stderr, message + QStringLiteral("\r\n"));
    return 1;
}

int invalidSyntax()
{
    return fail(QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage."));
}

int notFound()
{
    return fail(QStringLiteral("ERROR: The system was unable to find the specified registry key or value."));
}

int success()
{
    write(stdout, QStringLiteral("The operation completed successfully.\r\n"));
    return 0;
}

QString registryFile()
{
    return qEnvironmentVariable("ZYKVORN_FAKE_REGISTRY");
}

std::vector<Value> load()
{
    std::vector<Value> values;
    QFile file(registryFile());
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        values.push_back(Value{fields.value(0), fields.value(1), fields.mid(2).join(u'\t')});
    }
    return values;
}

bool save(const std::vector<Value>& values)
{
    QByteArray bytes;
    for (const Value& value : values)
        bytes += (value.name + u'\t' + value.type + u'\t' + value.data).toUtf8() + '\n';
    QSaveFile file(registryFile());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Registry value names ignore case.
std::vector<Value>::iterator findValue(std::vector<Value>& values, const QString& name)
{
    return std::find_if(values.begin(), values.end(), [&](const Value& value) {
        return value.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool injectedFailure(const Call& call)
{
    const QStringList rules = qEnvironmentVariable("ZYKVORN_FAKE_REG_FAIL").split(u'|', Qt::SkipEmptyParts);
    for (const QString& rule : rules) {
        const qsizetype colon = rule.indexOf(u':');
        if (colon < 0 || rule.left(colon).compare(call.operation, Qt::CaseInsensitive) != 0)
            continue;
        const QString target = rule.mid(colon + 1);
        const qsizetype equals = target.indexOf(u'=');
        const QString name = equals < 0 ? target : target.left(equals);
        if (name.compare(call.name.value_or(QString()), Qt::CaseInsensitive) != 0)
            continue;
        if (equals < 0 || target.mid(equals + 1) == call.data.value_or(QString()))
            return true;
    }
    return false;
}

// reg.exe takes a DWORD in decimal or with a 0x prefix, and shows it in hex.
std::optional<QString> dwordData(const QString& data)
{
    bool ok = false;
    const uint number = data.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                            ? data.mid(2).toUInt(&ok, 16)
                            : data.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return QStringLiteral("0x") + QString::number(number, 16);
}

std::optional<Call> parse(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    Call call;
    call.operation = arguments.at(0).toLower();
    call.key = arguments.at(1);
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString option = arguments.at(i).toLower();
        const bool hasValue = i + 1 < arguments.size();
        if (option == QStringLiteral("/f")) {
            call.force = true;
        } else if (option == QStringLiteral("/v") && hasValue) {
            call.name = arguments.at(++i);
        } else if (option == QStringLiteral("/t") && hasValue) {
            call.type = arguments.at(++i).toUpper();
        } else if (option == QStringLiteral("/d") && hasValue) {
            call.data = arguments.at(++i);
        } else {
            return std::nullopt;
        }
    }
    return call;
}

int query(const Call& call)
{
    std::vector<Value> values = load();
    const auto value = findValue(values, *call.name);
    if (value == values.end())
        return notFound();
    write(stdout, QStringLiteral("\r\n") + kLongKey + QStringLiteral("\r\n    ") + value->name +
                      QStringLiteral("    ") + value->type + QStringLiteral("    ") + value->data +
                      QStringLiteral("\r\n\r\n"));
    return 0;
}

int add(const Call& call)
{
    const QString type = call.type.value_or(QStringLiteral("REG_SZ"));
    QString data = call.data.value_or(QString());
    if (!kTypes.contains(type))
        return invalidSyntax();
    if (type == QStringLiteral("REG_DWORD")) {
        const std::optional<QString> dword = dwordData(data);
        if (!dword)
            return invalidSyntax();
        data = *dword;
    }
    // Without /f the real tool asks before overwriting, which would block a caller
    // that cannot answer; callers must always pass it.
    if (!call.force)
        return fail(QStringLiteral("ERROR: the stand-in reg.exe needs /f with add."));
    std::vector<Value> values = load();
    const auto existing = findValue(values, *call.name);
    if (existing != values.end()) {
        existing->type = type;
        existing->data = data;
    } else {
        values.push_back(Value{*call.name, type, data});
    }
    if (!save(values))
        return fail(QStringLiteral("ERROR: Access is denied."));
    return success();
}

int remove(const Call& call)
{
    if (!call.force)
        return fail(QStringLiteral("ERROR: the stand-in reg.exe needs /f with delete."));
    std::vector<Value> values = load();
    const auto existing = findValue(values, *call.name);
    if (existing == values.end())
        return notFound();
    values.erase(existing);
    if (!save(values))
        return fail(QStringLiteral("ERROR: Access is denied."));
    return success();
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = StandinCallLog::arguments(argc, argv);
    StandinCallLog::append(QStringLiteral("reg.exe"), arguments);

    const std::optional<Call> call = parse(arguments);
    if (!call || !call->name)
        return invalidSyntax();
    if (call->key.compare(kKey, Qt::CaseInsensitive) != 0 &&
        call->key.compare(kLongKey, Qt::CaseInsensitive) != 0)
        return notFound();
    if (injectedFailure(*call))
        return fail(QStringLiteral("ERROR: Access is denied."));
    if (call->operation == QStringLiteral("query"))
        return query(*call);
    if (call->operation == QStringLiteral("add"))
        return add(*call);
    if (call->operation == QStringLiteral("delete"))
        return remove(*call);
    return invalidSyntax();
}
