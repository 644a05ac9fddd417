#pragma once

// The Xray side of the test stand: the stand-in core installed as the core asset, and
// the HTTPS check endpoint that the stand-in core routes the check host to. While a
// stand lives, the client's real copy-and-resolve code finds the stand-in core, and
// curl trusts the endpoint's certificate through CURL_CA_BUNDLE.
//
// Construct it before anything else in the process calls testPki(): the certificate
// must name the check host, and the test PKI is made once per process.

#include "local_http_server.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class XrayTestStand {
public:
    // checkUrl: the product's connectivity check address; its host is routed to the endpoint.
    explicit XrayTestStand(const QString& checkUrl);
    ~XrayTestStand();
    XrayTestStand(const XrayTestStand&) = delete;
    XrayTestStand& operator=(const XrayTestStand&) = delete;

    // The status the check endpoint answers with (204 unless told otherwise).
    void setCheckStatus(int status) { m_status = status; }
    int checkRequests() const { return m_endpoint->requestCount(); }

    // Sets an environment variable for the stand's lifetime (the child processes
    // inherit it); an empty value removes it.
    void setEnvironment(const char* name, const QByteArray& value);

    // Takes the built-in core and its data files away, as in a build without them; the
    // check endpoint stays.
    void removeBundledCore();

    // A folder holding a copy of the stand-in core and, when asked, its two data files:
    // a core of the user's own. Returns the core's path.
    static QString installCore(const QString& folder, bool withData = true);

    // The asset root that holds assets/<core folder>/<core>, geoip.dat, geosite.dat.
    QString assetRoot() const { return m_assets.path(); }
    // The built stand-in program.
    static QString standinProgram();

private:
    QTemporaryDir m_assets;
    std::unique_ptr<LocalHttpServer> m_endpoint;
    int m_status = 204;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};
