/*
 * Builds a certificate authority and a server certificate once per process with the openssl
 * program, and lets the process trust that authority. testPki keeps its result in a function-local
 * static, so only the host list of its first call takes effect and later lists are ignored.
 * makePki runs three openssl steps in order in one shared temporary folder: a self-signed CA, a
 * server key with its signing request, then signing that request with an extension file naming the
 * hosts. trustTestCa calls testPki with no extra hosts, so calling it first fixes the hosts to the
 * default set.
 */
#include "test_pki.h"

#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace {

// Waits up to 30 seconds; a timeout, a crash or a nonzero exit throws, carrying openssl's merged
// output.
void runOpenssl(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
}

TestPki makePki(const QStringList& extraHosts)
{
    // The folder is created once and kept until the process ends, so the returned paths stay
    // valid.
    static std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();
    const QString dir = folder->path();
    QStringList names{QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")};
    for (const QString& host : extraHosts)
        names.append(QStringLiteral("DNS:") + host);

    // Elliptic-curve keys: quick to make, and each TLS handshake with the test endpoints
    // costs a fraction of what an RSA signature does, so the endpoints take little of
    // the processor from the programs under test.
    runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-days", "2", "-subj", "/CN=Zykvorn Test CA", "-keyout", "ca.key", "-out", "ca.pem",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
               dir);
    runOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"},
               dir);
    QFile extensions(QDir(dir).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write server.ext");
    extensions.write(("subjectAltName=" + names.join(u',') + "\nextendedKeyUsage=serverAuth\n").toUtf8());
    extensions.close();
    // Signs the request with the CA; -CAcreateserial writes a serial file beside ca.pem.
    runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-out", "server.pem", "-extfile", "server.ext"},
               dir);
    return TestPki{QDir(dir).filePath(QStringLiteral("ca.pem")),
                   QDir(dir).filePath(QStringLiteral("server.pem")),
                   QDir(dir).filePath(QStringLiteral("server.key"))};
}

} // namespace

const TestPki& testPki(const QStringList& extraHosts)
{
    // The check host of the stand-in core is always included, so one PKI serves all.
    static const TestPki pki = [&] {
        QStringList hosts = extraHosts;
        hosts.append(QStringLiteral("check.zykvorn.test"));
        return makePki(hosts);
    }();
    return pki;
}

void trustTestCa()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Only configurations taken from the default after this call include the test CA.
    config.addCaCertificates(QSslCertificate::fromPath(testPki().caFile));
    QSslConfiguration::setDefaultConfiguration(config);
}
