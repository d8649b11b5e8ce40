#pragma once

#include <filesystem>

namespace mivora::test {

// A Unix socket that takes connections into its queue and never answers them: a peer that
// stalls. Closed with the object.
class SilentUnixSocket {
  public:
    explicit SilentUnixSocket(std::filesystem::path path);
    ~SilentUnixSocket();
    SilentUnixSocket(const SilentUnixSocket&) = delete;
    SilentUnixSocket& operator=(const SilentUnixSocket&) = delete;

    bool listening() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace mivora::test
