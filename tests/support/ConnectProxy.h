#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivora::test {

// An HTTP CONNECT proxy on 127.0.0.1 at an ephemeral port, on its own threads (so it never
// waits on the main loop). It tunnels only to 127.0.0.1 and records every CONNECT target.
class ConnectProxy {
  public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    uint16_t port() const { return port_; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // "127.0.0.1:4711" for each CONNECT seen, in order.
    std::vector<std::string> targets() const;

  private:
    void acceptLoop();
    void serve(int client);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
};

}  // namespace mivora::test
