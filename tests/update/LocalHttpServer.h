#pragma once
// A small HTTP server on 127.0.0.1 for the update tests, answering with scripted replies.

// A small HTTP server on 127.0.0.1 with a port of its own, run on a thread of
// its own, for the update check's tests. Each connection gets the one reply
// the test has set; every request head it receives is recorded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Reply {
    enum class Kind {
        Send,        // send `bytes` and close
        NeverAnswer, // read the request, then say nothing until the server ends
        Endless,     // send `bytes`, then 'x' for as long as the client reads
        Drip,        // send `bytes` one at a time, `pause` apart, then close
        Late,        // wait `pause`, then send `bytes` and close
    };
    Kind kind = Kind::Send;
    std::string bytes;
    std::chrono::milliseconds pause{0};

    static Reply raw(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
    static Reply status(const std::string &statusLine, const std::string &body, const std::string &headers = {})
    {
        return raw("HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
                   "Connection: close\r\n\r\n" + body);
    }
    static Reply ok(const std::string &body) { return status("200 OK", body); }
    static Reply neverAnswer() { return {Kind::NeverAnswer, {}}; }
    static Reply drip(std::string bytes, std::chrono::milliseconds pause)
    {
        return {Kind::Drip, std::move(bytes), pause};
    }
    static Reply late(std::string bytes, std::chrono::milliseconds pause)
    {
        return {Kind::Late, std::move(bytes), pause};
    }
    static Reply endless(const std::string &bodyStart)
    {
        return {Kind::Endless, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bodyStart};
    }
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(Reply reply = Reply::ok(""))
        : reply_(std::move(reply))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0; // any free port
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        for (std::thread &talker : talkers_)
            talker.join();
        // Connections left unanswered are closed now, which ends the clients'
        // waits on them.
        for (int held : held_)
            ::close(held);
        if (listener_ >= 0)
            ::close(listener_);
    }

    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    bool isListening() const { return port_ != 0; }
    int port() const { return port_; }
    std::string url(const std::string &path = "/updates/kestrune/version.ini") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    void setReply(Reply reply)
    {
        const std::lock_guard guard(lock_);
        reply_ = std::move(reply);
    }

    // The head (request line and headers) of every request received so far.
    std::vector<std::string> requests() const
    {
        const std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void serve()
    {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const std::string head = readHead(connection);
            Reply reply;
            {
                const std::lock_guard guard(lock_);
                requests_.push_back(head);
                reply = reply_;
            }
            switch (reply.kind) {
            case Reply::Kind::Send:
                sendAll(connection, reply.bytes);
                ::shutdown(connection, SHUT_WR);
                ::close(connection);
                break;
            case Reply::Kind::NeverAnswer:
                held_.push_back(connection);
                break;
            case Reply::Kind::Endless:
                sendEndlessly(connection, reply.bytes);
                ::close(connection);
                break;
            case Reply::Kind::Drip:
            case Reply::Kind::Late:
                // Slow replies take a thread each, so that other connections
                // are served meanwhile.
                talkers_.emplace_back([this, connection, reply] {
                    sendSlowly(connection, reply);
                    ::close(connection);
                });
                break;
            }
        }
    }

    std::string readHead(int connection) const
    {
        std::string head;
        char buffer[1024];
        while (!stopping_ && head.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        return head.substr(0, head.find("\r\n\r\n"));
    }

    static bool sendAll(int connection, const std::string &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t done = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            sent += static_cast<std::size_t>(done);
        }
        return true;
    }

    // Ends when the client closes the connection (or the server stops).
    void sendEndlessly(int connection, const std::string &start) const
    {
        if (!sendAll(connection, start))
            return;
        const std::string chunk(16384, 'x');
        while (!stopping_) {
            pollfd writable{connection, POLLOUT, 0};
            if (::poll(&writable, 1, 20) <= 0)
                continue;
            if ((writable.revents & (POLLERR | POLLHUP)) != 0)
                return;
            if (::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                errno != EWOULDBLOCK)
                return;
        }
    }

    // Waits `pause`, or less when the server stops; true when it has not.
    bool waitUnlessStopping(std::chrono::milliseconds pause) const
    {
        const auto until = std::chrono::steady_clock::now() + pause;
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stopping_;
    }

    void sendSlowly(int connection, const Reply &reply) const
    {
        if (reply.kind == Reply::Kind::Late) {
            if (waitUnlessStopping(reply.pause))
                sendAll(connection, reply.bytes);
            return;
        }
        for (const char byte : reply.bytes) {
            if (!waitUnlessStopping(reply.pause) || !sendAll(connection, std::string(1, byte)))
                return;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    Reply reply_;
    std::vector<std::string> requests_;
    std::vector<int> held_;            // used by the serving thread only, then by the destructor
    std::vector<std::thread> talkers_; // likewise
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
inline int refusedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

} // namespace testhttp
