#include "import/outbound_walk.h"

namespace OutboundWalk {

namespace {

struct WalkEnded {};

class Walker {
public:
    Walker(bool documentCut, const QString& sourceLabel)
        : m_documentCut(documentCut)
        , m_label(sourceLabel)
    {
    }

    OutboundWalkResult result;

    void visit(const Json& node)
    {
        meet(node);
        if (node.is_array()) {
            for (const Json& element : node)
                visit(element);
            return;
        }
        if (!node.is_object())
            return;
        if (const Json* outbounds = member(node, "outbounds"); outbounds && outbounds->is_array()) {
            for (const Json& outbound : *outbounds) {
                meet(outbound);
                if (outbound.is_object())
                    visitOutbound(outbound);
            }
        }
        const Json* link = member(node, "uri");
        if (!link)
            link = member(node, "link");
        if (link && link->is_string()) {
            const QString text = JsonText::textOf(*link);
            if (text.startsWith(u"vless://")) {
                try {
                    VlessProfile profile = VlessProfile::fromUri(text);
                    profile.source = m_label;
                    result.profiles.append(std::move(profile));
                } catch (const std::exception&) {
                    ++result.skipped;
                }
            }
        }
    }

private:
    // Content below the nesting bound ends the walk where the walk meets it: a node it
    // visits or looks into, or a value it reads whole (as text, or as a copy).
    void meet(const Json& value) const
    {
        if (m_documentCut && JsonReader::isCut(value))
            throw WalkEnded{};
    }

    void readWhole(const Json& value) const
    {
        if (m_documentCut && JsonReader::containsCut(value))
            throw WalkEnded{};
    }

    const Json* member(const Json& object, const char* key) const
    {
        const Json* value = JsonText::member(object, key);
        if (value)
            meet(*value);
        return value;
    }

    std::optional<QString> text(const Json& object, const char* key) const
    {
        const Json* value = member(object, key);
        if (!value)
            return std::nullopt;
        readWhole(*value);
        return JsonText::textOf(*value);
    }

    QString text(const Json& object, const char* key, const QString& fallback) const
    {
        return text(object, key).value_or(fallback);
    }

    static const Json& objectOrEmpty(const Json* value)
    {
        static const Json empty = Json::object();
        return value && value->is_object() ? *value : empty;
    }

    void visitOutbound(const Json& outbound)
    {
        if (text(outbound, "protocol", {}) != u"vless")
            return;
        const Json* settings = member(outbound, "settings");
        const Json* vnext = settings && settings->is_object() ? member(*settings, "vnext") : nullptr;
        if (!vnext || !vnext->is_array())
            return;
        for (const Json& server : *vnext) {
            meet(server);
            if (server.is_object())
                visitServer(outbound, server);
        }
    }

    void visitServer(const Json& outbound, const Json& server)
    {
        const Json* users = member(server, "users");
        if (!users || !users->is_array() || users->empty())
            return;
        const Json& user = users->front();
        meet(user);
        if (!user.is_object())
            throw WalkEnded{};

        const Json& stream = objectOrEmpty(member(outbound, "streamSettings"));
        const QString network = text(stream, "network", QStringLiteral("tcp"));
        const QString security = text(stream, "security", QStringLiteral("none"));
        const bool tcp = network == u"tcp";
        if ((!tcp && network != u"xhttp") ||
            (security != u"none" && security != u"tls" && security != u"reality") ||
            (!tcp && security == u"none")) {
            ++result.skipped;
            return;
        }

        const Json& tls = objectOrEmpty(member(stream, "tlsSettings"));
        const Json& reality = objectOrEmpty(member(stream, "realitySettings"));
        const Json& xhttp = objectOrEmpty(member(stream, "xhttpSettings"));
        const Json* tcpSettings = member(stream, "tcpSettings");
        if (tcpSettings)
            readWhole(*tcpSettings);

        const QString address = text(server, "address", {});
        std::optional<QString> serverName = text(reality, "serverName");
        if (!serverName)
            serverName = text(tls, "serverName");
        const VlessProfile profile{
            .name = text(outbound, "tag", address),
            .server = address,
            .port = JsonText::parseInteger(text(server, "port", {})).value_or(443),
            .uuid = text(user, "id", {}),
            .flow = text(user, "flow", {}),
            .network = network,
            .tcpSettings = tcpSettings && tcpSettings->is_object() ? *tcpSettings : Json::object(),
            .serverName = serverName.value_or(address),
            .publicKey = text(reality, "publicKey", {}),
            .shortId = text(reality, "shortId", {}),
            .xhttpPath = text(xhttp, "path", QStringLiteral("/")),
            .realityEnabled = security == u"reality",
            .tlsEnabled = security == u"tls" || security == u"reality",
            .fingerprint = QStringLiteral("chrome"),
            .sniffEnabled = true,
            .source = m_label,
            .subscriptionGroupId = {},
        };
        const bool complete =
            !profile.server.isEmpty() && !profile.uuid.isEmpty() &&
            (!profile.realityEnabled || (!profile.publicKey.isEmpty() && !profile.shortId.isEmpty()));
        if (complete)
            result.profiles.append(profile);
        else
            ++result.skipped;
    }

    bool m_documentCut;
    const QString& m_label;
};

} // namespace

JsonReader::Keep memberFilter(std::string_view key)
{
    static constexpr std::string_view read[] = {
        "outbounds",  "uri",       "link",     "protocol",    "settings",        "streamSettings",
        "tag",        "vnext",     "address",  "port",        "users",           "id",
        "flow",       "network",   "security", "tlsSettings", "realitySettings", "xhttpSettings",
        "serverName", "publicKey", "shortId",  "path"};
    if (key == "tcpSettings")
        return JsonReader::Keep::Subtree;
    for (const std::string_view name : read) {
        if (key == name)
            return JsonReader::Keep::Member;
    }
    return JsonReader::Keep::Drop;
}

OutboundWalkResult collect(const JsonReader::Document& document, const QString& sourceLabel)
{
    Walker walker(document.cut, sourceLabel);
    try {
        walker.visit(document.root);
    } catch (const WalkEnded&) {
    }
    return std::move(walker.result);
}

} // namespace OutboundWalk
