/*
 * Runs a loopback HTTP CONNECT proxy for tests. The constructor binds a kernel-chosen loopback
 * port and starts an accept thread, which starts one worker thread per client to run serve. serve
 * reads the request head and records its target under mutex_. It then refuses with 403, answers
 * 502 when the upstream connect fails, or relays bytes both ways after a 200. Every accepted and
 * upstream socket goes into open_ so the destructor can shut it down after stopping the acceptor.
 */
#include "support/ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mivora::test {

namespace {

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE. Returns false on the first error or zero-byte send.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ConnectProxy::ConnectProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads back
    // below.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("test proxy cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    // Shutting the listener makes the blocked accept fail, which ends acceptLoop so the join can
    // return.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // The shutdown wakes workers blocked in recv or poll. The worker list is swapped out under
        // the lock so the joins run without holding mutex_, which workers take themselves.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    for (int fd : open_) ::close(fd);
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void ConnectProxy::acceptLoop() {
    while (!stopping_) {
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        workers_.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    std::string head;
    char c = 0;
    // Reads one byte at a time so nothing past the blank line is consumed, and gives up after 8192
    // bytes without one. A closed or failing client ends the worker without a reply.
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(client, &c, 1, 0) != 1) return;
        head += c;
    }
    std::string target;
    if (head.rfind("CONNECT ", 0) == 0) target = head.substr(8, head.find(' ', 8) - 8);
    {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
    }
    auto colon = target.rfind(':');
    if (target.empty() || colon == std::string::npos || target.substr(0, colon) != "127.0.0.1") {
        const char refused[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        writeAll(client, refused, sizeof refused - 1);
        return;
    }
    int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(upstream);
        const char failed[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        writeAll(client, failed, sizeof failed - 1);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        open_.push_back(upstream);
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (!writeAll(client, ok, sizeof ok - 1)) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    while (!stopping_) {
        // The 200 ms timeout lets the loop notice stopping_ even when neither side sends.
        if (::poll(fds, 2, 200) < 0) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // Bytes read from one side go to the other (1 - i). End of stream, an error or a
            // failed write on either side ends the tunnel.
            if (n <= 0 || !writeAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) done = true;
        }
        if (done) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
}

}  // namespace mivora::test
