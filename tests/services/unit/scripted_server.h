/*
 * Lets a test play the server side of a conversation through the Io handed to its script. The
 * socket listens before the constructor returns, so a client can connect to Port() at once. The
 * script's thread and the test share only the recorded lines, under a mutex. The destructor waits
 * for the script, which therefore has to end by itself.
 */
#pragma once
// A one-connection TCP server on 127.0.0.1 for the line-session tests: it
// runs a script (send bytes, read a line, stall, close) on its own thread
// and records the lines it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvasta::testing {

class ScriptedServer {
public:
    // Valid only while the script runs: the thread closes fd as soon as the script returns.
    struct Io {
        int fd;
        ScriptedServer* server;
        void Send(const std::string& s) const
        {
            size_t done = 0;
            while (done < s.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
                // client an error here instead of a SIGPIPE that would end the test program.
                const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
        }
        // A line without CR LF; empty when the client closed.
        std::string ReadLine() const
        {
            std::string line;
            char c;
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                // The 5 seconds count for each byte. A line cut off by a time-out or a close is
                // returned as far as it came, but not recorded.
                if (::poll(&p, 1, 5000) <= 0) return line;
                if (::recv(fd, &c, 1, 0) != 1) return line;
                if (c == '\n') break;
                if (c != '\r') line += c;
            }
            std::lock_guard lock(server->mutex_);
            server->received_.push_back(line);
            return line;
        }
        // Waits until the client closes, at most ms.
        void WaitClosed(int ms) const
        {
            char c;
            pollfd p{fd, POLLIN, 0};
            // Discards what arrives; each byte starts the wait of ms anew.
            while (::poll(&p, 1, ms) > 0 && ::recv(fd, &c, 1, 0) > 0) {}
        }
    };

    explicit ScriptedServer(std::function<void(const Io&)> script)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        // The port was left 0, so the system picked a free one, which is read back here.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{listen_, POLLIN, 0};
            // Without a client within 10 seconds the thread ends and the script never runs.
            if (::poll(&p, 1, 10000) <= 0) return;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            script(Io{fd, this});
            ::close(fd);
        });
    }
    ~ScriptedServer()
    {
        ::shutdown(listen_, SHUT_RDWR);
        // Joined before the listening socket is closed, so the thread never works on a closed
        // descriptor.
        thread_.join();
        ::close(listen_);
    }
    quint16 Port() const { return port_; }
    std::vector<std::string> Received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    int listen_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

}  // namespace corvasta::testing
