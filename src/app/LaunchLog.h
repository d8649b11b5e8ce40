#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace mivora {

class HXUserInfoData;

// The launch's log file, Documents/Log/"PENDRA-<launch time>.log", and the redirection of
// standard output and standard error to it.
class LaunchLog {
  public:
    static constexpr const char* kFirstText = "macOS 日志\n\n";
    // The launch logs together may take this much; the oldest go first.
    static constexpr uint64_t kMaxTotalBytes = 50ull << 20;

    using Redirect = std::function<bool(const std::string& path)>;

    // Creates the folder and the file (with its first text, readable by the user alone) when
    // missing, tidies the folder, records the path in the session record and, unless standard
    // output is a terminal, sends both streams to the file. Answers the path.
    static std::filesystem::path redirectNSlogToDocumentFolder(
        const std::filesystem::path& documents, const std::string& launchTime,
        HXUserInfoData& session, bool stdoutIsTerminal, const Redirect& redirect);

    // Makes every log file of the folder readable by the user alone (they hold dictated text)
    // and removes the oldest launch logs while all of them pass maxTotal; never current.
    static void tidyFolder(const std::filesystem::path& folder,
                           const std::filesystem::path& current,
                           uint64_t maxTotal = kMaxTotalBytes);
};

}  // namespace mivora
