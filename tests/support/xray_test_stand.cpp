#include "xray_test_stand.h"

#include "geo_data_sample.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "test_pki.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QUrl>
#include <stdexcept>

QString XrayTestStand::standinProgram()
{
    // ZYKVORN_TEST_BIN, when set, wins over the folder of the running test binary.
    QString bin = qEnvironmentVariable("ZYKVORN_TEST_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return QDir(bin).filePath(QStringLiteral("standin_core/xray"));
}

XrayTestStand::XrayTestStand(const QString& checkUrl)
{
    const QString checkHost = QUrl(checkUrl).host();
    // testPki is made once per process, so an earlier caller may have made it without this host;
    // that would only surface later as a failed TLS check.
    const TestPki& pki = testPki({checkHost});
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pki.certFile);
    if (certificates.isEmpty() ||
        !certificates.front().subjectAlternativeNames().values(QSsl::DnsEntry).contains(checkHost))
        throw std::runtime_error(
            "the test PKI was made before the Xray test stand and does not name the check host");

    installCore(QDir(m_assets.path()).filePath(Platform::coreAssetFolder()));
    Assets::setRoot(m_assets.path());

    // The handler reads m_status at each request, so setCheckStatus changes later answers. Only
    // /generate_204 gets that status and any other target gets 404. While the status is 301, a
    // Location header is added.
    m_endpoint = std::make_unique<LocalHttpServer>(
        [this](const LocalHttpServer::Request& request, QTcpSocket* socket) {
            const bool known = request.target == "/generate_204";
            LocalHttpServer::reply(socket, known ? m_status : 404, {},
                                   m_status == 301
                                       ? QList<QPair<QByteArray, QByteArray>>{{"Location", "/elsewhere"}}
                                       : QList<QPair<QByteArray, QByteArray>>{});
        },
        true);
    // Points curl in the child processes at the test CA, so it accepts the endpoint's certificate.
    setEnvironment("CURL_CA_BUNDLE", pki.caFile.toUtf8());
    setEnvironment("ZYKVORN_STANDIN_CHECK_ADDRESS", "127.0.0.1:" + QByteArray::number(m_endpoint->port()));
}

void XrayTestStand::removeBundledCore()
{
    QDir(QDir(m_assets.path()).filePath(Platform::coreAssetFolder())).removeRecursively();
}

QString XrayTestStand::installCore(const QString& folder, bool withData)
{
    QDir().mkpath(folder);
    const QString core = QDir(folder).filePath(Platform::coreFileName());
    // Removed first because QFile::copy refuses to overwrite an existing file.
    QFile::remove(core);
    if (!QFile::copy(standinProgram(), core))
        throw std::runtime_error("cannot copy the stand-in core into " + folder.toStdString());
    QFile::setPermissions(core, QFile::permissions(core) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    if (!withData)
        return core;
    // Each of the two data files is built from its own list table; a failed open or an empty write
    // throws.
    for (const auto& [name, lists] :
         {std::pair{"geoip.dat", kStandGeoIpLists}, std::pair{"geosite.dat", kStandGeoSiteLists}}) {
        QFile data(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!data.open(QIODevice::WriteOnly) || data.write(geoDataFile(lists)) <= 0)
            throw std::runtime_error("cannot write the stand-in data files");
    }
    return core;
}

XrayTestStand::~XrayTestStand()
{
    for (auto it = m_savedEnvironment.cbegin(); it != m_savedEnvironment.cend(); ++it) {
        // Restores the value from before the stand's first change, or unsets the variable if it
        // was not set then.
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    Assets::setRoot(QString());
}

void XrayTestStand::setEnvironment(const char* name, const QByteArray& value)
{
    const QByteArray key(name);
    // Only the first change of a name is recorded, so setting a variable twice still restores the
    // value it had before the stand.
    if (!m_savedEnvironment.contains(key))
        m_savedEnvironment.insert(key, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                       : std::nullopt);
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}
