#pragma once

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

    using Redirect = std::function<bool(const std::string& path)>;

    // Creates the folder and the file (with its first text) when missing, records the path in the
    // session record and, unless standard output is a terminal, sends both streams to the file.
    // Answers the path.
    static std::filesystem::path redirectNSlogToDocumentFolder(
        const std::filesystem::path& documents, const std::string& launchTime,
        HXUserInfoData& session, bool stdoutIsTerminal, const Redirect& redirect);
};

}  // namespace mivora
