#pragma once

// An HTTP server on 127.0.0.1 that answers one request with a head without
// Content-Length and then a body without end, written on a thread of its own as fast as
// the connection takes it, until the client goes away. It holds one piece of the body
// at a time, so the memory of the process it runs in stays that of the client.

#include <QString>
#include <QtGlobal>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class FloodHttpServer {
public:
    FloodHttpServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodHttpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR); // wakes a waiting accept
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    FloodHttpServer(const FloodHttpServer&) = delete;
    FloodHttpServer& operator=(const FloodHttpServer&) = delete;

    // 0 when the server could not listen.
    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/s").arg(m_port); }
    // Body bytes handed to the connection so far.
    qint64 sent() const { return m_sent; }

private:
    void serve()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0) {
                ::close(client);
                return;
            }
            request.append(chunk, static_cast<std::size_t>(count));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        const std::string piece(64 * 1024, 'x');
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
            for (;;) {
                const ssize_t count = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                m_sent += count;
            }
        }
        ::close(client);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};
