#pragma once

#include <functional>
#include <string>

namespace mivora {

// One running copy per user and settings folder: two copies would each rewrite the settings
// from their own memory. The first launch listens on a socket in the abstract namespace (no
// file to go stale, no session bus needed; the name is freed when the process ends); a later
// launch connects, which asks the first to come forward, and ends. Connections from other users
// are refused.
class SingleInstance {
  public:
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The name for the current user and settings folder.
    static std::string defaultName();

    // true when this is the first copy: onActivate then runs on the main loop for every later
    // launch. false when a running copy was found and asked to come forward.
    bool claim(std::function<void()> onActivate);

  private:
    static int onConnection(int fd, unsigned condition, void* self);
    // true when a copy of this user answered on the name.
    bool askRunningCopy() const;

    std::string name_;
    int listener_ = -1;
    unsigned watch_ = 0;
    std::function<void()> onActivate_;
};

}  // namespace mivora
