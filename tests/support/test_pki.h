#pragma once

// A throw-away certificate authority and a server certificate for tests, made with the
// openssl program in a temporary folder. Only the tests trust this CA: Qt through
// trustTestCa(), curl through CURL_CA_BUNDLE.

#include <QString>
#include <QStringList>

struct TestPki {
    QString caFile;   // PEM of the CA certificate
    QString certFile; // PEM of the server certificate, signed by the CA
    QString keyFile;  // PEM of the server key
};

// Made once per process; the certificate names 127.0.0.1, localhost and the given hosts.
// Throws std::runtime_error when openssl fails.
const TestPki& testPki(const QStringList& extraHosts = {});

// Adds the test CA to this process's default TLS configuration.
void trustTestCa();
