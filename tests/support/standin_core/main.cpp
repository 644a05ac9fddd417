// A stand-in for the Xray core in tests. It takes the core's two command lines,
// "run -test -config FILE" and "run -config FILE", reads the two inbound ports of the
// configuration and serves SOCKS5 on the first and an HTTP proxy (CONNECT and plain
// requests) on the second, forwarding for real. It only ever connects to loopback
// addresses: connections to the check host of the configuration (port 443) go to the
// address in ZYKVORN_STANDIN_CHECK_ADDRESS, loopback targets go through, anything else
// is refused.
//
// Plain C++ on POSIX sockets with one poll loop, so that it starts in a few
// milliseconds and leaves the processor to the client and curl: probes start up to
// three of these at once, and the tests start hundreds.
//
// "xray version" prints a version banner in the real core's shape.
//
// Faults, steered by the environment:
//   ZYKVORN_STANDIN_TEST_EXIT=K        a test run exits with K (default 0)
//   ZYKVORN_STANDIN_TEST_STDOUT=TEXT   a test run prints TEXT on standard output
//   ZYKVORN_STANDIN_TEST_STDERR=TEXT   ... and on standard error
//   ZYKVORN_STANDIN_HANG=1             never exits and never listens, in either mode
//   ZYKVORN_STANDIN_EXIT_AFTER_MS=N    a service run exits after N ms ...
//   ZYKVORN_STANDIN_EXIT_CODE=K        ... with code K (default 1)
//   ZYKVORN_STANDIN_EXIT_SIGNAL=S      ... or by signal S, as a crash or an outside kill ends it
//   ZYKVORN_STANDIN_NO_LISTEN=1        a service run never listens
//   ZYKVORN_STANDIN_OUTPUT_BYTES=N     prints N bytes on each output at the start
//   ZYKVORN_STANDIN_LOG=FILE           appends one line per run: mode, process id, base port,
//                                      working folder, XRAY_LOCATION_ASSET ("-" when unset)
// Like the real core, it needs geoip.dat when the routing names "geoip:" rules and
// geosite.dat for "geosite:" rules, and looks for them in the folder named by
// XRAY_LOCATION_ASSET, else beside its own program, never in its working folder: a
// missing file fails a test run and ends a service run with 23.
// and by the address of a node in the configuration (any node outbound):
//   reject.*    a test run prints "Failed to start: rejected node HOST" and exits 23;
//               a service run exits at once with 23
//   silent.*    a service run never listens
//   stall.*     proxied requests get no answer at all
//   refuse.*    proxied requests are refused (HTTP 502, SOCKS reply 5)
//   late-N.*    proxied requests are refused until N ms after the core started, as they
//               are while the real core's balancer still sends them to a dead node
//   dead.*      the core's own check of that node fails, and says so as the real core's
//               observatory does, every 100 ms
// Every proxied request is written to the access log on standard output in the real core's
// shape, carried by the first node.
//   delay-N.*   every proxied connection waits N ms before it is forwarded

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Behaviour {
    std::string checkHost;
    std::string checkAddress;
    std::uint16_t checkPort = 0;
    bool stall = false;
    bool refuse = false;
    // Requests are refused before this moment.
    Clock::time_point answersFrom{};
    std::string firstNodeTag;
    std::vector<std::string> deadNodeTags;
    std::string checkUrl;
    int delayMs = 0;
};

Behaviour behaviour;

void print(FILE* stream, std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A whole decimal number, or the fallback when the variable is unset or not a number.
long long environmentNumber(const char* name, long long fallback)
{
    const std::string text = environment(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return (errno == 0 && *end == '\0') ? value : fallback;
}

void printBulk(long long count)
{
    const std::string line = std::string(99, 'x') + '\n';
    for (long long written = 0; written < count; written += static_cast<long long>(line.size())) {
        const auto size = static_cast<std::size_t>(
            std::min<long long>(static_cast<long long>(line.size()), count - written));
        print(stdout, std::string_view(line).substr(0, size));
        print(stderr, std::string_view(line).substr(0, size));
    }
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The parts of an absolute URL a proxy needs; nothing when it has no host.
struct Url {
    std::string host;
    std::uint16_t port = 80;
    std::string pathAndQuery;
};

std::optional<Url> parseUrl(std::string_view text)
{
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(schemeEnd + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    rest.remove_prefix(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    Url url;
    std::string_view portText;
    if (startsWith(authority, "[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        url.host = authority.substr(1, close - 1);
        if (authority.size() > close + 1 && authority[close + 1] == ':')
            portText = authority.substr(close + 2);
    } else {
        const std::size_t colon = authority.rfind(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (url.host.empty())
        return std::nullopt;
    url.host = lowerCase(url.host);
    if (!portText.empty()) {
        const int port = std::atoi(std::string(portText).c_str());
        if (port <= 0 || port > 65535)
            return std::nullopt;
        url.port = static_cast<std::uint16_t>(port);
    }
    const std::size_t fragment = rest.find('#');
    url.pathAndQuery = rest.substr(0, fragment);
    if (url.pathAndQuery.empty() || url.pathAndQuery.front() == '?')
        url.pathAndQuery.insert(0, "/");
    return url;
}

// A loopback socket address for a literal host, or nothing.
std::optional<sockaddr_storage> loopbackAddress(const std::string& host, std::uint16_t port)
{
    sockaddr_storage storage{};
    const std::string literal = host == "localhost" ? "127.0.0.1" : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, literal.c_str(), &v4->sin_addr) == 1) {
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127)
            return std::nullopt;
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return storage;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return std::nullopt;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return storage;
    }
    return std::nullopt;
}

// Where a proxied connection may go: the check endpoint for the check host, loopback
// addresses as they are; nothing else leaves this machine.
std::optional<sockaddr_storage> route(const std::string& host, std::uint16_t port)
{
    if (lowerCase(host) == behaviour.checkHost && port == 443) {
        if (behaviour.checkAddress.empty())
            return std::nullopt;
        return loopbackAddress(behaviour.checkAddress, behaviour.checkPort);
    }
    return loopbackAddress(host, port);
}

void makeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

// One side of a proxied connection: its socket and the bytes waiting to be sent to it.
struct Peer {
    int fd = -1;
    std::string outgoing;
    bool closeWhenSent = false;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// One client connection on either inbound: reads the request, opens the upstream
// connection and then copies bytes both ways until one side closes.
class Connection {
public:
    Connection(int client, bool socks)
        : m_socks(socks)
    {
        m_client.fd = client;
    }

    bool finished() const { return m_client.fd < 0 && m_upstream.fd < 0; }

    // The descriptors to watch and for what.
    void watch(std::vector<pollfd>& fds) const
    {
        for (const Peer* peer : {&m_client, &m_upstream}) {
            if (peer->fd < 0)
                continue;
            short events = 0;
            if (!m_closing && (peer == &m_client || m_established))
                events |= POLLIN;
            if (!peer->outgoing.empty() || (peer == &m_upstream && m_connecting))
                events |= POLLOUT;
            fds.push_back({peer->fd, events, 0});
        }
    }

    void onEvents(int fd, short revents)
    {
        // An earlier event of this round may have closed the socket this event is for.
        if (fd < 0 || (fd != m_client.fd && fd != m_upstream.fd))
            return;
        Peer& peer = fd == m_client.fd ? m_client : m_upstream;
        const bool isUpstream = &peer == &m_upstream;
        if (isUpstream && m_connecting && (revents & (POLLOUT | POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            m_connecting = false;
            if (error != 0) {
                m_upstream.close();
                fail();
                return;
            }
            onUpstreamConnected();
        }
        if (revents & (POLLIN | POLLHUP | POLLERR))
            readFrom(peer);
        if (peer.fd >= 0 && (revents & POLLOUT))
            flush(peer);
    }

    // The delayed connect, when its time has come.
    std::optional<Clock::time_point> wakeUp() const { return m_openAt; }
    void onTime(Clock::time_point now)
    {
        if (m_openAt && now >= *m_openAt) {
            m_openAt.reset();
            connectUpstream();
        }
    }

private:
    void readFrom(Peer& peer)
    {
        char chunk[16384];
        for (;;) {
            const ssize_t count = ::recv(peer.fd, chunk, sizeof chunk, 0);
            if (count > 0) {
                onData(peer, std::string_view(chunk, static_cast<std::size_t>(count)));
                if (peer.fd < 0 || m_closing)
                    return;
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count < 0 && errno == EINTR)
                continue;
            // The side closed or failed: send what is waiting to the other side, then close it.
            peer.outgoing.clear();
            peer.close();
            close();
            return;
        }
    }

    void onData(Peer& peer, std::string_view bytes)
    {
        if (&peer == &m_upstream) {
            send(m_client, bytes);
            return;
        }
        if (m_established) {
            send(m_upstream, bytes);
            return;
        }
        m_buffer += bytes;
        if (m_pending)
            return;
        if (m_socks)
            parseSocks();
        else
            parseHttp();
    }

    void parseSocks()
    {
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(m_buffer[i]); };
        if (!m_greeted) {
            if (m_buffer.size() < 2 || m_buffer.size() < 2u + byte(1))
                return;
            m_buffer.erase(0, 2u + byte(1));
            send(m_client, std::string_view("\x05\x00", 2));
            m_greeted = true;
        }
        if (m_buffer.size() < 5)
            return;
        std::string host;
        std::size_t end = 0;
        char text[INET6_ADDRSTRLEN] = {};
        if (byte(3) == 1) {
            end = 4 + 4;
            if (m_buffer.size() < end + 2)
                return;
            host = inet_ntop(AF_INET, m_buffer.data() + 4, text, sizeof text);
        } else if (byte(3) == 3) {
            end = 5u + byte(4);
            if (m_buffer.size() < end + 2)
                return;
            host = m_buffer.substr(5, byte(4));
        } else if (byte(3) == 4) {
            end = 4 + 16;
            if (m_buffer.size() < end + 2)
                return;
            host = inet_ntop(AF_INET6, m_buffer.data() + 4, text, sizeof text);
        } else {
            replySocks(8);
            return;
        }
        const auto port = static_cast<std::uint16_t>(byte(end) << 8 | byte(end + 1));
        const bool connectCommand = byte(1) == 1;
        m_buffer.erase(0, end + 2);
        if (!connectCommand) {
            replySocks(7);
            return;
        }
        open(host, port, {});
    }

    void parseHttp()
    {
        const std::size_t headEnd = m_buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return;
        const std::string head = m_buffer.substr(0, headEnd + 4);
        m_buffer.erase(0, headEnd + 4);
        const std::size_t lineEnd = head.find("\r\n");
        std::vector<std::string> parts;
        std::istringstream line(head.substr(0, lineEnd));
        for (std::string part; std::getline(line, part, ' ');)
            parts.push_back(part);
        if (parts.size() < 3) {
            refuseHttp(400);
            return;
        }
        if (parts[0] == "CONNECT") {
            const std::size_t colon = parts[1].rfind(':');
            const int port = colon == std::string::npos ? 0 : std::atoi(parts[1].c_str() + colon + 1);
            open(parts[1].substr(0, colon), static_cast<std::uint16_t>(port), {});
            return;
        }
        const std::optional<Url> url = parseUrl(parts[1]);
        if (!url) {
            refuseHttp(400);
            return;
        }
        open(url->host, url->port,
             parts[0] + ' ' + url->pathAndQuery + ' ' + parts[2] + head.substr(lineEnd));
    }

    void open(const std::string& host, std::uint16_t port, std::string plainHead)
    {
        m_pending = true;
        print(stdout, "from 127.0.0.1 accepted tcp:" + host + ':' + std::to_string(port) + " [" +
                          (m_socks ? "socks-in" : "http-in") + " >> " + behaviour.firstNodeTag + "]\n");
        if (behaviour.stall)
            return;
        const bool refused = behaviour.refuse || Clock::now() < behaviour.answersFrom;
        const std::optional<sockaddr_storage> target = refused ? std::nullopt : route(host, port);
        if (!target) {
            fail();
            return;
        }
        m_target = *target;
        m_plainHead = std::move(plainHead);
        if (behaviour.delayMs > 0)
            m_openAt = Clock::now() + std::chrono::milliseconds(behaviour.delayMs);
        else
            connectUpstream();
    }

    void connectUpstream()
    {
        const int fd = ::socket(m_target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            fail();
            return;
        }
        makeNonBlocking(fd);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_upstream.fd = fd;
        const socklen_t length = m_target.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&m_target), length) == 0) {
            onUpstreamConnected();
        } else if (errno == EINPROGRESS) {
            m_connecting = true;
        } else {
            m_upstream.close();
            fail();
        }
    }

    void onUpstreamConnected()
    {
        m_established = true;
        if (m_socks)
            replySocks(0);
        else if (m_plainHead.empty())
            send(m_client, "HTTP/1.1 200 Connection established\r\n\r\n");
        else
            send(m_upstream, m_plainHead);
        if (!m_buffer.empty()) {
            send(m_upstream, m_buffer);
            m_buffer.clear();
        }
    }

    void fail()
    {
        if (m_socks)
            replySocks(5);
        else
            refuseHttp(502);
    }

    void replySocks(char code)
    {
        std::string reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        reply[1] = code;
        send(m_client, reply);
        if (code != 0)
            close();
    }

    void refuseHttp(int status)
    {
        send(m_client, "HTTP/1.1 " + std::to_string(status) +
                           " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        close();
    }

    // Queues bytes for a peer and sends what the socket takes now.
    void send(Peer& peer, std::string_view bytes)
    {
        if (peer.fd < 0)
            return;
        peer.outgoing += bytes;
        flush(peer);
    }

    void flush(Peer& peer)
    {
        while (!peer.outgoing.empty()) {
            const ssize_t sent = ::send(peer.fd, peer.outgoing.data(), peer.outgoing.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                peer.outgoing.erase(0, static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (sent < 0 && errno == EINTR)
                continue;
            peer.outgoing.clear();
            peer.close();
            close();
            return;
        }
        if (peer.closeWhenSent)
            peer.close();
    }

    // Stops reading and closes each side once what is queued for it has been sent.
    void close()
    {
        m_closing = true;
        m_connecting = false;
        m_openAt.reset();
        for (Peer* peer : {&m_client, &m_upstream}) {
            peer->closeWhenSent = true;
            if (peer->fd >= 0 && peer->outgoing.empty())
                peer->close();
        }
    }

    Peer m_client;
    Peer m_upstream;
    bool m_socks;
    bool m_greeted = false;
    bool m_pending = false;
    bool m_connecting = false;
    bool m_established = false;
    bool m_closing = false;
    std::string m_buffer;
    std::string m_plainHead;
    sockaddr_storage m_target{};
    std::optional<Clock::time_point> m_openAt;
};

// Listens on 127.0.0.1:port; -1 when the port cannot be had.
int listenOn(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    makeNonBlocking(fd);
    return fd;
}

// Serves both inbounds until the optional exit time; never returns without it. At that
// time it exits with the code, or ends by the signal when one is given.
[[noreturn]] void serve(int socksListener, int httpListener, std::optional<Clock::time_point> exitAt,
                        int exitCode, int exitSignal)
{
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<Connection*> owners;
    auto nextObservatoryReport = Clock::now();
    for (;;) {
        fds.clear();
        owners.clear();
        for (const int listener : {socksListener, httpListener}) {
            if (listener >= 0) {
                fds.push_back({listener, POLLIN, 0});
                owners.push_back(nullptr);
            }
        }
        std::optional<Clock::time_point> wake = exitAt;
        if (!behaviour.deadNodeTags.empty())
            wake = wake ? std::min(*wake, nextObservatoryReport) : nextObservatoryReport;
        for (Connection& connection : connections) {
            connection.watch(fds);
            owners.resize(fds.size(), &connection);
            if (const auto at = connection.wakeUp())
                wake = wake ? std::min(*wake, *at) : *at;
        }

        int timeout = -1;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            std::exit(1);

        const auto now = Clock::now();
        if (!behaviour.deadNodeTags.empty() && now >= nextObservatoryReport) {
            for (const std::string& tag : behaviour.deadNodeTags)
                print(stdout, "[Warning] app/observatory/burst: error ping " + behaviour.checkUrl + " with " +
                                  tag + ": dial tcp 192.0.2.1:443: connect: connection refused\n");
            nextObservatoryReport = now + std::chrono::milliseconds(100);
        }
        if (exitAt && now >= *exitAt) {
            print(stderr, "stand-in core exits as told\n");
            if (exitSignal > 0) {
                std::signal(exitSignal, SIG_DFL);
                std::raise(exitSignal);
            }
            std::exit(exitCode);
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            if (owners[i] == nullptr) {
                const bool socks = fds[i].fd == socksListener;
                for (int client; (client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                    makeNonBlocking(client);
                    const int one = 1;
                    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    connections.emplace_back(client, socks);
                }
                continue;
            }
            owners[i]->onEvents(fds[i].fd, fds[i].revents);
        }
        for (Connection& connection : connections)
            connection.onTime(now);
        connections.remove_if([](const Connection& connection) { return connection.finished(); });
    }
}

// Where the core looks for its data files.
std::string assetFolder()
{
    const std::string named = environment("XRAY_LOCATION_ASSET");
    if (!named.empty())
        return named;
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return program.substr(0, program.rfind('/'));
}

// The data files that the rules under the value name.
void collectDataFiles(const nlohmann::json& value, std::set<std::string>& files)
{
    if (value.is_string()) {
        const std::string rule = value.get<std::string>();
        if (startsWith(rule, "geoip:"))
            files.insert("geoip.dat");
        else if (startsWith(rule, "geosite:"))
            files.insert("geosite.dat");
    } else if (value.is_structured()) {
        for (const nlohmann::json& element : value)
            collectDataFiles(element, files);
    }
}

// The first data file the configuration needs that cannot be opened, or nothing.
std::optional<std::string> missingDataFile(const nlohmann::json& routing)
{
    std::set<std::string> files;
    collectDataFiles(routing, files);
    for (const std::string& file : files) {
        const std::string path = assetFolder() + "/" + file;
        if (!std::ifstream(path, std::ios::binary))
            return path;
    }
    return std::nullopt;
}

[[noreturn]] void hang()
{
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "version") {
        print(stdout, "Xray 0.0.0-standin (Xray, stand-in for tests) 0000000 (c++)\n"
                      "A unified platform for anti-censorship.\n");
        return 0;
    }
    const bool testRun = arguments.size() == 4 && arguments[0] == "run" && arguments[1] == "-test" &&
                         arguments[2] == "-config";
    const bool serviceRun = arguments.size() == 3 && arguments[0] == "run" && arguments[1] == "-config";
    if (!testRun && !serviceRun) {
        print(stderr, "usage: xray run [-test] -config FILE\n");
        return 2;
    }

    const long long bulk = environmentNumber("ZYKVORN_STANDIN_OUTPUT_BYTES", 0);
    if (bulk > 0)
        printBulk(bulk);

    std::ifstream file(arguments.back(), std::ios::binary);
    const nlohmann::json config = file ? nlohmann::json::parse(file, nullptr, false)
                                       : nlohmann::json(nlohmann::json::value_t::discarded);
    if (!config.is_object()) {
        print(stdout, "Failed to start: cannot read config " + arguments.back() + "\n");
        return 23;
    }
    // Reads a member path leniently: anything missing or of another type gives the fallback.
    const auto text = [](const nlohmann::json& value) {
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    const auto at = [](const nlohmann::json& value, const char* key) -> const nlohmann::json& {
        static const nlohmann::json none;
        return value.is_object() && value.contains(key) ? value.at(key) : none;
    };

    std::uint16_t socksPort = 0;
    std::uint16_t httpPort = 0;
    if (at(config, "inbounds").is_array()) {
        for (const nlohmann::json& inbound : at(config, "inbounds")) {
            const nlohmann::json& port = at(inbound, "port");
            const auto number = port.is_number_integer() ? static_cast<std::uint16_t>(port.get<int>()) : 0;
            if (text(at(inbound, "protocol")) == "socks")
                socksPort = number;
            else if (text(at(inbound, "protocol")) == "http")
                httpPort = number;
        }
    }

    const std::string destination = text(at(at(at(config, "burstObservatory"), "pingConfig"), "destination"));
    behaviour.checkUrl = destination;
    if (const std::optional<Url> url = parseUrl(destination))
        behaviour.checkHost = url->host;
    const std::string checkAddress = environment("ZYKVORN_STANDIN_CHECK_ADDRESS");
    if (const std::size_t colon = checkAddress.rfind(':'); colon != std::string::npos && colon > 0) {
        behaviour.checkAddress = checkAddress.substr(0, colon);
        behaviour.checkPort = static_cast<std::uint16_t>(std::atoi(checkAddress.c_str() + colon + 1));
    }

    std::string rejected;
    bool silent = false;
    if (at(config, "outbounds").is_array()) {
        for (const nlohmann::json& outbound : at(config, "outbounds")) {
            if (text(at(outbound, "protocol")) != "vless")
                continue;
            const nlohmann::json& vnext = at(at(outbound, "settings"), "vnext");
            const std::string host =
                vnext.is_array() && !vnext.empty() ? text(at(vnext.front(), "address")) : std::string();
            if (behaviour.firstNodeTag.empty())
                behaviour.firstNodeTag = text(at(outbound, "tag"));
            if (startsWith(host, "dead."))
                behaviour.deadNodeTags.push_back(text(at(outbound, "tag")));
            if (startsWith(host, "reject."))
                rejected = host;
            silent = silent || startsWith(host, "silent.");
            behaviour.stall = behaviour.stall || startsWith(host, "stall.");
            behaviour.refuse = behaviour.refuse || startsWith(host, "refuse.");
            if (startsWith(host, "late-"))
                behaviour.answersFrom =
                    std::max(behaviour.answersFrom,
                             Clock::now() + std::chrono::milliseconds(std::atoi(host.c_str() + 5)));
            if (startsWith(host, "delay-"))
                behaviour.delayMs = std::max(behaviour.delayMs, std::atoi(host.c_str() + 6));
        }
    }

    const std::string logFile = environment("ZYKVORN_STANDIN_LOG");
    if (!logFile.empty()) {
        std::ofstream log(logFile, std::ios::app | std::ios::binary);
        char folder[4096] = {};
        if (!::getcwd(folder, sizeof folder))
            folder[0] = '\0';
        const std::string assets = environment("XRAY_LOCATION_ASSET");
        log << (testRun ? "test" : "run") << ' ' << ::getpid() << ' ' << socksPort << ' ' << folder << ' '
            << (assets.empty() ? "-" : assets) << '\n';
    }

    if (environment("ZYKVORN_STANDIN_HANG") == "1")
        hang();

    const std::optional<std::string> missing = missingDataFile(at(config, "routing"));
    if (missing) {
        print(testRun ? stdout : stderr, "Failed to start: cannot open the data file " + *missing + "\n");
        return 23;
    }

    if (testRun) {
        if (!rejected.empty()) {
            print(stdout, "Failed to start: rejected node " + rejected + "\n");
            return 23;
        }
        print(stdout, environment("ZYKVORN_STANDIN_TEST_STDOUT"));
        print(stderr, environment("ZYKVORN_STANDIN_TEST_STDERR"));
        return static_cast<int>(environmentNumber("ZYKVORN_STANDIN_TEST_EXIT", 0));
    }

    if (!rejected.empty()) {
        print(stderr, "Failed to start: rejected node " + rejected + "\n");
        return 23;
    }
    std::optional<Clock::time_point> exitAt;
    const long long exitAfter = environmentNumber("ZYKVORN_STANDIN_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0)
        exitAt = Clock::now() + std::chrono::milliseconds(exitAfter);
    const int exitCode = static_cast<int>(environmentNumber("ZYKVORN_STANDIN_EXIT_CODE", 1));
    const int exitSignal = static_cast<int>(environmentNumber("ZYKVORN_STANDIN_EXIT_SIGNAL", 0));

    int socksListener = -1;
    int httpListener = -1;
    if (!silent && environment("ZYKVORN_STANDIN_NO_LISTEN") != "1") {
        socksListener = listenOn(socksPort);
        httpListener = socksListener >= 0 ? listenOn(httpPort) : -1;
        if (httpListener < 0) {
            print(stderr, "Failed to start: cannot listen on the inbound ports\n");
            return 23;
        }
    }
    print(stdout, "Xray stand-in started\n");
    serve(socksListener, httpListener, exitAt, exitCode, exitSignal);
}
