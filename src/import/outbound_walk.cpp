#include "import/outbound_walk.h"

#include <algorithm>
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
        "serverName", "publicKey", "shortId",  "path"};
    if (key == "tcpSettings")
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
    Walker(int maxDepth, const QString& sourceLabel, const Keep& keep)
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
        if (!node.element.is_object())
            return;
        if (const std::optional<Node> outbounds = member(node, "outbounds");
            outbounds && outbounds->element.is_array()) {
            for (const Element item : simdjson::dom::array(outbounds->element)) {
                const Node outbound{item, outbounds->depth + 1};
                meet(outbound);
                if (item.is_object())
                    visitOutbound(outbound);
            }
        }
        std::optional<Node> link = member(node, "uri");
        if (!link)
            link = member(node, "link");
        std::string_view linkText;
        if (link && link->element.get(linkText) == simdjson::SUCCESS) {
            const QString text = JsonText::stringText(linkText);
            if (text.startsWith(u"vless://")) {
                try {
                    VlessProfile profile = VlessProfile::fromUri(text);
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
    // looks into, or a value it reads whole.
    void meet(Node node) const
    {
        if (JsonReader::isBeyond(node.element, node.depth, m_maxDepth))
            throw WalkEnded{};
    }

    // A member of an object, the last of a repeated name; nothing when the object is
    // not one, or the member is missing or null.
    std::optional<Node> member(const std::optional<Node>& object, std::string_view key) const
    {
        if (!object || !object->element.is_object())
            return std::nullopt;
        std::optional<Element> found;
        for (const simdjson::dom::key_value_pair candidate : simdjson::dom::object(object->element)) {
            if (candidate.key == key)
                found = candidate.value;
        }
        if (!found || found->is_null())
            return std::nullopt;
        const Node node{*found, object->depth + 1};
        meet(node);
        return node;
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
    std::optional<QString> text(const std::optional<Node>& object, std::string_view key) const
    {
        const std::optional<Node> value = member(object, key);
        if (!value)
            return std::nullopt;
        std::string_view string;
        if (value->element.get(string) == simdjson::SUCCESS)
            return JsonText::stringText(string);
        return JsonText::textOf(whole(*value, memberFilter));
    }

    QString text(const std::optional<Node>& object, std::string_view key, const QString& fallback) const
    {
        return text(object, key).value_or(fallback);
    }

    // Which of the words a member's text form is, or -1 for none, for the members that
    // only choose the way on (protocol, network, security). A string is compared as it
    // is; any other value is still read whole, and its text form is none of the words.
    int oneOf(const std::optional<Node>& object, std::string_view key, std::string_view fallback,
              std::initializer_list<std::string_view> words) const
    {
        std::string_view text = fallback;
        if (const std::optional<Node> value = member(object, key);
            value && value->element.get(text) != simdjson::SUCCESS) {
            whole(*value, memberFilter);
            return -1;
        }
        const auto found = std::find(words.begin(), words.end(), text);
        return found == words.end() ? -1 : static_cast<int>(found - words.begin());
    }

    void visitOutbound(Node outbound)
    {
        if (oneOf(outbound, "protocol", {}, {"vless"}) < 0)
            return;
        const std::optional<Node> settings = member(outbound, "settings");
        const std::optional<Node> vnext = objectOnly(settings) ? member(settings, "vnext") : std::nullopt;
        if (!vnext || !vnext->element.is_array())
            return;
        for (const Element item : simdjson::dom::array(vnext->element)) {
            const Node server{item, vnext->depth + 1};
            meet(server);
            if (item.is_object())
                visitServer(outbound, server);
        }
    }

    void visitServer(Node outbound, Node server)
    {
        const std::optional<Node> users = member(server, "users");
        if (!users || !users->element.is_array())
            return;
        const simdjson::dom::array userList(users->element);
        if (userList.size() == 0)
            return;
        const Node user{*userList.begin(), users->depth + 1};
        meet(user);
        if (!user.element.is_object())
            throw WalkEnded{};

        const std::optional<Node> stream = objectOnly(member(outbound, "streamSettings"));
        enum { Tcp, Xhttp };
        enum { None, Tls, Reality };
        const int network = oneOf(stream, "network", "tcp", {"tcp", "xhttp"});
        const int security = oneOf(stream, "security", "none", {"none", "tls", "reality"});
        if (network < 0 || security < 0 || (network == Xhttp && security == None)) {
            ++result.skipped;
            return;
        }

        const std::optional<Node> tls = objectOnly(member(stream, "tlsSettings"));
        const std::optional<Node> reality = objectOnly(member(stream, "realitySettings"));
        const std::optional<Node> xhttp = objectOnly(member(stream, "xhttpSettings"));
        Json tcpSettings = Json::object();
        if (const std::optional<Node> settings = member(stream, "tcpSettings")) {
            Json copy = whole(*settings, nullptr);
            if (copy.is_object())
                tcpSettings = std::move(copy);
        }

        const QString address = text(server, "address", {});
        std::optional<QString> serverName = text(reality, "serverName");
        if (!serverName)
            serverName = text(tls, "serverName");
        VlessProfile profile{
            .name = text(outbound, "tag", address),
            .server = address,
            .port = JsonText::parseInteger(text(server, "port", {})).value_or(443),
            .uuid = text(user, "id", {}),
            .flow = text(user, "flow", {}),
            .network = network == Tcp ? QStringLiteral("tcp") : QStringLiteral("xhttp"),
            .tcpSettings = std::move(tcpSettings),
            .serverName = serverName.value_or(address),
            .publicKey = text(reality, "publicKey", {}),
            .shortId = text(reality, "shortId", {}),
            .xhttpPath = text(xhttp, "path", QStringLiteral("/")),
            .realityEnabled = security == Reality,
            .tlsEnabled = security == Tls || security == Reality,
            .fingerprint = QStringLiteral("chrome"),
            .sniffEnabled = true,
            .source = m_label,
            .subscriptionGroupId = {},
        };
        const bool complete =
            !profile.server.isEmpty() && !profile.uuid.isEmpty() &&
            (!profile.realityEnabled || (!profile.publicKey.isEmpty() && !profile.shortId.isEmpty()));
        if (complete)
            add(std::move(profile));
        else
            ++result.skipped;
    }

    int m_maxDepth;
    const QString& m_label;
    const Keep& m_keep;
};

} // namespace

OutboundWalkResult collect(JsonReader::Element root, int maxDepth, const QString& sourceLabel,
                           const Keep& keep)
{
    Walker walker(maxDepth, sourceLabel, keep);
    try {
        walker.visit({root, 1});
    } catch (const WalkEnded&) {
    }
    return std::move(walker.result);
}

} // namespace OutboundWalk
