#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// Writes crash reports into Documents/Crash as "<kind> yyyy-MM-dd HH:mm:ss.log" (or
// "Crash yyyy-MM-dd HH:mm:ss.log" without a kind), always whole: a temporary file moved into
// place. A report never replaces another: a later one of the same second gets " (2)" and so on.
class PZCrashFileTool {
  public:
    // Ordinary context. Does nothing for an absent or empty text; errors are ignored.
    static void saveCrashLog(const std::optional<std::string>& text,
                             const std::optional<std::string>& fileName);
    // Documents/Crash, created when missing.
    static std::filesystem::path crashDirectory();

    // Computes in ordinary context what a crashing thread will need later: the crash folder (made
    // now), the local UTC offset, and a warmed-up stack walker. Call again to refresh.
    static void prepareForCrash();

    // A report written on a crashing thread, possibly inside a signal handler: only
    // async-signal-safe calls, fixed buffers, no allocation, no locks.
    class Report {
      public:
        // Opens a temporary file for a report of this kind, named with the current time; the
        // report stays closed (every call a no-op) when prepareForCrash() never ran or failed.
        explicit Report(const char* kind) noexcept;
        ~Report();
        Report(const Report&) = delete;
        Report& operator=(const Report&) = delete;

        bool isOpen() const noexcept { return fd_ >= 0; }
        void append(const char* text) noexcept;
        void append(const char* text, std::size_t length) noexcept;
        void appendNumber(long long value) noexcept;
        // One symbol line per frame, each followed by a line feed.
        void appendCallStack(void* const* frames, int count) noexcept;
        void dropTrailingLineFeed() noexcept;
        // Closes the file and renames it to its final name.
        void commit() noexcept;

        static constexpr std::size_t kPathCapacity = 4096;

      private:
        int fd_ = -1;
        char tempPath_[kPathCapacity];
        char finalPath_[kPathCapacity];  // without ".log"
    };

    // "yyyy-MM-dd HH:mm:ss" of a Unix time shifted by utcOffset seconds, into out (19 characters
    // and a terminating zero). Async-signal-safe.
    static void formatTime(long long unixSeconds, long utcOffset, char out[20]) noexcept;
};

}  // namespace mivora
