/*
 * Keeps one running copy per user and configuration folder with a listening Unix socket named in
 * the abstract namespace. claim binds that name and watches it from the GLib main loop; a later
 * launch finding the name taken connects, which the holder takes as a request to come forward, and
 * then answers false so it can stop. Both sides check the peer's user id, so another user's socket
 * is neither obeyed nor asked.
 */
#include "app/SingleInstance.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/Coding.h"
#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace {

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// A leading NUL puts the name in the abstract namespace.
Address abstractAddress(const std::string& name) {
    Address a;
    a.address.sun_family = AF_UNIX;
    // Names longer than the path field minus the leading NUL are cut; the length counts the NUL
    // and the name bytes with no terminator, since abstract names are delimited by length.
    const size_t size = std::min(name.size(), sizeof(a.address.sun_path) - 1);
    std::memcpy(a.address.sun_path + 1, name.data(), size);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return a;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (watch_) g_source_remove(watch_);
    if (listener_ >= 0) ::close(listener_);
}

std::string SingleInstance::defaultName() {
    return "org.mivora.MivoraAI/" + std::to_string(::getuid()) + "/" +
           coding::hx_md5(Paths::configFolder().string());
}

bool SingleInstance::claim(std::function<void()> onActivate) {
    const Address address = abstractAddress(name_);
    // Up to five tries, 50 ms apart: each busy bind asks the holder and stops with false if it
    // answered; after five busy tries, or any other failure, the launch goes ahead.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0 &&
            ::listen(fd, 16) == 0) {
            listener_ = fd;
            onActivate_ = std::move(onActivate);
            // The watch keeps a raw pointer to this object, so it must live until the destructor
            // removes the watch.
            watch_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&onConnection),
                                   this);
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) break;
        if (askRunningCopy()) return false;
        // The running copy is ending or not listening yet: try the name again shortly.
        g_usleep(50 * 1000);
    }
    HXLog("cannot tell whether another copy is running ({}); starting anyway",
          std::strerror(errno));
    return true;
}

bool SingleInstance::askRunningCopy() const {
    const Address address = abstractAddress(name_);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A copy that stopped accepting must not hold this launch up for long.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    bool asked = false;
    // The connection itself is the whole message; no bytes are sent.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
        // A name held by another user is not our running copy.
        asked = sameUser(fd);
        if (!asked) HXLog("the single-instance name is held by another user");
    }
    ::close(fd);
    return asked;
}

int SingleInstance::onConnection(int fd, unsigned, void* self) {
    auto* instance = static_cast<SingleInstance*>(self);
    // The listener is nonblocking, so accept4 drains every queued connection and the loop ends
    // when none is left; each same-user peer triggers onActivate once.
    for (;;) {
        const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) break;
        const bool ours = sameUser(peer);
        ::close(peer);
        if (!ours) continue;
        HXLog("another launch asked this copy to come forward");
        if (instance->onActivate_) instance->onActivate_();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace mivora
