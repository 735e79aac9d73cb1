// A stand-in for the application's control channel on 127.0.0.1: it records what each
// connection sent, answers lines through a responder, and closes connections on demand (as
// the real server does when it evicts an idle one).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace agent_test {

class TestServer {
public:
    // A line received → the bytes to answer with (none: no answer).
    using Responder = std::function<std::optional<std::string>(const std::string& line)>;

    // Bound to a free port; connections are refused until `listen`.
    TestServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }

    ~TestServer() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        close_connections();
        for (auto& reader : readers_) reader.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

    void listen(Responder responder = {}) {
        {
            std::lock_guard lock(mutex_);
            responder_ = std::move(responder);
        }
        ::listen(listener_, 16);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    // Reads in small pieces with pauses, so that a writer's socket fills and its writes block
    // part-way, as with a busy application.
    void read_slowly() { read_slowly_ = true; }

    // Reads nothing until `abort_connections`, like an application stuck in a long frame.
    void stall() { stalled_ = true; }
    // Resets the stalled connections (closed with unread data in them); later ones are read.
    void abort_connections() {
        std::lock_guard lock(mutex_);
        for (int fd : fds_)
            if (fd >= 0) {
                const linger now{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
        aborted_below_ = fds_.size();
        stalled_ = false;
    }

    // After each answer the server stops writing (its end of the stream).
    void end_after_answers() { end_after_answers_ = true; }

    void respond_with(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }

    // Every line received, in order, over all connections.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The bytes each connection sent.
    std::vector<std::string> streams() {
        std::lock_guard lock(mutex_);
        return streams_;
    }
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return streams_.size();
    }

    // Bytes to the newest connection.
    void send(const std::string& bytes) {
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            if (!fds_.empty()) fd = fds_.back();
        }
        if (fd >= 0) write_all(fd, bytes);
    }

    void close_connections() {
        std::lock_guard lock(mutex_);
        for (int& fd : fds_)
            if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }

private:
    static void write_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void accept_loop() {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 20) != 1) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            const std::size_t number = streams_.size();
            streams_.emplace_back();
            fds_.push_back(fd);
            readers_.emplace_back([this, fd, number] { serve(fd, number); });
        }
    }

    void serve(int fd, std::size_t number) {
        std::string pending;
        char chunk[65536];
        while (stalled_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (number < aborted_below_) {
            ::close(fd);  // only this thread closes it: its number can't have been reused yet
            std::lock_guard lock(mutex_);
            fds_[number] = -1;
            return;
        }
        const std::size_t piece = read_slowly_ ? 8192 : sizeof chunk;
        for (ssize_t n; (n = ::recv(fd, chunk, piece, 0)) > 0;) {
            if (read_slowly_) std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::vector<std::string> got;
            Responder responder;
            {
                std::lock_guard lock(mutex_);
                streams_[number].append(chunk, static_cast<std::size_t>(n));
                pending.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    got.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                }
                lines_.insert(lines_.end(), got.begin(), got.end());
                responder = responder_;
            }
            if (responder)
                for (const auto& line : got)
                    if (auto answer = responder(line)) {
                        write_all(fd, *answer);
                        if (end_after_answers_) ::shutdown(fd, SHUT_WR);
                    }
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        fds_[number] = -1;
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> end_after_answers_{false};
    std::atomic<bool> read_slowly_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> aborted_below_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    Responder responder_;
    std::vector<std::string> lines_;
    std::vector<std::string> streams_;
    std::vector<int> fds_;
    std::vector<std::thread> readers_;
};

}  // namespace agent_test
