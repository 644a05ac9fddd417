#include "import/outbound_walk.h"

#include "import/vless_profile_import.h"
#include "model/core_acceptance.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace OutboundWalk {

namespace {

struct WalkEnded {};

using JsonReader::Element;

// The members the walk reads. A value the walk reads whole (as text, or "tcpSettings"
// as a copy) is read as it would be built with just these members, so that the other
// members of a body (routing, inbounds, DNS...) play no part in it; "tcpSettings" itself
// is copied with everything in it.
JsonReader::Keep memberFilter(std::string_view key)
{
    static constexpr std::string_view read[] = {
        "outbounds",  "uri",       "link",     "protocol",    "settings",        "streamSettings",
        "tag",        "vnext",     "address",  "port",        "users",           "id",
        "flow",       "network",   "security", "tlsSettings", "realitySettings", "xhttpSettings",
        "serverName", "publicKey", "shortId",  "path",        "spiderX",         "host",
        "mode",       "alpn"};
    if (key == "tcpSettings" || key == "rawSettings")
        return JsonReader::Keep::Subtree;
    for (const std::string_view name : read) {
        if (key == name)
            return JsonReader::Keep::Member;
    }
    return JsonReader::Keep::Drop;
}

// A value the walk has reached, with its depth: the outermost value has depth 1.
struct Node {
    Element element;
    int depth;
};

class Walker {
public:
    Walker(int maxDepth, const QString& sourceLabel, const KeepProfile& keep)
        : m_maxDepth(maxDepth)
        , m_label(sourceLabel)
        , m_keep(keep)
    {
    }

    OutboundWalkResult result;

    void visit(Node node)
    {
        meet(node);
        if (node.element.is_array()) {
            for (const Element item : simdjson::dom::array(node.element))
                visit({item, node.depth + 1});
            return;
        }
        const auto [outbounds, uri, link] = find(node, {"outbounds", "uri", "link"});
        if (read(outbounds) && outbounds->element.is_array()) {
            for (const Element item : simdjson::dom::array(outbounds->element)) {
                const Node outbound{item, outbounds->depth + 1};
                meet(outbound);
                if (item.is_object())
                    visitOutbound(outbound);
            }
        }
        const std::optional<Node>& linkMember = read(uri) ? uri : read(link);
        std::string_view linkText;
        if (linkMember && linkMember->element.get(linkText) == simdjson::SUCCESS) {
            const QString text = JsonText::stringText(linkText);
            if (text.startsWith(u"vless://")) {
                try {
                    VlessProfile profile = VlessProfileImport::fromUri(text);
                    profile.source = m_label;
                    add(std::move(profile));
                } catch (const std::exception&) {
                    ++result.skipped;
                }
            }
        }
    }

private:
    void add(VlessProfile&& profile)
    {
        if (m_keep(profile))
            result.profiles.append(std::move(profile));
    }

    // Content out of bounds ends the walk where the walk meets it: a node it visits or
    // reads a member of, or a value it reads whole.
    void meet(Node node) const
    {
        if (JsonReader::isBeyond(node.element, node.depth, m_maxDepth))
            throw WalkEnded{};
    }

    // Members of an object found in one pass, each the last of its name; a member is
    // missing when the object is not one or the member is absent or null. A member found
    // is met only when the walk reads it.
    template <std::size_t Count>
    std::array<std::optional<Node>, Count> find(const std::optional<Node>& object,
                                                const std::string_view (&names)[Count]) const
    {
        std::array<std::optional<Node>, Count> found;
        if (!object || !object->element.is_object())
            return found;
        for (const simdjson::dom::key_value_pair member : simdjson::dom::object(object->element)) {
            for (std::size_t i = 0; i < Count; ++i) {
                if (member.key == names[i]) {
                    found[i] = Node{member.value, object->depth + 1};
                    break;
                }
            }
        }
        for (std::optional<Node>& member : found) {
            if (member && member->element.is_null())
                member.reset();
        }
        return found;
    }

    // A member found, now read.
    const std::optional<Node>& read(const std::optional<Node>& member) const
    {
        if (member)
            meet(*member);
        return member;
    }

    static std::optional<Node> objectOnly(const std::optional<Node>& node)
    {
        return node && node->element.is_object() ? node : std::nullopt;
    }

    // A value read whole, built with the walk's members only or, without a filter, with
    // all of them.
    Json whole(Node node, JsonReader::MemberFilter filter) const
    {
        JsonReader::Builder builder(
            {.maxDepth = m_maxDepth, .beyond = JsonReader::Beyond::Mark, .filter = filter});
        Json value = builder.build(node.element, node.depth - 1).value_or(Json());
        if (builder.cut())
            throw WalkEnded{};
        return value;
    }

    // A member's text form: a string as it is, any other value in its compact JSON form.
    std::optional<QString> text(const std::optional<Node>& member) const
    {
        if (!read(member))
            return std::nullopt;
        std::string_view string;
        if (member->element.get(string) == simdjson::SUCCESS)
            return JsonText::stringText(string);
        return JsonText::textOf(whole(*member, memberFilter));
    }

    QString text(const std::optional<Node>& member, const QString& fallback) const
    {
        return text(member).value_or(fallback);
    }

    // A list of texts, such as "alpn", joined with commas as a share link writes it; a
    // member that is no array is read as one text.
    QString textList(const std::optional<Node>& member) const
    {
        if (!read(member) || !member->element.is_array())
            return text(member, {});
        QStringList items;
        for (const Element item : simdjson::dom::array(member->element)) {
            const Node node{item, member->depth + 1};
            meet(node);
            if (!item.is_null())
                items.append(text(node).value_or(QString()));
        }
        return items.join(u',');
    }

    // A member read as an integer through its text form; an integer that fits is its
    // own text form and is taken as it is.
    qint64 integer(const std::optional<Node>& member, qint64 fallback) const
    {
        std::int64_t number = 0;
        if (read(member) && member->element.get(number) == simdjson::SUCCESS)
            return number;
        return JsonText::parseInteger(text(member, {})).value_or(fallback);
    }

    // Which of the words a member's text form is, or -1 for none, for the members that
    // only choose the way on (protocol, network, security). A string is compared as it
    // is; any other value is still read whole, and its text form is none of the words.
    int oneOf(const std::optional<Node>& member, std::string_view fallback,
              std::initializer_list<std::string_view> words) const
    {
        std::string_view text = fallback;
        if (read(member) && member->element.get(text) != simdjson::SUCCESS) {
            whole(*member, memberFilter);
            return -1;
        }
        const auto found = std::find(words.begin(), words.end(), text);
        return found == words.end() ? -1 : static_cast<int>(found - words.begin());
    }

    void visitOutbound(Node outbound)
    {
        const auto [protocol, settings, stream, tag] =
            find(outbound, {"protocol", "settings", "streamSettings", "tag"});
        if (oneOf(protocol, {}, {"vless"}) < 0)
            return;
        const std::optional<Node> vnext =
            objectOnly(read(settings)) ? read(find(settings, {"vnext"})[0]) : std::nullopt;
        if (!vnext || !vnext->element.is_array())
            return;
        for (const Element item : simdjson::dom::array(vnext->element)) {
            const Node server{item, vnext->depth + 1};
            meet(server);
            if (item.is_object())
                visitServer(server, stream, tag);
        }
    }

    void visitServer(Node server, const std::optional<Node>& streamSettings, const std::optional<Node>& tag)
    {
        const auto [users, address, port] = find(server, {"users", "address", "port"});
        if (!read(users) || !users->element.is_array())
            return;
        const simdjson::dom::array userList(users->element);
        if (userList.size() == 0)
            return;
        const Node user{*userList.begin(), users->depth + 1};
        meet(user);
        if (!user.element.is_object())
            throw WalkEnded{};
        const auto [id, flow] = find(user, {"id", "flow"});

        const std::optional<Node> stream = objectOnly(read(streamSettings));
        const auto [networkName, securityName, tlsSettings, realitySettings, xhttpSettings, tcpSettings,
                    rawSettings] = find(stream, {"network", "security", "tlsSettings", "realitySettings",
                                                 "xhttpSettings", "tcpSettings", "rawSettings"});
        enum { Tcp, Xhttp, Raw };
        enum { None, Tls, Reality };
        // "raw" is the core's current name for TCP, and its settings win over "tcpSettings".
        int network = oneOf(networkName, "tcp", {"tcp", "xhttp", "raw"});
        if (network == Raw)
            network = Tcp;
        const int security = oneOf(securityName, "none", {"none", "tls", "reality"});
        if (network < 0 || security < 0 || (network == Xhttp && security == None)) {
            ++result.skipped;
            return;
        }

        const auto [tlsName, alpn] = find(objectOnly(read(tlsSettings)), {"serverName", "alpn"});
        const auto [realityName, publicKey, shortId, spiderX] =
            find(objectOnly(read(realitySettings)), {"serverName", "publicKey", "shortId", "spiderX"});
        const auto [path, xhttpHost, xhttpMode] =
            find(objectOnly(read(xhttpSettings)), {"path", "host", "mode"});
        Json tcp = Json::object();
        if (const std::optional<Node>& settings = rawSettings ? rawSettings : tcpSettings; read(settings)) {
            Json copy = whole(*settings, nullptr);
            if (copy.is_object())
                tcp = std::move(copy);
        }

        const QString host = text(address, {});
        std::optional<QString> serverName = text(realityName);
        if (!serverName)
            serverName = text(tlsName);
        VlessProfile profile{
            .name = text(tag, host),
            .server = host,
            .port = integer(port, 443),
            .uuid = text(id, {}),
            .flow = network == Tcp ? text(flow, {}) : QString(), // Vision never connects over XHTTP
            .network = network == Tcp ? QStringLiteral("tcp") : QStringLiteral("xhttp"),
            .tcpSettings = std::move(tcp),
            .serverName = serverName.value_or(host),
            .publicKey = text(publicKey, {}),
            .shortId = text(shortId, {}),
            .spiderX = security == Reality ? text(spiderX, {}) : QString(),
            .xhttpPath = text(path, QStringLiteral("/")),
            .xhttpHost = network == Xhttp ? text(xhttpHost, {}) : QString(),
            .xhttpMode = network == Xhttp ? text(xhttpMode, {}) : QString(),
            .realityEnabled = security == Reality,
            .tlsEnabled = security == Tls || security == Reality,
            .fingerprint = QStringLiteral("chrome"),
            .alpn = security == Tls ? textList(alpn) : QString(),
            .sniffEnabled = true,
            .source = m_label,
            .subscriptionGroupId = {},
        };
        // A server the core would refuse is refused here, with the group spared.
        if (!profile.server.isEmpty() && !CoreAcceptance::refusal(profile).has_value())
            add(std::move(profile));
        else
            ++result.skipped;
    }

    int m_maxDepth;
    const QString& m_label;
    const KeepProfile& m_keep;
};

} // namespace

OutboundWalkResult collect(JsonReader::Element root, int maxDepth, const QString& sourceLabel,
                           const KeepProfile& keep)
{
    Walker walker(maxDepth, sourceLabel, keep);
    try {
        walker.visit({root, 1});
    } catch (const WalkEnded&) {
    }
    return std::move(walker.result);
}

} // namespace OutboundWalk
