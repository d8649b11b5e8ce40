/*
 * Binds and listens on a Unix socket path but never accepts. Connections wait in the kernel queue
 * until the object closes the socket and removes the path.
 */
#include "support/SilentUnixSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace mivora::test {

SilentUnixSocket::SilentUnixSocket(std::filesystem::path path) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path leaves fd_ at -1, which listening() reports.
    if (path_.string().size() >= sizeof(address.sun_path)) return;
    std::strcpy(address.sun_path, path_.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd_, 8) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SilentUnixSocket::~SilentUnixSocket() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace mivora::test
