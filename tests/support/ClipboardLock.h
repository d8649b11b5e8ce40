#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mivora::test {

// Display tests run in parallel on one X display, and the clipboard and the keyboard focus belong
// to the display: tests that use either hold this lock for their whole length so they do not
// take it from each other.
class ClipboardLock {
  public:
    ClipboardLock() {
        const char* display = std::getenv("DISPLAY");
        std::string name = display ? display : "none";
        for (char& c : name) {
            if (c == '/' || c == ':') c = '_';
        }
        fd_ = ::open(("/tmp/mivora-clipboard" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~ClipboardLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClipboardLock(const ClipboardLock&) = delete;
    ClipboardLock& operator=(const ClipboardLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace mivora::test
