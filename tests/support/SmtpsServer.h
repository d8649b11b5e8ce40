#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivora::test {

// An SMTP server with TLS from the first byte on 127.0.0.1, on a free port, with a certificate
// made at start and written to caFile() for the client to trust. It accepts AUTH PLAIN and keeps
// every message it is given.
class SmtpsServer {
  public:
    struct Received {
        std::string authUser, authPassword, mailFrom;
        std::vector<std::string> rcptTo;
        std::string data;  // the message as sent, dot-unstuffed, CR LF kept
    };

    explicit SmtpsServer(std::filesystem::path folder, bool rejectLogin = false);
    ~SmtpsServer();
    SmtpsServer(const SmtpsServer&) = delete;
    SmtpsServer& operator=(const SmtpsServer&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& caFile() const { return caFile_; }
    std::vector<Received> received() const;

  private:
    void run();
    void serve(void* ssl);

    std::filesystem::path caFile_;
    bool rejectLogin_;
    int listenFd_ = -1;
    int port_ = 0;
    void* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::thread thread_;
};

}  // namespace mivora::test
