#pragma once

// An address split into its parts after RFC 3986, with the leniency that pasted links
// need: the user info, the path, the query and the fragment may hold any character
// (blanks, Cyrillic, emoji, a stray "%"), read as if it were percent-encoded, while the
// scheme, the host and the port must keep the syntax.

#include "platform/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// The text is not an address at all (a broken scheme, host or port, or escapes that
// do not form UTF-8). It is not an input refusal of the import but the parser's
// own failure, so it is a platform error with the parser's text.
class UriSyntaxError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

struct UriReference {
    // Views into the parsed text, which must outlive this record.
    QStringView scheme; // empty for a reference without scheme
    bool hasAuthority = false;
    bool hasUserInfo = false;
    QStringView userInfo; // as written, escapes kept
    QString host;         // lower case; an IPv6 literal without its brackets
    bool hostIsIpLiteral = false;
    std::optional<int> port;
    QStringView path; // as written, escapes kept
    std::optional<QStringView> query;
    std::optional<QStringView> fragment;

    // Schemes compare without regard to letter case.
    bool schemeIs(QLatin1StringView name) const;

    // Throws UriSyntaxError.
    static UriReference parse(QStringView text);
    static std::optional<UriReference> tryParse(QStringView text);

    // The address with every lenient character escaped, so that a strict reader (the
    // HTTP client) takes it.
    QByteArray toEncoded(bool withFragment) const;
};
