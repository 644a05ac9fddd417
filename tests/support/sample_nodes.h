#pragma once

// Numbered servers the tests import, merge and show: each a usable REALITY server over TCP,
// and the share link that imports it.

#include "model/vless_profile.h"

#include <QString>

namespace TestSupport {

inline VlessProfile node(int n, const QString& group = {})
{
    return VlessProfile{.name = QStringLiteral("Узел %1").arg(n),
                        .server = QStringLiteral("node%1.example").arg(n),
                        .port = 443,
                        .uuid = QStringLiteral("id-%1").arg(n),
                        .network = QStringLiteral("tcp"),
                        .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                        .shortId = QStringLiteral("ab"),
                        .subscriptionGroupId = group};
}

inline QString vlessLink(int n)
{
    return QStringLiteral("vless://id-%1@node%1.example:443?type=tcp&security=reality&"
                          "pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ&sid=ab#n%1")
        .arg(n);
}

} // namespace TestSupport
